#pragma once
// The disc builder: the last window of the make-a-disc task. The user picks the working folder,
// PAL or NTSC, the writer, its speed and the volume name and presses Start; the window then runs
// the stage chain (encode each clip, its multiplex step and subtitles, the menu stills and
// chapter menus, the authoring control file and authoring, or the VideoCD image) and the burn
// stage, with a 500 ms progress timer and a log.

#include <QString>
#include <memory>

#include "production/BurnStage.h"
#include "production/ProductionForm.h"

class TLabel;
class TsuiComboBox;
class TsuiEdit;
class TsuiGroupBox;
class TCueBurner;

class TKvr_Video_DVD_Disc_Builder_Form : public TProductionForm {
  Q_OBJECT

 public:
  explicit TKvr_Video_DVD_Disc_Builder_Form(QWidget* owner = nullptr);
  ~TKvr_Video_DVD_Disc_Builder_Form() override;

  // The plain volume names by target.
  static const QString VolumeNames[4];

  // Resets the window for a new run of the target; false when the burner side is not usable
  // (the opener then shows text 103 instead of the window).
  bool PrepareBuild(int target);

  void SubtitleMuxDone(TMessage& message);

  // Published handlers.
  void suiImageButton_StartClick();
  void suiImageButton1Click();
  void suiImageButton_BrowseClick();

  // Components.
  TsuiGroupBox* suiGroupBox4;
  TLabel* Label2;
  TsuiComboBox* suiComboBox_Drive;
  TLabel* Label3;
  TsuiComboBox* suiComboBox_WriteSpeed;
  TLabel* Label6;
  TsuiEdit* suiEdit_VolumeName;
  TLabel* Label7;
  TCueBurner* CueBurnerDoburn;

  // Own members.
  QString BaseVolumeName;

  // The burn stage: writers, speeds, medium checks, DVD burn, VideoCD image and CD burn, with
  // their members (WriterCount, BurnResult, DeviceWatchActive, CdBurnRunning, GetSWPProc ...).
  std::unique_ptr<TBurnStage> Stage;

 protected:
  void FormShow() override;
  void FormClose(TCloseAction& action) override;
  void SetRunControls(bool running) override;

 private:
  void ApplyUniqueVolume(const QString& folder);
};

extern TKvr_Video_DVD_Disc_Builder_Form* Kvr_Video_DVD_Disc_Builder_Form;

// The unique volume rule: V, or V + "_" + n with the smallest n for which folder + name is free.
QString UniqueVolumeName(const QString& folder, const QString& volume);
