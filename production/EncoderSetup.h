#pragma once
// What both production windows share for encoding one clip: the job record filled per target,
// the letter-box margins, the output file, the trim rule, and the start of a clip's job.

#include <QString>
#include <array>

#include "frame/ClipRecord.h"
#include "platform/encoder/EncoderLibrary.h"



// The two path buffers the job record points to; the run keeps them until the clip's answer.
struct EncoderPathBuffers {
  std::array<char, 512> Output{};
  std::array<char, 512> Input{};
};

struct TLetterBox {
  int Top = 0, Bottom = 0, Left = 0, Right = 0;
};

// Margins for a target frame of width x height and a source of sourceWidth x sourceHeight.
TLetterBox EncoderLetterBox(int width, int height, int sourceWidth, int sourceHeight, bool autoLetterBox, int aspect);

// Working folder (ending in "/") + the output name without its extension + ".vob" (targets 0
// and 1) or ".mpg" (2 and 3).
QString EncoderOutputPath(const QString& workFolder, const QString& outputName, int targetType);

// Fills the job record for the clip; an existing file under the output name is deleted first,
// unless it is the clip's own source. False when a path does not fit its 512-byte buffer.
bool FillEncoderParams(EncoderParams& params, EncoderPathBuffers& buffers, const TClipRecord& clip, int targetType,
                       bool pal, const QString& workFolder, HWND window);

struct TEncodeSpan {
  double Start = 0, End = 0;
};
// The start and end handed to the library: (0, 0) for an untrimmed clip or one that cannot seek.
TEncodeSpan EncoderTrimTimes(const TClipRecord& clip);

// Step 1 and 2 of a clip's job: initialise the library for the window, fill and hand over the
// record, set the trimmed span; encoderRunning goes true. afterCreate runs right after the record
// is handed over. The caller then logs, labels and calls DLL_Run(ENCODER_RUN_ALL_CORES).
bool BeginClipJob(EncoderParams& params, EncoderPathBuffers& buffers, const TClipRecord& clip, int targetType,
                  bool pal, const QString& workFolder, HWND window, bool& encoderRunning,
                  const std::function<void()>& afterCreate = {});

// "Seeking to start point>>>" + text 137 + ":" + clip name + " >>> " + output name +
// "\n please wait...".
QString EncoderLogLine(const QString& text137, const TClipRecord& clip);
// Clip name + " -->>-->> " + output name.
QString EncoderFileLabel(const TClipRecord& clip);

// The larger of the clip's sound and picture durations in seconds; 0 without a clip.
double LargerDuration(const TClipRecord* clip);
// The seconds the encoder really makes of the clip: its trimmed span (EncoderTrimTimes), or the
// whole clip when it is untrimmed or cannot seek; 0 without a clip.
double EncodedSeconds(const TClipRecord* clip);

// The working folder's check before a run: the folder must be absolute (else the box of text
// notAbsoluteText); an estimate above the target's capacity asks (text 11); the estimate times
// spaceFactor must fit the free space of the folder's nearest existing parent, else false when
// quiet, or the answer to the question of text 12.
bool CheckWorkingFolderSpace(const QString& folder, int targetType, double totalSeconds, double spaceFactor,
                             int notAbsoluteText, bool quiet);

// The separate sound and picture files the encoder leaves for a clip, and the file they are
// muxed into.
struct TEncodedStreams {
  QString Audio, Video, Output;
};
TEncodedStreams EncodedStreamFiles(const QString& workFolder, const QString& outputName, int targetType);
