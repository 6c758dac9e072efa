#pragma once
// The target selection window: DVD, SVCD or VCD for the task in Mode; the answer is in Target
// after the window closes (0 when it was left without a choice).

#include <QString>

#include "platform/forms/Form.h"

class QMouseEvent;
class TLabel;
class TsuiImageButton;
class TsuiMemo;
class TsuiSkinForm;

class TKvr_Video_DVD_Select_Form : public TForm {
  Q_OBJECT

 public:
  explicit TKvr_Video_DVD_Select_Form(QWidget* owner = nullptr);

  // TSelectMode: 0 make a disc, 1 make disc files only, 2 burn existing files.
  int Mode = 0;
  int Target = 0;
  bool DescriptionShown[4] = {false, false, false, false};

  // [mode][target], target 0 empty. The descriptions are refilled from the language file at
  // every language pass.
  static const QString TargetCaptions[3][4];
  QString TargetDescriptions[3][4];

  // Numbered texts 204 .. 212 into TargetDescriptions.
  void LoadTargetDescriptions();

  TsuiSkinForm* suiSkinForm1;
  TsuiImageButton* suiImageButton_Close;
  TsuiImageButton* suiImageButton_SelectDVD;
  TsuiImageButton* suiImageButton_SelectSVCD;
  TsuiImageButton* suiImageButton_SelectVCD;
  TLabel* Label_DVD;
  TLabel* Label_SVCD;
  TLabel* Label_VCD;
  TsuiImageButton* suiImageButton3;
  TsuiImageButton* suiImageButton4;
  TsuiImageButton* suiImageButton5;
  TsuiImageButton* suiImageButton6;
  TsuiMemo* Memo1;
  TsuiImageButton* suiImageButton2;
  TsuiImageButton* suiImageButton1;

  void suiImageButton_SelectDVDClick();
  void suiImageButton_SelectSVCDClick();
  void suiImageButton_SelectVCDClick();
  void suiImageButton3Click();
  void suiImageButton4Click();
  void suiImageButton5Click();
  void suiImageButton1Click();
  void suiImageButton2Click();
  void suiImageButton_CloseClick();
  void suiImageButton_SelectDVDMouseMove(QMouseEvent* event);
  void suiImageButton_SelectSVCDMouseMove(QMouseEvent* event);
  void suiImageButton_SelectVCDMouseMove(QMouseEvent* event);
  void suiImageButton3MouseMove(QMouseEvent* event);
  void suiImageButton4MouseMove(QMouseEvent* event);
  void suiImageButton5MouseMove(QMouseEvent* event);
  void suiSkinForm1MouseMove(QMouseEvent* event);

 protected:
  void FormShow() override;
  void FormClose(TCloseAction& action) override;

 private:
  void ShowDescription(int target);
  void ChooseTarget(int target);
  void HoverTarget(int target);
};

extern TKvr_Video_DVD_Select_Form* Kvr_Video_DVD_Select_Form;
