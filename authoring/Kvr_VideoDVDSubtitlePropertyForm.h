#pragma once
// The subtitle settings of one clip: its SubRip file or none, font size and language, with the
// clip's still at the target's frame size and the first subtitle line drawn on it. Only OK writes.

#include <QString>
#include <functional>
#include <QStringList>

#include "authoring/Kvr_PropertyFormParts.h"
#include "authoring/SubRipFile.h"
#include "platform/forms/Form.h"
#include "platform/forms/OpenDialog.h"

class QTabWidget;
class QTextEdit;
class TImage;
class TKvr_MovieImage;
class TLabel;
class TsuiButton;
class TsuiComboBox;
class TsuiFontComboBox;
class TsuiImageButton;
class TsuiRadioGroup;
class TsuiSkinForm;

// The text a cue lookup answers when it finds none.
inline const QString NoSubtitleCueText = QStringLiteral("Can not get text from Subtitle file");

class TKvr_Video_DVD_Subtitle_Property_Form : public TForm {
  Q_OBJECT

 public:
  // By TDiscTarget.
  static constexpr int PreviewFrameWidth[4] = {720, 720, 480, 352};
  static constexpr int PreviewFrameHeight[4] = {576, 576, 576, 288};

  explicit TKvr_Video_DVD_Subtitle_Property_Form(QWidget* owner = nullptr);

  bool LoadClipSubtitle(TKvr_MovieImage* clip, int target);
  void DrawSubtitlePreview();
  static QString GetSubtitleCueText(const QString& path, int n);

  TKvr_MovieImage* SubtitleClip = nullptr;
  QString PendingSubtitleFile;
  int SubtitleTarget = 1;

  TsuiSkinForm* suiSkinForm1;
  TLabel* Label_SubTitle;
  TsuiButton* suiButton_LoadSubtitle;
  TOpenDialog* OpenDialog1;
  QTabWidget* suiPageControl1;
  QWidget* suiTabSheet1;
  QWidget* suiTabSheet2;
  TImage* Image;
  QTextEdit* RichEdit_Text;
  TLabel* Label5;
  TsuiFontSizeComboBox* suiFontSizeComboBox;
  TLabel* Label1;
  TsuiFontComboBox* suiFontComboBox;
  TLabel* Label2;
  TsuiComboBox* suiComboBox_Language;
  TsuiRadioGroup* suiRadioGroup_View;
  TsuiImageButton* suiImageButton2;
  TsuiImageButton* suiImageButton1;
  TsuiImageButton* suiImageButton_Close;

  void FormCreate();
  void suiButton_LoadSubtitleClick();
  void suiFontComboBoxChange();
  void suiFontSizeComboBoxChange();
  void suiImageButton2Click();
  void suiImageButton1Click();
  void suiRadioGroup_ViewClick();

 protected:
  void FormShow() override;

 private:
  void SetAttached(bool attached);
  // Fills the text page with the file when it can be used; answers what was read.
  TSubRipText LoadTextPage(const QString& path);
};

extern TKvr_Video_DVD_Subtitle_Property_Form* Kvr_Video_DVD_Subtitle_Property_Form;
