/*
 * Declares the forwarding side of the TTaskWindows interface, through which a caller prepares and
 * shows the task windows and carries values such as the selected clip from one to the next.
 */
#pragma once
// The task chains' windows as the main window reaches them.

#include "frame/Kvr_VideoDVDAuthorForm.h"

// Has no fields of its own, so one object serves the whole run; main keeps it static because
// SetTaskWindows is given its address.
class TProgramTaskWindows : public TTaskWindows {
 public:
  bool PrepareSourceClipsForm(bool keep, int target) override;
  int ShowSourceClipsForm() override;
  int SourceClipsSelectedClip() const override;
  void SetSourceClipsSelectedClip(int clip) override;
  int SourceClipsCloseReason() const override;
  bool SourceClipsChapterChecked() const override;
  double SourceClipsChapterInterval() const override;
  int SourceClipsProgressPosition() const override;

  bool PrepareMenuForm(bool builderMode) override;
  int ShowMenuForm() override;
  int MenuSelectedClip() const override;
  void SetMenuSelectedClip(int clip) override;
  void SetMenuProgressPosition(int position) override;
  void EnableMenuTimer() override;
  void SetMenuChapterInterval(double seconds) override;

  void SetTargetType(int target) override;
  int ShowDiscBurnerForm() override;
};
