#pragma once
// Encodes a test clip into a disc file with the encoder layer, as the production windows do.

#include <QString>

#include "platform/encoder/EncoderLibrary.h"
#include "platform/forms/Messages.h"
#include "production/EncoderSetup.h"
#include "tests/fixtures/main/WaitUntil.h"

// The encoded file of a 320x240 source of one second for the target; empty when encoding fails.
inline QString EncodeTestClip(const QString& source, const QString& folder, const QString& name, int target,
                              bool pal) {
  TMessageReceiver window;
  LPARAM answer = 0;
  window.SetMessageHandler(WM_ENCODER_NOTIFY, [&](TMessage& m) { answer = m.LParam; });
  TClipRecord clip;
  clip.ClipName = name;
  clip.FilePath = source;
  clip.OutputName = name;
  clip.VideoWidth = 320;
  clip.VideoHeight = 240;
  clip.VideoDuration = 1;
  EncoderParams params;
  EncoderPathBuffers buffers;
  bool running = false;
  if (!BeginClipJob(params, buffers, clip, target, pal, folder, window.Handle(), running)) return {};
  if (DLL_Run(ENCODER_RUN_ALL_CORES) != 0) return {};
  if (!WaitUntil([&] { return answer != 0; }, 120000) || answer != ENCODER_DONE) return {};
  return QString::fromLocal8Bit(buffers.Output.data());
}
