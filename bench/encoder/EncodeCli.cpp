// A command-line driver of the encoder library, so that the benchmark times it as a whole process
// beside the ffmpeg command line: encode_cli dvd|svcd|vcd pal|ntsc <input> <output> [<plan file>].
// The plan file gets the cores found, the workers and their decoder threads, and the first frame
// of every segment.

#include <QCoreApplication>
#include <QEventLoop>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/encoder/EncoderLibrary.h"
#include "platform/encoder/EncoderTesting.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: encode_cli dvd|svcd|vcd pal|ntsc <input> <output> [<plan file>]\n");
    return 2;
  }
  const std::string target = argv[1];
  const bool pal = std::strcmp(argv[2], "ntsc") != 0;
  EncoderParams p;
  if (target == "dvd") {
    p.AudioSampleRate = 48000, p.AudioBitrate = 192, p.AudioFormat = 3, p.MpegVersion = 2;
    p.Width = 720, p.Height = pal ? 576 : 480, p.VideoBitrate = 6000000;
  } else if (target == "svcd") {
    p.AudioSampleRate = 44100, p.AudioBitrate = 224, p.AudioFormat = 1, p.MpegVersion = 2;
    p.Width = 480, p.Height = pal ? 576 : 480, p.VideoBitrate = 2040000;
  } else {
    p.AudioSampleRate = 44100, p.AudioBitrate = 224, p.AudioFormat = 1, p.MpegVersion = 1;
    p.Width = 352, p.Height = pal ? 288 : 240, p.VideoBitrate = 1150000;
  }
  std::vector<char> in(512, 0), out(512, 0);
  std::strncpy(in.data(), argv[3], 511);
  std::strncpy(out.data(), argv[4], 511);
  p.InputFile = in.data();
  p.OutputFile = out.data();
  p.FrameRate = pal ? 25.0f : 29.97f;
  p.AspectRatio = 1;
  p.EncoderOption = 18;
  TMessageReceiver window;
  LPARAM code = 0;
  QEventLoop waiting;
  window.SetMessageHandler(WM_ENCODER_NOTIFY, [&](TMessage& m) {
    code = m.LParam;
    if (code != 0) waiting.quit();
  });
  p.NotifyWindow = window.Handle();
  DLL_InitEncoderDLL(window.Handle());
  DLL_CreateParam(p);
  DLL_SetStartEndTime(0, 0);
  if (DLL_Run(ENCODER_RUN_ALL_CORES) != 0) code = ENCODER_FAILED;
  // Sleeps until the encoder's notice comes, rather than waking to look for it.
  if (code == 0) waiting.exec();
  if (code != ENCODER_DONE) {
    std::string why;
    GetEncoderFailure(&why);
    std::fprintf(stderr, "encode failed: %s\n", why.c_str());
    return 1;
  }
  if (argc == 6) {
    const EncoderTesting::JobPlan plan = EncoderTesting::LastJobPlan();
    if (FILE* f = std::fopen(argv[5], "w")) {
      std::fprintf(f, "cores %u workers %d threads %d starts", plan.cores, plan.workers, plan.decoderThreads);
      for (const std::int64_t start : plan.segmentStarts) std::fprintf(f, " %lld", static_cast<long long>(start));
      std::fprintf(f, "\n");
      std::fclose(f);
    }
  }
  return 0;
}
