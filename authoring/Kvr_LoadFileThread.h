#pragma once
// The clip loading thread: turns one media file into a clip record with its facts, snapshot and
// thumbnail, then posts one of three messages to the window that started it. It does not free
// itself: its owner takes Clip on WM_CLIP_NO_PICTURE or WM_CLIP_LOADED, then deletes the thread.
//
// The clip control is a widget: it is made, drawn and (after a failure) deleted on the main thread;
// the thread itself fills only its numbers, texts and pictures.

#include <QString>

#include "platform/forms/Messages.h"
#include "platform/forms/Thread.h"

class TKvr_MovieImage;

constexpr UINT WM_CLIP_LOAD_FAILED = WM_USER + 201;  // 1225: no facts readable; Clip is null
constexpr UINT WM_CLIP_NO_PICTURE = WM_USER + 202;   // 1226: clip loaded, pictures empty
constexpr UINT WM_CLIP_LOADED = WM_USER + 206;       // 1230: clip and pictures ready

class TKvr_LoadFile : public TThread {
 public:
  // The fields are set before the thread runs, also when it is made running.
  TKvr_LoadFile(bool createSuspended, HWND ownerWindow, int lParam, int wParam, const QString& fileName);
  // Waits for the job to end; never frees Clip.
  ~TKvr_LoadFile() override;

  HWND OwnerWindow = 0;  // receives the result; also given to the encoder library
  QString FileName;
  int WParam = 0;  // posted back; the clip's slot and ClipIndex
  int LParam = 0;  // posted back; part of the snapshot file names
  TKvr_MovieImage* Clip = nullptr;

  // The snapshot time in whole seconds for a video length.
  static int SnapshotSeconds(double videoDuration);
  // The frame rate the clip takes from the encoder library's report.
  static double ClipFrameRate(float reported);

 protected:
  void Execute() override;

 private:
  bool ReadMediaInfo();
  bool ReadEncoderMediaInfo();
  bool ReadDetectorMediaInfo();
  void SetPixelAspect(int num, int den);
  int MakeClipPictures();
  bool GrabEncoderPicture(const QString& jpegFile);
  int GrabGraphPicture();
  // Snapshot file: Snapshot folder + "t-" + number + "-" + LParam + "-" + ClipIndex + extension.
  QString SnapshotFileName(int number, const char* extension) const;
  // Takes the picture file as Snapshot and its stretched copy as Thumbnail; false when it does not load.
  bool TakePicture(const QString& bitmapFile);
  void UseDefaultPictures(const QString& bitmapFile);
  void ApplyVideoChannelsRule();
  void RedrawClip();
  // Waits, ending early when the thread is told to terminate.
  bool Wait(unsigned milliseconds);
};
