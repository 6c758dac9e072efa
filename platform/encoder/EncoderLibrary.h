#pragma once
// The encoder library: clip encoding for DVD, SVCD and VCD, menu stills, and inspection of source
// files. Jobs run on threads of their own; the end of each run is posted to the job's window.

#include <cstdint>
#include <string>

#include "platform/forms/Messages.h"

// Posted once when a run ends; lParam carries one of the answers below.
constexpr UINT WM_ENCODER_NOTIFY = WM_APP + 8889;  // 41657

constexpr LPARAM ENCODER_SIDE_FILES_DVD = 888;   // never sent: the library always multiplexes
constexpr LPARAM ENCODER_SIDE_FILES_VCD = 889;   // never sent
constexpr LPARAM ENCODER_DONE = 998;             // the multiplexed output is written
constexpr LPARAM ENCODER_FAILED = 887;           // nothing was written

// DLL_Run's argument: the number of threads a job may use; 0 uses every core.
constexpr std::uint32_t ENCODER_RUN_ALL_CORES = 0;

// The job record, field for field; pointers and the window handle take the platform's size.
struct EncoderParams {
  char* OutputFile = nullptr;  // 512-byte buffer
  char* InputFile = nullptr;   // 512-byte buffer
  std::int32_t AudioSampleRate = 0;
  std::int32_t AudioBitrate = 0;  // kbit/s
  std::int32_t AudioFormat = 0;   // 3 AC-3, 1 MPEG audio
  std::int32_t MpegVersion = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::int32_t VideoBitrate = 0;  // bit/s
  float FrameRate = 0;
  std::int32_t ReservedA[4] = {};
  std::int32_t LetterBoxTop = 0;
  std::int32_t LetterBoxBottom = 0;
  std::int32_t LetterBoxLeft = 0;
  std::int32_t LetterBoxRight = 0;
  std::int32_t ReservedB[4] = {};
  std::int32_t AspectRatio = 0;  // 0 1:1, 1 4:3, 2 16:9
  std::int32_t EncoderOption = 0;
  std::int32_t ReservedC[2] = {};
  HWND NotifyWindow = 0;
  std::int32_t ReservedD = 0;
};

// Filled by DLL_GetInfo while a job runs.
struct EncoderProgress {
  double Position = 0;  // seconds of the clip encoded so far
  float FramesPerSecond = 0;
  std::int32_t Reserved1 = 0;
  std::int32_t FrameNumber = 0;
  std::int32_t Reserved2[3] = {};
};
static_assert(sizeof(EncoderProgress) == 32);

// What Get_InputMediaFileInfo answers; the texts belong to the library and stay valid until the
// next inspection on the same thread.
struct MediaFileInfo {
  std::int32_t Reserved0 = 0;
  std::int32_t Duration = 0;  // whole seconds
  const char* CodecName = nullptr;
  const char* FormatName = nullptr;  // "UNKNOWFormat" when not recognised
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  float FrameRate = 0;  // the stream's exact rate, in single precision
  // The shape of the pixels (sample aspect ratio); 1:1 when the stream does not say.
  std::int32_t PixelAspectNum = 0;
  std::int32_t PixelAspectDen = 0;
  std::int32_t Reserved1[2] = {};
  std::int32_t AudioStreams = 0;
};

// Window that receives the notification of the next job (and is used when a job names none).
void DLL_InitEncoderDLL(HWND window);
// Takes a copy of the job, paths included; the start and end times go back to (0, 0).
void DLL_CreateParam(EncoderParams params);
// Seconds of the source; (0, 0) is the whole clip.
void DLL_SetStartEndTime(double start, double end);
// Starts the job and returns at once; a job still running is stopped first and its answer dropped.
// Answers 0 when the job was started.
int DLL_Run(std::uint32_t threads);
void DLL_GetInfo(EncoderProgress* progress);
// Stops the running job, removes its partial output and returns within a second; the job's
// window still receives 887.
void DLL_Stop();

// Why the last finished run failed, so that a window can name it beside its own message.
enum class EncoderFailure {
  None,               // the run succeeded (or none has ended)
  Stopped,            // DLL_Stop, or a new run in its place
  DiskFull,           // no space left for the output
  FolderNotWritable,  // the output folder is read-only, missing or not ours
  SourceMissing,      // the source was deleted or moved
  SourceReplaced,     // another file took the source's name while it was read
  SourceCut,          // the source is shorter than it says, or than the asked end
  SourceUnreadable,   // the source cannot be read or decoded
  Other,
};
// The failure of the last finished run and the library's own words for it (for the log).
EncoderFailure GetEncoderFailure(std::string* detail);

// Answers 0 when the file was opened, -1 otherwise (the record then says "UNKNOWFormat").
int Get_InputMediaFileInfo(const char* path, MediaFileInfo* info);
// seconds: decimal text; size: "<width>x<height>". Writes one JPEG frame; answers 0 or -1.
int Get_PictureFromMediaFile(const char* path, const char* seconds, const char* size, const char* jpegFile);
// pixels: 24-bit blue-green-red, bottom row first, 720 wide, 576 (standard 2, PAL) or 480 rows
// (standard 1, NTSC). Writes a DVD program stream of the still; answers 0 or -1.
int MPEG2StillEncode(const unsigned char* pixels, int one, int standard, const char* outputFile);
