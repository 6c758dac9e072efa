#pragma once
// The font-and-text editor of the DVD menu's title text: the caller hands in the title label's font
// and text, shows the window modally and takes them back after mrOk.

#include <QString>

#include "authoring/Kvr_PropertyFormParts.h"
#include "platform/forms/Form.h"

class TLabel;
class TsuiCheckBox;
class TsuiColorBox;
class TsuiComboBox;
class TsuiEdit;
class TsuiFontComboBox;
class TsuiGroupBox;
class TsuiImageButton;
class TsuiSkinForm;

class TKvr_Video_DVD_Text_Property_Form : public TForm {
  Q_OBJECT

 public:
  explicit TKvr_Video_DVD_Text_Property_Form(QWidget* owner = nullptr);

  void SetFontAndText(const TFont& font, const QString& text);
  void GetFontAndText(TFont& font, QString& text) const;

  TsuiSkinForm* suiSkinForm1;
  TLabel* Label1;
  TsuiFontComboBox* suiFontComboBox;
  TLabel* Label3;
  TsuiComboBox* suiComboBox;
  TLabel* Label5;
  TsuiFontSizeComboBox* suiFontSizeComboBox;
  TsuiGroupBox* suiGroupBox1;
  TsuiCheckBox* suiCheckBox1;
  TsuiCheckBox* suiCheckBox2;
  TLabel* Label6;
  TsuiColorBox* suiColorBox;
  TsuiGroupBox* suiGroupBox2;
  TLabel* Label_Sample;
  TLabel* Label9;
  TsuiEdit* suiEdit_Sample;
  TsuiImageButton* suiImageButton2;
  TsuiImageButton* suiImageButton1;
  TsuiImageButton* suiImageButton_Close;

  void suiFontComboBoxChange();
  void suiFontSizeComboBoxChange();
  void suiColorBoxChange();
  void suiComboBoxChange();
  void suiCheckBox1Click();
  void suiCheckBox2Click();
  void suiEdit_SampleChange();

 protected:
  void FormShow() override;

 private:
  void FitSampleLabel();
  void RebuildSampleStyle();
  // The sample sits on a ground that its colour stands out from: white text on dark, dark on light.
  void ShowSampleGround();
};

extern TKvr_Video_DVD_Text_Property_Form* Kvr_Video_DVD_Text_Property_Form;
