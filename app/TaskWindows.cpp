/*
 * Forwards each call of the task chains to one of three global windows: source clips, menu or disc
 * burner. Nothing is stored here, so values such as the selected clip live in the windows
 * themselves, and a value set through one call is what the window and later calls see. The windows
 * must have been created before the first call; main does so before it hands this object over.
 */
#include "app/TaskWindows.h"

#include "authoring/Kvr_VideoDVDSetupDVDMenuForm.h"
#include "authoring/Kvr_VideoDVDSetupSourceClipsForm.h"
#include "platform/forms/Timer.h"
#include "platform/skin/SkinControls.h"
#include "production/Kvr_VideoDVDSetupDiscBurnerForm.h"

namespace {

// The global is read anew at each call, so the forwarding object can never hold on to an outdated
// window pointer.
TKvr_Video_DVD_Setup_Source_Clips_Form* Clips() { return Kvr_Video_DVD_Setup_Source_Clips_Form; }
TKvr_Video_DVD_Setup_DVD_Menu_Form* Menu() { return Kvr_Video_DVD_Setup_DVD_Menu_Form; }

}  // namespace

bool TProgramTaskWindows::PrepareSourceClipsForm(bool keep, int target) {
  return Clips()->PrepareSourceClipsForm(keep, target);
}
int TProgramTaskWindows::ShowSourceClipsForm() { return Clips()->ShowModal(); }
int TProgramTaskWindows::SourceClipsSelectedClip() const { return Clips()->SelectedClip; }
void TProgramTaskWindows::SetSourceClipsSelectedClip(int clip) { Clips()->SelectedClip = clip; }
int TProgramTaskWindows::SourceClipsCloseReason() const { return Clips()->CloseReason; }
// Read straight from the control, as is the progress position below, so the answer is the
// control's state at the time of the call.
bool TProgramTaskWindows::SourceClipsChapterChecked() const { return Clips()->suiCheckBox_Chapter->Checked(); }
double TProgramTaskWindows::SourceClipsChapterInterval() const { return Clips()->ChapterInterval; }
int TProgramTaskWindows::SourceClipsProgressPosition() const { return Clips()->suiProgressBar->Position(); }

bool TProgramTaskWindows::PrepareMenuForm(bool builderMode) { return Menu()->PrepareMenuForm(builderMode); }
int TProgramTaskWindows::ShowMenuForm() { return Menu()->ShowModal(); }
int TProgramTaskWindows::MenuSelectedClip() const { return Menu()->SelectedClip; }
void TProgramTaskWindows::SetMenuSelectedClip(int clip) { Menu()->SelectedClip = clip; }
void TProgramTaskWindows::SetMenuProgressPosition(int position) { Menu()->suiProgressBar->SetPosition(position); }
void TProgramTaskWindows::EnableMenuTimer() { Menu()->Timer->SetEnabled(true); }
void TProgramTaskWindows::SetMenuChapterInterval(double seconds) { Menu()->ChapterInterval = seconds; }

void TProgramTaskWindows::SetTargetType(int target) { Kvr_Video_DVD_Setup_Disc_Burner_Form->SetTargetType(target); }
int TProgramTaskWindows::ShowDiscBurnerForm() { return Kvr_Video_DVD_Setup_Disc_Burner_Form->ShowModal(); }
