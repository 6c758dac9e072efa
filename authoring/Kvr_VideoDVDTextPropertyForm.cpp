/*
 * Edits a font and a line of text with a live sample. SetFontAndText loads the caller's values,
 * and the change handlers then apply each control's setting to Label_Sample, whose font and colour
 * are the working state rather than a separate field. Whatever can alter the size of the sample is
 * followed by FitSampleLabel, and a new colour by ShowSampleGround. GetFontAndText reads font and
 * colour back from the sample but the text from the edit box, since the sample may show a
 * shortened text.
 */
#include "authoring/Kvr_VideoDVDTextPropertyForm.h"

#include <QSignalBlocker>

#include "frame/LanguageLoader.h"
#include "platform/forms/Controls.h"
#include "platform/skin/SkinControls.h"

TKvr_Video_DVD_Text_Property_Form* Kvr_Video_DVD_Text_Property_Form = nullptr;

namespace {

// The hook and the language passes have to name the same section.
const QString Section = QStringLiteral("TKvr_Video_DVD_Text_Property_Form");
// A sample wider than this is cut to fit its box.
constexpr int SampleMaxWidth = 170;

}  // namespace

TKvr_Video_DVD_Text_Property_Form::TKvr_Video_DVD_Text_Property_Form(QWidget* owner) : TForm(owner) {
  const TPropertyFrame parts = BuildPropertyFrame(this, QStringLiteral("Text Property"));
  suiSkinForm1 = parts.Frame;
  QWidget* frame = suiSkinForm1;

  Label1 = MakeLabel(this, QStringLiteral("Label1"), frame, QRect(20, 50, 76, 18), QStringLiteral("Font :"));
  suiFontComboBox = Make<TsuiFontComboBox>(QStringLiteral("suiFontComboBox"), frame);
  suiFontComboBox->setGeometry(100, 47, 156, 24);
  suiFontComboBox->setFontFilters(QFontComboBox::ScalableFonts);

  Label3 = MakeLabel(this, QStringLiteral("Label3"), frame, QRect(20, 86, 76, 18), QStringLiteral("Font style :"));
  suiComboBox = Make<TsuiComboBox>(QStringLiteral("suiComboBox"), frame);
  suiComboBox->setGeometry(100, 83, 156, 24);
  // The order is fixed by RebuildSampleStyle, which reads index 1 as italic, 2 as bold and 3 as
  // both; the text ids in the language hook follow it too.
  suiComboBox->addItems({QStringLiteral("Regular"), QStringLiteral("Italic"), QStringLiteral("Bold"),
                         QStringLiteral("Bold Italic")});
  suiComboBox->setCurrentIndex(0);

  Label5 = MakeLabel(this, QStringLiteral("Label5"), frame, QRect(20, 122, 76, 18), QStringLiteral("Size :"));
  suiFontSizeComboBox = Make<TsuiFontSizeComboBox>(QStringLiteral("suiFontSizeComboBox"), frame);
  suiFontSizeComboBox->setGeometry(100, 119, 76, 24);

  Label6 = MakeLabel(this, QStringLiteral("Label6"), frame, QRect(20, 158, 76, 18), QStringLiteral("Color :"));
  suiColorBox = Make<TsuiColorBox>(QStringLiteral("suiColorBox"), frame);
  suiColorBox->setGeometry(100, 155, 156, 24);

  suiGroupBox1 = Make<TsuiGroupBox>(QStringLiteral("suiGroupBox1"), frame);
  suiGroupBox1->setGeometry(270, 42, 177, 76);
  suiGroupBox1->SetCaption(QStringLiteral("Effects"));
  suiCheckBox1 = Make<TsuiCheckBox>(QStringLiteral("suiCheckBox1"), suiGroupBox1);
  suiCheckBox1->setGeometry(14, 22, 150, 20);
  suiCheckBox1->SetCaption(QStringLiteral("  Strikeout"));
  suiCheckBox2 = Make<TsuiCheckBox>(QStringLiteral("suiCheckBox2"), suiGroupBox1);
  suiCheckBox2->setGeometry(14, 46, 150, 20);
  suiCheckBox2->SetCaption(QStringLiteral("  Underline"));

  suiGroupBox2 = Make<TsuiGroupBox>(QStringLiteral("suiGroupBox2"), frame);
  suiGroupBox2->setGeometry(270, 124, 177, 90);
  suiGroupBox2->SetCaption(QStringLiteral("Sample"));
  Label_Sample = Make<TLabel>(QStringLiteral("Label_Sample"), suiGroupBox2);
  // Only a starting place: FitSampleLabel sizes and moves the label before the constructor ends.
  Label_Sample->setGeometry(55, 38, 67, 13);
  Label_Sample->setAlignment(Qt::AlignCenter);
  // Counts on both sides, so a sample is 6 pixels wider than its text and a text of up to 164 fits
  // the limit of 170.
  Label_Sample->setMargin(3);
  // Without this the label would not paint the ground colour that ShowSampleGround puts into its
  // palette.
  Label_Sample->setAutoFillBackground(true);
  Label_Sample->SetCaption(QStringLiteral("AaBbYyZz"));

  Label9 = MakeLabel(this, QStringLiteral("Label9"), frame, QRect(20, 236, 76, 18), QStringLiteral("Input Text :"));
  suiEdit_Sample = Make<TsuiEdit>(QStringLiteral("suiEdit_Sample"), frame);
  suiEdit_Sample->setGeometry(100, 233, 347, 24);

  suiImageButton2 = parts.OkButton;
  suiImageButton1 = parts.CancelButton;
  suiImageButton_Close = parts.CloseButton;

  connect(suiFontComboBox, &QFontComboBox::currentFontChanged, this, [this] { suiFontComboBoxChange(); });
  connect(suiFontSizeComboBox, &QComboBox::currentIndexChanged, this, [this] { suiFontSizeComboBoxChange(); });
  connect(suiColorBox, &QComboBox::currentIndexChanged, this, [this] { suiColorBoxChange(); });
  connect(suiComboBox, &QComboBox::currentIndexChanged, this, [this] { suiComboBoxChange(); });
  connect(suiCheckBox1, &QAbstractButton::clicked, this, [this] { suiCheckBox1Click(); });
  connect(suiCheckBox2, &QAbstractButton::clicked, this, [this] { suiCheckBox2Click(); });
  connect(suiEdit_Sample, &QLineEdit::textChanged, this, [this] { suiEdit_SampleChange(); });
  // OK stores nothing itself; the values stay in the controls until the caller fetches them with
  // GetFontAndText.
  connect(suiImageButton2, &QAbstractButton::clicked, this, [this] { SetModalResult(mrOk); });
  connect(suiImageButton1, &QAbstractButton::clicked, this, [this] { SetModalResult(mrCancel); });
  connect(suiImageButton_Close, &QAbstractButton::clicked, this, [this] { SetModalResult(mrCancel); });

  ShowSampleGround();
  FitSampleLabel();
  SetLanguagePassHook(Section, [](TForm* form) {
    auto* w = qobject_cast<TKvr_Video_DVD_Text_Property_Form*>(form);
    if (!w) return;
    ApplyLanguageToPropertyFrame(w, Section);
    // One id for each entry in the order of the box, where Italic stands before Bold, hence 335
    // before 334.
    ApplyLangTextsToItems(w->suiComboBox, {333, 335, 334, 336});
    ApplyLanguageToColorBox(w->suiColorBox);
  });
  ApplyLanguageToForm(this, Section);
}

// Repeats the pass from the constructor, so a language chosen since then is picked up when the
// window shows.
void TKvr_Video_DVD_Text_Property_Form::FormShow() { ApplyLanguageToForm(this, Section); }

void TKvr_Video_DVD_Text_Property_Form::SetFontAndText(const TFont& font, const QString& text) {
  // Comes before SetLabelFont, so that the caller's font is what the sample ends up with even if a
  // box handler runs here.
  ShowFontInBoxes(suiFontComboBox, suiFontSizeComboBox, font);
  // The setters below must not run the colour and text handlers; their work on the sample is done
  // here directly, once.
  const QSignalBlocker c(suiColorBox), d(suiEdit_Sample);
  SetLabelFont(Label_Sample, font);
  suiColorBox->SetSelected(font.Color);
  suiEdit_Sample->SetText(text);
  Label_Sample->SetCaption(text);
  // Reads the text colour from the label, so it has to follow SetLabelFont; the fit comes last
  // because it needs both font and caption.
  ShowSampleGround();
  FitSampleLabel();
}

// The font argument goes in as well as out: only the listed attributes are overwritten, and the
// rest of what the caller passed survives.
void TKvr_Video_DVD_Text_Property_Form::GetFontAndText(TFont& font, QString& text) const {
  const TFont sample = LabelFont(Label_Sample);
  // Name, colour, style and size; the character set stays the caller's.
  font.Font.setFamily(sample.Font.family());
  font.Font.setPointSize(sample.Font.pointSize());
  font.Font.setBold(sample.Font.bold());
  font.Font.setItalic(sample.Font.italic());
  font.Font.setUnderline(sample.Font.underline());
  font.Font.setStrikeOut(sample.Font.strikeOut());
  font.Color = sample.Color;
  // Taken from the edit box, since FitSampleLabel may have cut the label's caption.
  text = suiEdit_Sample->Text();
}

// Changes the family and keeps the size: the size box is told the new name, then set back to the
// size the sample has.
void TKvr_Video_DVD_Text_Property_Form::suiFontComboBoxChange() {
  const QString name = suiFontComboBox->currentFont().family();
  {
    // If SetFontName moves the selection, the size handler must not write that passing size into
    // the sample.
    const QSignalBlocker quiet(suiFontSizeComboBox);
    suiFontSizeComboBox->SetFontName(name);
  }
  QFont f = Label_Sample->font();
  f.setFamily(name);
  Label_Sample->setFont(f);
  const QSignalBlocker quiet(suiFontSizeComboBox);
  suiFontSizeComboBox->SetFontSize(f.pointSize());
  FitSampleLabel();
}

void TKvr_Video_DVD_Text_Property_Form::suiFontSizeComboBoxChange() {
  QFont f = Label_Sample->font();
  // Without a usable number in the box the sample keeps its size.
  if (suiFontSizeComboBox->FontSize() > 0) f.setPointSize(suiFontSizeComboBox->FontSize());
  Label_Sample->setFont(f);
  FitSampleLabel();
}

void TKvr_Video_DVD_Text_Property_Form::suiColorBoxChange() {
  // Read, changed and written back as a whole, so the font itself stays as it is. No refit
  // follows, as colour does not alter the size.
  TFont sample = LabelFont(Label_Sample);
  sample.Color = suiColorBox->Selected();
  SetLabelFont(Label_Sample, sample);
  ShowSampleGround();
}

void TKvr_Video_DVD_Text_Property_Form::ShowSampleGround() {
  QPalette palette = Label_Sample->palette();
  // qGray weighs green most and blue least, on a scale of 0 to 255. Yellow gives 215 and gets the
  // dark ground; pure red gives 87 and pure green 127, so both get the pale one.
  const bool light = qGray(palette.color(QPalette::WindowText).rgb()) > 128;
  palette.setColor(QPalette::Window, light ? QColor(48, 52, 58) : QColor(246, 247, 249));
  Label_Sample->setPalette(palette);
}

// Starts from the sample's current font, so family and size are kept while the four style
// attributes are set from the two check boxes and the style box. No selection, index -1, means
// neither italic nor bold.
void TKvr_Video_DVD_Text_Property_Form::RebuildSampleStyle() {
  QFont f = Label_Sample->font();
  f.setStrikeOut(suiCheckBox1->Checked());
  f.setUnderline(suiCheckBox2->Checked());
  const int style = suiComboBox->ItemIndex();
  f.setItalic(style == 1 || style == 3);
  f.setBold(style == 2 || style == 3);
  Label_Sample->setFont(f);
}

void TKvr_Video_DVD_Text_Property_Form::suiComboBoxChange() {
  RebuildSampleStyle();
  // Bold or italic letters may take more room than regular ones.
  FitSampleLabel();
}

void TKvr_Video_DVD_Text_Property_Form::suiCheckBox1Click() { RebuildSampleStyle(); }
void TKvr_Video_DVD_Text_Property_Form::suiCheckBox2Click() { RebuildSampleStyle(); }

void TKvr_Video_DVD_Text_Property_Form::suiEdit_SampleChange() {
  // Starts again from the full text, so a caption cut earlier grows back once the text is short
  // enough.
  Label_Sample->SetCaption(suiEdit_Sample->Text());
  FitSampleLabel();
}

void TKvr_Video_DVD_Text_Property_Form::FitSampleLabel() {
  // The sample is as large as its text in its font, so that nothing of it is cut off; a text too
  // wide for the box shows only as many characters as fit.
  Label_Sample->adjustSize();
  if (Label_Sample->width() > SampleMaxWidth) {
    const QString caption = Label_Sample->Caption();
    // A first guess from the average character width: 40 characters taking 340 pixels give 40 *
    // 170 / 340 = 20. The loop below only shortens from there, one character at a time. The width
    // is above 170 here, so the division is sound and n is less than the full length.
    int n = static_cast<int>(static_cast<qint64>(caption.size()) * SampleMaxWidth / Label_Sample->width());
    for (;;) {
      Label_Sample->SetCaption(caption.left(n));
      Label_Sample->adjustSize();
      // An empty caption ends the loop whatever its width, so n never becomes negative.
      if (Label_Sample->width() <= SampleMaxWidth || n == 0) break;
      --n;
    }
  }
  // Below the box's caption at most as high as the box.
  const int room = suiGroupBox2->height() - 20;
  // With the box 90 high the room is 70; a taller sample is cut to that while its width stays.
  if (Label_Sample->height() > room) Label_Sample->resize(Label_Sample->width(), room);
  // Centred in the box: a sample 67 wide lands at (177 - 67) / 2 = 55. Downwards, one 70 high
  // would start at 10 and run into the box's caption, so 18 is the least, and it then ends at 88
  // of 90.
  Label_Sample->move((suiGroupBox2->width() - Label_Sample->width()) / 2,
                     std::max(18, (suiGroupBox2->height() - Label_Sample->height()) / 2));
}
