/*
 * Turns a clip record and a disc target into what the encoder library needs for one job, and
 * judges beforehand whether the working folder can hold the result. BeginClipJob drives the
 * sequence: it initialises the library, has FillEncoderParams build the record from the target
 * table and the letter-box margins, hands it over, then sets the trimmed span. The record holds
 * bare pointers into the caller's EncoderPathBuffers, so those must stay in place while the
 * library uses it. EncoderTrimTimes serves both the job and EncodedSeconds, which keeps the
 * predicted length in step with the encoded one.
 */
#include "production/EncoderSetup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "frame/Burnpubfunction.h"
#include "frame/LanguageLoader.h"
#include "platform/dvdauthor/PathBuffer.h"
#include "platform/forms/Form.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Volumes.h"

namespace {

// One target's fixed encoder settings. The height is the one setting here that depends on the
// television system, hence its two columns.
struct TargetRow {
  int audioSampleRate, audioBitrate, audioFormat, mpegVersion, width, heightPal, heightNtsc, videoBitrate;
  const char* extension;
};

// Indexed by TDiscTarget: dtDvdWithMenu, dtDvd, dtSvcd, dtVcd.
constexpr TargetRow kTargets[4] = {
    {48000, 192, 3, 2, 720, 576, 480, 6000000, ".vob"},
    {48000, 192, 3, 2, 720, 576, 480, 6000000, ".vob"},
    {44100, 224, 1, 2, 480, 576, 480, 2040000, ".mpg"},
    {44100, 224, 1, 1, 352, 288, 240, 1150000, ".mpg"},
};

// A target outside 0 to 3 gets the plain DVD row, so the table is never read out of bounds.
const TargetRow& Row(int targetType) { return kTargets[targetType >= 0 && targetType < 4 ? targetType : 1]; }

// Rounds to single precision on purpose; the truncations in EncoderLetterBox depend on it.
float Single(double v) { return float(v); }
int Trunc(double v) { return int(std::trunc(v)); }

bool CopyPath(const QString& path, std::array<char, 512>& buffer) {
  return CopyPathToBuffer(path, buffer.data(), buffer.size());
}

// The source's width as shown, for pixels that are not square.
int DisplayWidth(const TClipRecord& clip) {
  // Without a usable pixel ratio the pixels count as square. Otherwise 720 pixels at 16:15 are
  // shown as 768.
  if (clip.PixelAspectNum < 1 || clip.PixelAspectDen < 1) return clip.VideoWidth;
  return int(std::lround(double(clip.VideoWidth) * clip.PixelAspectNum / clip.PixelAspectDen));
}

}  // namespace

// W and H are the target frame, sw and sh the source as displayed. The frame is stretched to the
// display ratio on playback, so the margins must suit the stretched shape and not the frame's
// pixels. An aspect a of 1 means 4:3, any other non-zero value 16:9, and 0 skips the calculation.
TLetterBox EncoderLetterBox(int W, int H, int sw, int sh, bool autoLetterBox, int a) {
  TLetterBox box;
  // An unknown source size would divide by zero below; it gets the minimum margins even when
  // autoLetterBox is off.
  if (sw == 0 || sh == 0) {
    box.Top = box.Bottom = 4;
    return box;
  }
  if (!autoLetterBox) return box;
  if (a != 0 && W > 0 && H > 0) {
    // R, fr, sr, kx and ky hold single-precision values; the rest is double.
    const double R = Single(a == 1 ? 4.0 / 3.0 : 16.0 / 9.0);
    const double fr = Single(double(W) / H);
    const double sr = Single(double(sw) / sh);
    int padV = 0, padH = 0;
    bool wide;
    // First fit by pixels alone: 1920x1080 in 720x576 needs 405 lines, so padV is 171.
    if (sr > fr) {
      padV = H - (sh * W) / sw;
      wide = true;
    } else {
      padH = W - (sw * H) / sh;
      wide = false;
    }
    if (fr > R || !wide) {
      // The picture keeps its own shape in a display of ratio R: an NTSC frame (wider than R at
      // 4:3) and any picture narrower than the frame are boxed by the shapes themselves.
      if (sr > R) {
        // For 1920x1080 in 720x480 at 4:3 the picture takes 360 lines, so padV is 120, or 60 above
        // and 60 below.
        padV = H - Trunc(H * R / sr);
        padH = 0;
      } else {
        padH = W - Trunc(W * sr / R);
        padV = 0;
      }
    } else {
      // Continues the 720x576 example at 4:3: v is 539, not 540, because the single-precision 4/3
      // lies slightly above the true value. padH becomes 720 - 673 = 47.
      const int v = Trunc(W / R);
      padH = padH + W - (W * v) / H;
    }
    if (padH != 0 && padV != 0) {
      // With padding both ways the inner picture, here 673x405, is enlarged until one side fills
      // the frame. kx is about 1.070 and ky 1.422, so the width fills first and 71 lines remain at
      // top and bottom.
      const int fw = W - padH, fh = H - padV;
      const double kx = Single(double(W) / fw);
      const double ky = Single(double(H) / fh);
      if (kx < ky) {
        box.Top = box.Bottom = Trunc((H - fh * kx) * 0.5);
      } else {
        box.Left = box.Right = Trunc((W - fw * ky) * 0.5);
      }
    } else {
      box.Top = box.Bottom = padV / 2;
      box.Left = box.Right = padH / 2;
    }
    if (box.Top < 0) box.Top = box.Bottom = 0;
    if (box.Right < 0) box.Left = box.Right = 0;
  }
  // Top and bottom keep at least 4 lines even when the picture fills the frame; the sides may be
  // 0.
  box.Top = std::max(box.Top, 4);
  box.Bottom = std::max(box.Bottom, 4);
  return box;
}

QString EncoderOutputPath(const QString& workFolder, const QString& outputName, int targetType) {
  QString base = outputName;
  const qsizetype dot = base.lastIndexOf('.');
  // "clip.avi" loses its extension, but a dot before a slash belongs to a folder, and a name whose
  // only dot comes first stays whole.
  if (dot > 0 && base.indexOf('/', dot) < 0) base.truncate(dot);
  return workFolder + base + QString::fromLatin1(Row(targetType).extension);
}

bool FillEncoderParams(EncoderParams& params, EncoderPathBuffers& buffers, const TClipRecord& clip, int targetType,
                       bool pal, const QString& workFolder, HWND window) {
  const QString output = EncoderOutputPath(workFolder, clip.OutputName, targetType);
  // An output left from an earlier run goes; the clip's own source never does.
  const QFileInfo outputInfo(output), sourceInfo(clip.FilePath);
  // Canonical paths resolve links, so the source is recognised under another spelling. They are
  // empty for a missing file, hence both exists checks.
  const bool isSource = outputInfo.exists() && sourceInfo.exists() &&
                        outputInfo.canonicalFilePath() == sourceInfo.canonicalFilePath();
  if (outputInfo.exists() && !isSource) QFile::remove(output);
  // When the output path does not fit, the input path is not copied. The rest of the record is
  // still filled, and the caller learns of it from the result.
  const bool fits = CopyPath(output, buffers.Output) && CopyPath(clip.FilePath, buffers.Input);
  params.OutputFile = buffers.Output.data();
  params.InputFile = buffers.Input.data();

  const TargetRow& row = Row(targetType);
  params.AudioSampleRate = row.audioSampleRate;
  params.AudioBitrate = row.audioBitrate;
  params.AudioFormat = row.audioFormat;
  params.MpegVersion = row.mpegVersion;
  params.Width = row.width;
  params.Height = pal ? row.heightPal : row.heightNtsc;
  params.VideoBitrate = row.videoBitrate;
  params.FrameRate = pal ? 25.0f : 29.97f;
  std::fill(std::begin(params.ReservedA), std::end(params.ReservedA), 0);
  params.NotifyWindow = window;
  params.EncoderOption = 18;
  params.AspectRatio = clip.AspectRatio;
  std::fill(std::begin(params.ReservedC), std::end(params.ReservedC), 0);

  // Needs Width and Height as set above, so it must stay after them.
  const TLetterBox box =
      EncoderLetterBox(params.Width, params.Height, DisplayWidth(clip), clip.VideoHeight, clip.AutoLetterBox, clip.AspectRatio);
  params.LetterBoxTop = box.Top;
  params.LetterBoxBottom = box.Bottom;
  params.LetterBoxLeft = box.Left;
  params.LetterBoxRight = box.Right;
  return fits;
}

TEncodeSpan EncoderTrimTimes(const TClipRecord& clip) {
  const double s = std::trunc(clip.StartPoint), e = std::trunc(clip.EndPoint), d = std::trunc(clip.VideoDuration);
  // Compared in whole seconds: a start of 0.4 and an end of 59.9 in a clip of 59.2 seconds count
  // as untrimmed.
  if (e == d && s == 0) return {};
  if (clip.CanSeek) return {s, e};
  return {};
}

bool BeginClipJob(EncoderParams& params, EncoderPathBuffers& buffers, const TClipRecord& clip, int targetType,
                  bool pal, const QString& workFolder, HWND window, bool& encoderRunning,
                  const std::function<void()>& afterCreate) {
  DLL_InitEncoderDLL(window);
  // A path that does not fit does not end the sequence: encoderRunning is true even when the
  // answer is false, so the caller must check it.
  const bool fits = FillEncoderParams(params, buffers, clip, targetType, pal, workFolder, window);
  DLL_CreateParam(params);
  encoderRunning = true;
  if (afterCreate) afterCreate();
  const TEncodeSpan span = EncoderTrimTimes(clip);
  DLL_SetStartEndTime(span.Start, span.End);
  return fits;
}

QString EncoderLogLine(const QString& text137, const TClipRecord& clip) {
  return GetLangText(356) + QStringLiteral(">>>") + text137 + QLatin1Char(':') + clip.ClipName + QStringLiteral(" >>> ") +
         clip.OutputName + QStringLiteral("\n ") + GetLangText(357);
}

QString EncoderFileLabel(const TClipRecord& clip) { return clip.ClipName + QStringLiteral(" -->>-->> ") + clip.OutputName; }

double LargerDuration(const TClipRecord* clip) {
  return clip ? std::max(clip->AudioDuration, clip->VideoDuration) : 0.0;
}

double EncodedSeconds(const TClipRecord* clip) {
  const double whole = LargerDuration(clip);
  if (!clip) return whole;
  const TEncodeSpan span = EncoderTrimTimes(*clip);
  // An end of 0 runs to the end of the source; an end past it stops there.
  const double end = span.End > 0 ? std::min(span.End, whole) : whole;
  // A span from 10 to 50 in a clip of 45.5 seconds makes 35.5. A start beyond the end gives 0, not
  // a negative length.
  return std::max(0.0, end - span.Start);
}

bool CheckWorkingFolderSpace(const QString& folder, int targetType, double totalSeconds, double spaceFactor,
                             int notAbsoluteText, bool quiet) {
  // A relative folder would follow the current directory.
  if (!folder.startsWith(QLatin1Char('/'))) {
    ShowMessageBox(TMsgDlgType::mtInformation, GetLangText(notAbsoluteText));
    return false;
  }
  // The folder may not exist yet: its nearest existing parent has the free space.
  QString probe = QDir::cleanPath(folder);
  while (!QFileInfo(probe).isDir() && probe != QLatin1String("/")) probe = QFileInfo(probe).absolutePath();
  TVolumeFacts facts;
  // FreeBytes shifted by 20 gives units of 1024 * 1024 bytes. A volume that cannot be queried
  // counts as full.
  const std::int64_t freeMB = GetVolumeFacts(probe, facts) ? std::int64_t(facts.FreeBytes() >> 20) : 0;

  constexpr int perMinute[4] = {DefaultDiscSizes[dsDvdPerMinute], DefaultDiscSizes[dsDvdPerMinute],
                                DefaultDiscSizes[dsSvcdPerMinute], DefaultDiscSizes[dsVcdPerMinute]};
  constexpr int capacity[4] = {DefaultDiscSizes[dsDvdCapacity], DefaultDiscSizes[dsDvdCapacity],
                               DefaultDiscSizes[dsCdCapacity], DefaultDiscSizes[dsCdCapacity]};
  const int target = std::clamp(targetType, 0, 3);
  const std::int64_t estimate = std::int64_t(std::trunc(perMinute[target] * totalSeconds / 60));
  // This question appears even when quiet is set; quiet only silences the free-space question
  // below.
  if (estimate > capacity[target] &&
      ShowMessageBox(TMsgDlgType::mtConfirmation, GetLangText(11), TMsgDlgButtons::mbYesNo) != mrYes)
    return false;
  // An estimate of 3000 with a spaceFactor of 2 needs 6000 free.
  const std::int64_t needed = std::int64_t(std::trunc(estimate * spaceFactor));
  if (needed <= freeMB) return true;
  if (quiet) return false;
  return ShowMessageBox(TMsgDlgType::mtConfirmation, GetLangText(12), TMsgDlgButtons::mbYesNo) == mrYes;
}

TEncodedStreams EncodedStreamFiles(const QString& workFolder, const QString& outputName, int targetType) {
  const QString base = RemoveFileExtension(workFolder + outputName);
  const bool dvd = targetType == dtDvdWithMenu || targetType == dtDvd;
  // Outside DVD the muxed file itself ends in ".mpg", so the picture stream needs "_vid" to keep a
  // different name.
  return {base + (dvd ? QStringLiteral(".ac3") : QStringLiteral("_aud.mpa")),
          base + (dvd ? QStringLiteral(".mpg") : QStringLiteral("_vid.mpg")),
          base + (dvd ? QStringLiteral(".vob") : QStringLiteral(".mpg"))};
}
