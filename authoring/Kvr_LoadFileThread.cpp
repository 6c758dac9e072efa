/*
 * Loads one clip on a worker thread and reports the outcome with a single posted message. Execute
 * has the main thread make the clip control, then fills it with durations, sizes and stream counts
 * from the encoder library, or from the media detector when the library refuses the file. Next it
 * takes a still picture, again through the library first and otherwise by playing the file in a
 * graph and saving a frame. Clip is the state these steps share, so it must exist before they run;
 * a failed load deletes it.
 */
#include "authoring/Kvr_LoadFileThread.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "authoring/Kvr_GraphGroupClass.h"
#include "authoring/Kvr_MovieImage.h"
#include "frame/Burnpubfunction.h"
#include "platform/encoder/EncoderLibrary.h"
#include "platform/media/MediaDetector.h"
#include "platform/win/AppPaths.h"
#include "platform/win/FloatControl.h"

namespace {

constexpr const char* kUnknownFormat = "UNKNOWFormat";
// Frame grab attempts: the seconds added (twice) before the next one.
constexpr int kGrabSteps[5] = {2, 3, 4, 6, 10};
constexpr REFERENCE_TIME kPlayingPosition = 2000000;  // 0.2 s

}  // namespace

TKvr_LoadFile::TKvr_LoadFile(bool createSuspended, HWND ownerWindow, int lParam, int wParam, const QString& fileName)
    : TThread(true), OwnerWindow(ownerWindow), FileName(fileName), WParam(wParam), LParam(lParam) {
  MaskFPUExceptions();
  FreeOnTerminate = false;
  if (!createSuspended) Start();
}

TKvr_LoadFile::~TKvr_LoadFile() {
  // The job uses this object's fields to its end.
  Terminate();
  WaitFor();
}

// Half the length of a short clip, else 5 seconds: 12 s gives 5, exactly 5 s gives 2 (2.5 cut),
// 1.5 s gives 0, and a length of 0 also gives 0.
int TKvr_LoadFile::SnapshotSeconds(double videoDuration) {
  if (videoDuration > 5) return 5;
  if (videoDuration > 0) return int(std::trunc(videoDuration * 0.5));
  return 0;
}

double TKvr_LoadFile::ClipFrameRate(float reported) {
  // Field rates of interlaced sources stand for their frame rate, kept in single precision.
  if (reported > 50.0f) return double(29.976f);
  return double(reported);
}

bool TKvr_LoadFile::Wait(unsigned milliseconds) {
  // Sleeps in slices of at most 20 ms so that a termination request is noticed quickly: 50 ms is
  // slept as 20, 20 and 10.
  for (unsigned waited = 0; waited < milliseconds && !Terminated(); waited += 20)
    Sleep(std::min(20u, milliseconds - waited));
  return !Terminated();
}

void TKvr_LoadFile::Execute() {
  // Floating-point control settings belong to one thread, so the constructor's call on the
  // creating thread does not cover this one.
  MaskFPUExceptions();
  bool loaded = false;
  int pictures = 1;
  try {
    loaded = ReadMediaInfo();
    if (loaded) pictures = MakeClipPictures();
  } catch (...) {
    // Whatever went wrong, the owner still gets its one answer.
    loaded = false;
  }
  if (!loaded) {
    if (Clip) {
      TKvr_MovieImage* clip = Clip;
      RunOnMainThreadAndWait([clip] { delete clip; });
    }
    // Cleared before the message goes out, so the owner cannot find a pointer to the deleted
    // control.
    Clip = nullptr;
    PostMessage(OwnerWindow, WM_CLIP_LOAD_FAILED, WPARAM(WParam), LPARAM(LParam));
    return;
  }
  // Posting comes last because the owner may take Clip as soon as it sees the message; nothing
  // here touches the clip afterwards.
  PostMessage(OwnerWindow, pictures == 0 ? WM_CLIP_LOADED : WM_CLIP_NO_PICTURE, WPARAM(WParam), LPARAM(LParam));
}

// ---- Media information ----------------------------------------------------------------------------

bool TKvr_LoadFile::ReadMediaInfo() {
  TKvr_MovieImage* clip = nullptr;
  const int number = WParam;
  // The lambda writes to a local of this method, which works only because the call does not return
  // until the main thread has run it.
  RunOnMainThreadAndWait([&clip, number] { clip = new TKvr_MovieImage(nullptr, number); });
  Clip = clip;
  Clip->FilePath = FileName;
  Clip->ClipName = GetFileNameOnly(FileName);
  Clip->FilePathBuffer = FileName.toUtf8();
  // The encoder route makes its checks before it writes to Clip, so after a refusal the detector
  // starts from an unfilled record.
  if (ReadEncoderMediaInfo()) return true;
  return ReadDetectorMediaInfo();
}

bool TKvr_LoadFile::ReadEncoderMediaInfo() {
  // The whole path goes to the library: a cut one would name another file.
  const std::string path = FileName.toStdString();
  MediaFileInfo info;
  DLL_InitEncoderDLL(OwnerWindow);
  Get_InputMediaFileInfo(path.c_str(), &info);
  // A file without a picture size, such as a sound file, is refused here and left to the detector.
  if (info.Duration <= 0 || info.Width <= 0 || info.Height <= 0) return false;
  if (!info.FormatName || std::strcmp(info.FormatName, kUnknownFormat) == 0) return false;
  Clip->VideoDuration = info.Duration;
  Clip->AudioDuration = info.Duration;
  Clip->MediaDuration = info.Duration;
  Clip->EndPoint = info.Duration;
  Clip->FrameRate = ClipFrameRate(info.FrameRate);
  Clip->VideoWidth = info.Width;
  Clip->VideoHeight = info.Height;
  SetPixelAspect(info.PixelAspectNum, info.PixelAspectDen);
  Clip->AudioChannels = info.AudioStreams;
  Clip->VideoChannels = 1;
  Clip->SetVideoCodecName(QString::fromUtf8(info.CodecName ? info.CodecName : ""));
  return true;
}

// Pixels that are not square show the picture at another shape than its size: a 16:9
// anamorphic clip starts out as 16:9 rather than boxed into 4:3.
void TKvr_LoadFile::SetPixelAspect(int num, int den) {
  if (num < 1 || den < 1) num = den = 1;
  Clip->PixelAspectNum = num;
  Clip->PixelAspectDen = den;
  if (num == den || Clip->VideoWidth < 1 || Clip->VideoHeight < 1) return;
  // The displayed shape is compared with 16:9 at a tolerance of 5 percent: 720 x 480 with 32:27
  // pixels gives 1.778 and so 2, 720 x 576 with 16:15 pixels gives 1.333 and so 1.
  const double shape = double(Clip->VideoWidth) * num / (double(Clip->VideoHeight) * den);
  Clip->AspectRatio = std::fabs(shape / (16.0 / 9.0) - 1) < 0.05 ? 2 : 1;
}

bool TKvr_LoadFile::ReadDetectorMediaInfo() {
  media::MediaDetector detector;
  if (FAILED(detector.PutFilename(Clip->FilePathBuffer))) return false;
  long streams = 0;
  detector.GetOutputStreams(&streams);
  for (long i = 0; i < streams; ++i) {
    if (FAILED(detector.PutCurrentStream(i))) continue;
    media::MediaType type = media::MediaType::Other;
    if (FAILED(detector.GetStreamType(&type))) continue;
    if (type == media::MediaType::Video) {
      double length = 0, rate = 0;
      if (SUCCEEDED(detector.GetStreamLength(&length))) Clip->VideoDuration = length;
      if (SUCCEEDED(detector.GetFrameRate(&rate))) Clip->FrameRate = rate;
      Clip->VideoChannels += 1;
      media::VideoStreamFormat format;
      if (SUCCEEDED(detector.GetStreamMediaType(&format))) {
        // One bad side makes both 0, which lets TakePicture fill in the size from the saved frame
        // later.
        const bool sized = format.Width >= 1 && format.Height >= 1;
        Clip->VideoWidth = sized ? format.Width : 0;
        Clip->VideoHeight = sized ? format.Height : 0;
      }
      int num = 1, den = 1;
      if (SUCCEEDED(detector.GetPixelAspect(&num, &den))) SetPixelAspect(num, den);
    } else if (type == media::MediaType::Audio) {
      double length = 0;
      if (SUCCEEDED(detector.GetStreamLength(&length))) Clip->AudioDuration = length;
      Clip->AudioChannels += 1;
    }
  }
  Clip->MediaDuration = Clip->AudioDuration > Clip->VideoDuration ? Clip->AudioDuration : Clip->VideoDuration;
  Clip->EndPoint = Clip->MediaDuration;
  // This route accepts sound-only files, but it needs at least one audio stream and 0.05 s of
  // length.
  return Clip->MediaDuration >= 0.05 && Clip->AudioChannels >= 1;
}

// ---- Pictures --------------------------------------------------------------------------------------

QString TKvr_LoadFile::SnapshotFileName(int number, const char* extension) const {
  return SnapshotFolder() + QStringLiteral("t-%1-%2-%3").arg(number).arg(LParam).arg(Clip->ClipIndex) +
         QLatin1String(extension);
}

bool TKvr_LoadFile::TakePicture(const QString& bitmapFile) {
  QImage snapshot;
  if (!snapshot.load(bitmapFile, "BMP")) return false;
  Clip->Snapshot = snapshot;
  Clip->Thumbnail = snapshot
                        .scaled(TKvr_MovieImage::ThumbnailWidth, TKvr_MovieImage::ThumbnailHeight, Qt::IgnoreAspectRatio,
                                Qt::FastTransformation)
                        .convertToFormat(QImage::Format_RGB32);
  // Only a missing size is filled in. The default pictures do not pass through here, so a sound
  // file given those keeps size 0 and HasPicture stays false.
  if ((Clip->VideoWidth < 1 || Clip->VideoHeight < 1) && snapshot.width() > 1 && snapshot.height() > 1) {
    Clip->VideoWidth = snapshot.width();
    Clip->VideoHeight = snapshot.height();
  }
  return true;
}

void TKvr_LoadFile::UseDefaultPictures(const QString& bitmapFile) {
  const QString folder = ProgramFolder() + QStringLiteral("BMP/");
  QImage thumbnail, snapshot;
  if (thumbnail.load(folder + QStringLiteral("Video.bmp")))
    Clip->Thumbnail = thumbnail.convertToFormat(QImage::Format_RGB32);
  snapshot.load(folder + QStringLiteral("VideoP.bmp"));
  Clip->Snapshot = snapshot;
  // The snapshot file exists afterwards, whichever step failed.
  if (!snapshot.isNull()) snapshot.save(bitmapFile, "BMP");
}

void TKvr_LoadFile::ApplyVideoChannelsRule() {
  if (Clip->VideoChannels < 1) {
    Clip->VideoChannels = 1;
    Clip->VideoDuration = Clip->AudioDuration;
  }
}

void TKvr_LoadFile::RedrawClip() {
  TKvr_MovieImage* clip = Clip;
  RunOnMainThreadAndWait([clip] { clip->RedrawThumbnail(); });
}

bool TKvr_LoadFile::GrabEncoderPicture(const QString& jpegFile) {
  if (Clip->VideoDuration <= 0 || Clip->VideoWidth <= 0 || Clip->VideoHeight <= 0) return false;
  if (Clip->VideoCodecName.toLower().startsWith(QLatin1String("rv"))) return false;
  const std::string path = Clip->FilePath.toStdString();
  const std::string seconds = std::to_string(SnapshotSeconds(Clip->VideoDuration));
  const std::string size = QStringLiteral("%1x%2").arg(Clip->VideoWidth).arg(Clip->VideoHeight).trimmed().toStdString();
  const std::string jpeg = jpegFile.toStdString();
  DLL_InitEncoderDLL(OwnerWindow);
  return Get_PictureFromMediaFile(path.c_str(), seconds.c_str(), size.c_str(), jpeg.c_str()) >= 0;
}

int TKvr_LoadFile::MakeClipPictures() {
  const QString jpegFile = SnapshotFileName(0, ".jpg");
  const QString bitmapFile = SnapshotFileName(0, ".bmp");
  // Pictures of an earlier clip in the same slot must not pass for this one's.
  QFile::remove(jpegFile);
  QFile::remove(bitmapFile);
  if (GrabEncoderPicture(jpegFile) && QFileInfo::exists(jpegFile) && GetFileSizeBytes(jpegFile) > 0) {
    QImage jpeg;
    // TakePicture reads only BMP. If the JPEG does not load, no bitmap is written, and as the old
    // one was removed above, the next line falls back to the default pictures.
    if (jpeg.load(jpegFile, "JPG")) jpeg.convertToFormat(QImage::Format_RGB888).save(bitmapFile, "BMP");
    if (!QFileInfo::exists(bitmapFile) || !TakePicture(bitmapFile)) UseDefaultPictures(bitmapFile);
    ApplyVideoChannelsRule();
    RedrawClip();
    return 0;
  }
  return GrabGraphPicture();
}

int TKvr_LoadFile::GrabGraphPicture() {
  GraphGroup graph;
  graph.UseSampleGrabber = true;
  graph.UseNullAudioRenderer = true;
  graph.CreateGraph();
  graph.RenderMediaFile(Clip->FilePathBuffer);
  std::uint32_t caps = AM_SEEKING_CanSeekAbsolute;
  Clip->CanSeek = graph.CheckSeeking(caps) == S_OK;
  // The video window stays hidden: it is never given to a window, since widgets belong to the
  // main thread and nothing is to show.
  graph.ShowVideoWindow(false);

  int attempt = 0;
  int at = 0;  // whole seconds
  QString frameFile;
  bool failedEveryAttempt = false;
  for (;;) {
    HRESULT hr = graph.Run();
    if (Clip->CanSeek) hr = graph.SeekTo(REFERENCE_TIME(at) * UNITS);
    else at = 0;
    if (FAILED(hr)) {
      graph.Stop();
      graph.ReleaseGraph();
      // Thumbnail and Snapshot stay as they were; the clip still counts as loaded and goes out
      // with WM_CLIP_NO_PICTURE.
      return 1;
    }
    Wait(500);
    // The bound keeps a graph that never gets going from holding the thread for ever; when the
    // rounds run out, a frame is tried all the same.
    for (int i = 0; i < 100 && !Terminated(); ++i) {
      REFERENCE_TIME position = -1;
      HRESULT read = graph.GetCurrentPosition(position);
      if (FAILED(read)) {
        Wait(500);
        read = graph.GetCurrentPosition(position);
      }
      if (graph.State == 0 && SUCCEEDED(read) && position >= kPlayingPosition) break;
      // A clip shorter than that stops at its end and would never get there.
      const double length = graph.Duration;
      // A clip of 0.1 s ends at 1000000, below the 2000000 asked for above; one unit is allowed
      // for rounding.
      if (SUCCEEDED(read) && length > 0 && position >= REFERENCE_TIME(length * UNITS) - 1) break;
      Wait(500);
    }
    frameFile = SnapshotFileName(attempt, ".bmp");
    // A leftover file of this name would make CanLoadBitmap accept an old frame.
    QFile::remove(frameFile);
    graph.SaveCurrentFrame(frameFile);
    Wait(100);
    if (CanLoadBitmap(frameFile)) break;
    graph.Pause();
    // The step is added once for the check here and again for the seek, so the attempts start at
    // 0, 4, 10, 18 and 30 s. The first retry needs an EndPoint above 10.
    const int next = at + kGrabSteps[attempt];
    if (Clip->CanSeek && Clip->EndPoint - 8 > next && !Terminated()) {
      // kGrabSteps has five entries, so attempt must not reach 5. Getting here on the last attempt
      // takes an EndPoint above 48 (30 + 10 + 8) and reports no picture; a shorter clip leaves
      // through the break below and gets the default pictures.
      if (attempt == 4) {
        failedEveryAttempt = true;
        break;
      }
      at = next + kGrabSteps[attempt];
      ++attempt;
      QFile::remove(frameFile);
      continue;
    }
    break;
  }
  graph.Stop();
  graph.ReleaseGraph();
  if (failedEveryAttempt) return 1;
  if (!QFileInfo::exists(frameFile) || !TakePicture(frameFile)) UseDefaultPictures(frameFile);
  ApplyVideoChannelsRule();
  RedrawClip();
  return 0;
}
