/*
 * Passes calls made through the TProductionWindows interface on to the global disc builder and
 * convert windows and to the authoring thread. The prepare calls answer false while their window
 * does not exist; the show calls use the window without asking, so a successful prepare has to
 * come first.
 */
#include "app/ProductionWindows.h"

#include "frame/Burnpubfunction.h"
#include "platform/forms/Controls.h"
#include "platform/skin/SkinControls.h"
#include "production/HandleMovieThread.h"
#include "production/Kvr_VideoDVDConvertProcessForm.h"
#include "production/Kvr_VideoDVDDiscBuilderForm.h"

bool TProgramProductionWindows::PrepareDiscBuilder(int target) {
  return Kvr_Video_DVD_Disc_Builder_Form && Kvr_Video_DVD_Disc_Builder_Form->PrepareBuild(target);
}

int TProgramProductionWindows::ShowDiscBuilder(int menuLanguage, bool withMenus) {
  TKvr_Video_DVD_Disc_Builder_Form* builder = Kvr_Video_DVD_Disc_Builder_Form;
  // Both choices are set before the modal call, since it returns only with the window's result.
  builder->MenuLanguage = menuLanguage;
  builder->WithMenus = withMenus;
  return builder->ShowModal();
}

bool TProgramProductionWindows::PrepareConvert(bool withMenus, int target) {
  return Kvr_Video_DVD_Convert_Process_Form && Kvr_Video_DVD_Convert_Process_Form->PrepareConvert(withMenus, target);
}

int TProgramProductionWindows::ShowConvert(bool menuCreator, int menuLanguage) {
  TKvr_Video_DVD_Convert_Process_Form* convert = Kvr_Video_DVD_Convert_Process_Form;
  convert->MenuCreatorMode = menuCreator;
  convert->MenuLanguage = menuLanguage;
  // The engine choice means nothing for VOB files that are not encoded again.
  convert->Label16->setVisible(!menuCreator);
  convert->suiComboBox_ConvertEngine->setVisible(!menuCreator);
  return convert->ShowModal();
}

bool TProgramProductionWindows::ReleaseAuthoringThread() {
  // False tells the caller that no thread was there to end; otherwise it is stopped before it is
  // released.
  if (!handleMovieThread) return false;
  handleMovieThread->StopMovie();
  ReleaseHandleMovieThread();
  return true;
}
