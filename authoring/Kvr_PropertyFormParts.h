#pragma once
// What the small property windows (clip property, chapter, subtitle and text windows) share: the
// font record they hand back and forth, the list of sizes of one font, and their skinned frame with
// its OK, Cancel and title-bar buttons.

#include <QColor>
#include <QFont>
#include <QString>

#include "platform/skin/SkinControls.h"

class TForm;
class TLabel;

// A font as the windows pass it: name, size in points and style in the QFont, the colour beside it.
struct TFont {
  QFont Font = QFont(QStringLiteral("Arial"), 10);
  QColor Color = Qt::black;
  int Charset = 1;  // DEFAULT_CHARSET

  QString Name() const { return Font.family(); }
  int Size() const { return Font.pointSize(); }
};

// The font and text colour of a label, and back.
TFont LabelFont(const TLabel* label);
void SetLabelFont(TLabel* label, const TFont& font);

// A drop-down list of the point sizes one font offers.
class TsuiFontSizeComboBox : public TsuiComboBox {
  Q_OBJECT
 public:
  explicit TsuiFontSizeComboBox(QWidget* parent = nullptr);
  QString FontName() const { return FFontName; }
  // Refills the list with the sizes of the font and selects the nearest to the size shown before.
  void SetFontName(const QString& name);
  // The selected size; 0 when the list is empty.
  int FontSize() const;
  // Selects the entry of that size, else the entry before the first larger one (the first entry
  // when it is already larger), else the last entry.
  void SetFontSize(int size);

 private:
  QString FFontName;
};

// The frame and buttons every property window has, in one place.
struct TPropertyFrame {
  TsuiSkinForm* Frame = nullptr;
  TsuiImageButton* CloseButton = nullptr;   // "suiImageButton_Close", in the title bar
  TsuiImageButton* OkButton = nullptr;      // "suiImageButton2"
  TsuiImageButton* CancelButton = nullptr;  // "suiImageButton1"
};
// The font box shows the font's name, the size list that name's sizes and the font's size.
void ShowFontInBoxes(TsuiFontComboBox* fontBox, TsuiFontSizeComboBox* sizeBox, const TFont& font);

// Makes the 464 x 331 frameless window's skinned frame with its caption and the three buttons.
TPropertyFrame BuildPropertyFrame(TForm* form, const QString& caption);
// The frame's caption, close hint and OK / Cancel captions from the window's language section.
void ApplyLanguageToPropertyFrame(TForm* form, const QString& section);
// The colour box's sixteen named colours in the user's language (numbered text 390, a list).
void ApplyLanguageToColorBox(QComboBox* box);
