#pragma once
// The convert window: encodes the project's clips into disc-ready files in the working folder
// (".vob" for DVD, ".mpg" for SVCD and VCD), or, for the menu creator, encodes the title menu
// still and authors the given VOB files with it into a DVD-Video folder. Nothing is burned.

#include "production/ProductionForm.h"

class TLabel;

class TKvr_Video_DVD_Convert_Process_Form : public TProductionForm {
  Q_OBJECT

 public:
  explicit TKvr_Video_DVD_Convert_Process_Form(QWidget* owner = nullptr);
  ~TKvr_Video_DVD_Convert_Process_Form() override;

  // Resets the window for a run; the opener then sets MenuCreatorMode and MenuLanguage and shows
  // it modally. Answers true.
  bool PrepareConvert(bool withMenus, int target);

  // Published handlers.
  void suiImageButton_StartClick();
  void suiImageButton1Click();
  void suiImageButton_BrowseClick();

  // Components.
  TLabel* Label16;  // "Convert Engine :"

  // Own members.
  bool MenuCreatorMode = false;  // written by the opener

 protected:
  void FormShow() override;
  void FormClose(TCloseAction& action) override;

 private:
  // Stops the run's jobs and ends it as a failure.
  void StopRun();
};

extern TKvr_Video_DVD_Convert_Process_Form* Kvr_Video_DVD_Convert_Process_Form;
