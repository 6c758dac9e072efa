/*
 * Carries a font between labels and the font and size boxes, and builds and translates the frame
 * the property windows share. The boxes depend on an order: the size list is first filled for a
 * font, then a size is chosen from it. The language pass finds the frame's controls again by
 * object name, so the names given when building must match those looked up later.
 */
#include "authoring/Kvr_PropertyFormParts.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QSignalBlocker>

#include "frame/LanguageLoader.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/skin/SkinPictures.h"

TFont LabelFont(const TLabel* label) {
  TFont font;
  font.Font = label->font();
  font.Color = label->palette().color(QPalette::WindowText);
  font.Charset = FontCharset(label);
  return font;
}

void SetLabelFont(TLabel* label, const TFont& font) {
  label->setFont(font.Font);
  // Starts from the label's own palette so that its other colours stay.
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, font.Color);
  label->setPalette(palette);
  SetFontCharset(label, font.Charset);
}

// ---- TsuiFontSizeComboBox

TsuiFontSizeComboBox::TsuiFontSizeComboBox(QWidget* parent) : TsuiComboBox(parent) {
  setEditable(false);
  SetFontName(QStringLiteral("Arial"));
}

void TsuiFontSizeComboBox::SetFontName(const QString& name) {
  // Read before clear drops the selection; 0 means nothing was selected yet.
  const int shown = FontSize();
  FFontName = name;
  QList<int> sizes = QFontDatabase::pointSizes(name);
  // A scalable font answers the standard sizes; one that answers none gets them too.
  if (sizes.isEmpty()) sizes = QFontDatabase::standardSizes();
  // Clearing and refilling move the current index several times, and listeners must not take those
  // steps for a choice by the user. They are not told of the new size either.
  const QSignalBlocker quiet(this);
  clear();
  for (int size : sizes) addItem(QString::number(size), size);
  if (shown > 0) SetFontSize(shown);
  else setCurrentIndex(count() > 0 ? 0 : -1);
}

int TsuiFontSizeComboBox::FontSize() const { return currentIndex() < 0 ? 0 : currentData().toInt(); }

void TsuiFontSizeComboBox::SetFontSize(int size) {
  if (count() == 0) return;
  // Relies on sizes in rising order. With 8, 9, 10 and 12 in the list, a request for 11 selects
  // 10, 6 selects 8 and 20 selects 12.
  int chosen = count() - 1;
  for (int i = 0; i < count(); ++i) {
    const int entry = itemData(i).toInt();
    if (entry == size) {
      chosen = i;
      break;
    }
    if (entry > size) {
      chosen = i > 0 ? i - 1 : 0;
      break;
    }
  }
  setCurrentIndex(chosen);
}

// ---- The frame

void ShowFontInBoxes(TsuiFontComboBox* fontBox, TsuiFontSizeComboBox* sizeBox, const TFont& font) {
  const QSignalBlocker a(fontBox), b(sizeBox);
  fontBox->setCurrentFont(QFont(font.Name()));
  // The blocked font box cannot trigger a refill, so it is done here, with the family the box
  // settled on; the size comes last because refilling brings back the old one.
  sizeBox->SetFontName(fontBox->currentFont().family());
  sizeBox->SetFontSize(font.Size());
}

TPropertyFrame BuildPropertyFrame(TForm* form, const QString& caption) {
  form->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  form->setFixedSize(464, 331);
  form->setWindowTitle(caption);
  TPropertyFrame parts;
  parts.Frame = form->Make<TsuiSkinForm>(QStringLiteral("suiSkinForm1"), form);
  parts.Frame->SetCaption(caption);
  parts.CloseButton = PlaceImageButton(form->Make<TsuiImageButton>(QStringLiteral("suiImageButton_Close"), parts.Frame),
                                       QRect(436, 5, 20, 20), QStringLiteral("SelectClose.png"), 3);
  SetHint(parts.CloseButton, QStringLiteral("Close"), true);
  parts.OkButton = PlaceImageButton(form->Make<TsuiImageButton>(QStringLiteral("suiImageButton2"), parts.Frame),
                                    QRect(250, 288, 96, 30), QStringLiteral("SelectButton.png"), 4);
  parts.OkButton->SetCaption(QStringLiteral("OK"));
  parts.CancelButton = PlaceImageButton(form->Make<TsuiImageButton>(QStringLiteral("suiImageButton1"), parts.Frame),
                                        QRect(354, 288, 96, 30), QStringLiteral("SelectButton.png"), 4);
  parts.CancelButton->SetCaption(QStringLiteral("Cancel"));
  form->SetCancelButton(parts.CloseButton);
  return parts;
}

void ApplyLanguageToPropertyFrame(TForm* form, const QString& section) {
  auto* frame = form->findChild<TsuiSkinForm*>(QStringLiteral("suiSkinForm1"));
  ApplyLanguageToSkinForm(section, frame);
  // Read after the language pass so that the title matches the translated caption.
  if (frame) form->setWindowTitle(frame->Caption());
  auto button = [form](const char* name) { return form->findChild<TsuiImageButton*>(QLatin1String(name)); };
  ApplyLanguageToImageButtons(section, {button("suiImageButton_Close"), button("suiImageButton2"), button("suiImageButton1")});
}

void ApplyLanguageToColorBox(QComboBox* box) {
  if (!box) return;
  const QStringList names = GetLangText(390).split(QLatin1Char('|'));
  if (names.size() != 16) return;  // a file without the list keeps the names as they are
  // Only the texts change; the entries keep their order and data.
  for (int i = 0; i < 16 && i < box->count(); ++i) box->setItemText(i, names[i]);
}
