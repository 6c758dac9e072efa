#pragma once
// The subtitle settings of one clip: its SubRip file or none, font size and language, with the
// clip's still at the target's frame size and the first subtitle line drawn on it. Only OK writes.

#include <QString>
#include <functional>
#include <QStringList>

#include "authoring/Kvr_PropertyFormParts.h"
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

// A SubRip file read into lines: UTF-8 with or without a byte order mark (UTF-16 with one), other
// bytes as Latin-1; lines end at CR, LF or CR LF.
struct TSubRipText {
  bool Read = false;  // false: missing, unreadable or too large
  QStringList Lines;
};
TSubRipText ReadSubRipLines(const QString& path);
// Empty when the lines form SubRip cues (a number above the one before, a time line, text lines,
// a blank line); else what is wrong, with its line number.
QString CheckSubRipCues(const QStringList& lines);

class TKvr_Video_DVD_Subtitle_Property_Form : public TForm {
  Q_OBJECT

 public:
  // By TDiscTarget.
  static constexpr int PreviewFrameWidth[4] = {720, 720, 480, 352};
  static constexpr int PreviewFrameHeight[4] = {576, 576, 576, 288};
  // A SubRip file larger than this is refused: no subtitle file comes near it.
  static constexpr qint64 MaxSubtitleFileBytes = 16 * 1024 * 1024;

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
  // Fills the text page; false when the file cannot be read.
  bool LoadTextPage(const QString& path);
};

extern TKvr_Video_DVD_Subtitle_Property_Form* Kvr_Video_DVD_Subtitle_Property_Form;
