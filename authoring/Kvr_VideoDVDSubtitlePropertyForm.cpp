/*
 * Lets the user attach or remove the subtitle file of a clip and judge the result on a drawn
 * frame. LoadClipSubtitle has to run first: it binds the clip, and without one the load button,
 * the preview and OK change nothing. Edits gather in PendingSubtitleFile and in the controls, and
 * a change of file, font or size ends in DrawSubtitlePreview, which builds the picture anew from
 * that state. OK copies the state to the clip and the chosen language to the shared
 * g_i_LanguageIndex, where the next loaded clip starts.
 */
#include "authoring/Kvr_VideoDVDSubtitlePropertyForm.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTextEdit>

#include "authoring/Kvr_MovieImage.h"
#include "authoring/SubRipFile.h"
#include "frame/Burnpubfunction.h"
#include "frame/LanguageLoader.h"
#include "platform/forms/Controls.h"
#include "platform/skin/SkinControls.h"
#include "platform/win/FloatControl.h"
#include "platform/win/MessageBox.h"

TKvr_Video_DVD_Subtitle_Property_Form* Kvr_Video_DVD_Subtitle_Property_Form = nullptr;

namespace {

// Key of the language pass hook as well as of the passes themselves, so both have to use this same
// string.
const QString Section = QStringLiteral("TKvr_Video_DVD_Subtitle_Property_Form");
// In pixels of the target frame, not of the scaled preview on screen.
constexpr int TextBottomMargin = 30;

// The code page of a subtitle language's region, for files in neither UTF-8 nor UTF-16.
QString RegionCharset(int language) {
  // A combo box without a selection gives -1, and the list may be shorter than the index; both end
  // in a null string instead of a read outside CharacterSet.
  return language >= 0 && language < CharacterSet.size() ? CharacterSet[language] : QString();
}

}  // namespace

TKvr_Video_DVD_Subtitle_Property_Form::TKvr_Video_DVD_Subtitle_Property_Form(QWidget* owner) : TForm(owner) {
  MaskFPUExceptions();
  const TPropertyFrame parts = BuildPropertyFrame(this, QStringLiteral("Subtitle Property"));
  suiSkinForm1 = parts.Frame;
  QWidget* frame = suiSkinForm1;
  auto label = [this, frame](const QString& name, const QRect& at, const QString& text) {
    return MakeLabel(this, name, frame, at, text);
  };

  Label_SubTitle = label(QStringLiteral("Label_SubTitle"), QRect(20, 42, 300, 20), GetLangText(327));
  // The caption carries a file path, which must not be taken for rich text if it happens to look
  // like markup.
  Label_SubTitle->setTextFormat(Qt::PlainText);
  suiButton_LoadSubtitle = Make<TsuiButton>(QStringLiteral("suiButton_LoadSubtitle"), frame);
  suiButton_LoadSubtitle->setGeometry(328, 38, 120, 28);
  suiButton_LoadSubtitle->SetCaption(QStringLiteral("Load File"));

  OpenDialog1 = Make<TOpenDialog>(QStringLiteral("OpenDialog1"));

  suiPageControl1 = Make<QTabWidget>(QStringLiteral("suiPageControl1"), frame);
  suiPageControl1->setGeometry(20, 72, 281, 240);
  suiTabSheet1 = Make<QWidget>(QStringLiteral("suiTabSheet1"));
  suiTabSheet2 = Make<QWidget>(QStringLiteral("suiTabSheet2"));
  suiPageControl1->addTab(suiTabSheet1, QStringLiteral("Image"));
  suiPageControl1->addTab(suiTabSheet2, QStringLiteral("Text"));
  suiPageControl1->setTabEnabled(1, false);
  Image = Make<TImage>(QStringLiteral("Image"), suiTabSheet1);
  Image->setGeometry(4, 2, 267, 200);
  // Even the smallest preview frame, 352 by 288, is larger than this 267 by 200 box, so the
  // picture has to be scaled to be seen whole.
  Image->SetStretch(true);
  Image->setStyleSheet(QStringLiteral("background: black;"));
  RichEdit_Text = Make<QTextEdit>(QStringLiteral("RichEdit_Text"), suiTabSheet2);
  RichEdit_Text->setGeometry(4, 2, 267, 200);
  RichEdit_Text->setReadOnly(true);
  RichEdit_Text->setAcceptRichText(false);
  // One line of the file stays one row, however long it is; the horizontal bar reaches the rest.
  RichEdit_Text->setLineWrapMode(QTextEdit::NoWrap);
  RichEdit_Text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  RichEdit_Text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  RichEdit_Text->setFont(QFont(QStringLiteral("Arial"), 10));

  Label5 = label(QStringLiteral("Label5"), QRect(312, 96, 130, 18), QStringLiteral("Size :"));
  suiFontSizeComboBox = Make<TsuiFontSizeComboBox>(QStringLiteral("suiFontSizeComboBox"), frame);
  suiFontSizeComboBox->setGeometry(312, 116, 136, 24);
  suiFontSizeComboBox->SetFontSize(24);
  Label1 = label(QStringLiteral("Label1"), QRect(312, 150, 130, 18), QStringLiteral("Font :"));
  Label1->hide();
  suiFontComboBox = Make<TsuiFontComboBox>(QStringLiteral("suiFontComboBox"), frame);
  suiFontComboBox->setGeometry(312, 170, 136, 24);
  suiFontComboBox->setFontFilters(QFontComboBox::ScalableFonts);
  // Hidden, with the language box in its place, but still in use: it holds the clip's font name,
  // which the preview draws with and OK writes back.
  suiFontComboBox->hide();
  Label2 = label(QStringLiteral("Label2"), QRect(312, 150, 130, 18), QStringLiteral("Language :"));
  suiComboBox_Language = Make<TsuiComboBox>(QStringLiteral("suiComboBox_Language"), frame);
  suiComboBox_Language->setGeometry(312, 170, 136, 24);
  suiRadioGroup_View = Make<TsuiRadioGroup>(QStringLiteral("suiRadioGroup_View"), frame);
  suiRadioGroup_View->setGeometry(312, 200, 136, 70);
  suiRadioGroup_View->SetCaption(QStringLiteral("View"));
  suiRadioGroup_View->SetItems({QStringLiteral("Image"), QStringLiteral("Text")});
  suiRadioGroup_View->SetItemIndex(0);
  suiRadioGroup_View->hide();

  suiImageButton2 = parts.OkButton;
  suiImageButton1 = parts.CancelButton;
  suiImageButton_Close = parts.CloseButton;
  // The preview pages take the window's height: OK and Cancel stand in the right column.
  suiImageButton2->move(332, 236);
  suiImageButton1->move(332, 276);

  // Connected only after the starting values are set, so setting them runs no handler.
  connect(suiButton_LoadSubtitle, &QAbstractButton::clicked, this, [this] { suiButton_LoadSubtitleClick(); });
  connect(suiFontComboBox, &QFontComboBox::currentFontChanged, this, [this] { suiFontComboBoxChange(); });
  connect(suiFontSizeComboBox, &QComboBox::currentIndexChanged, this, [this] { suiFontSizeComboBoxChange(); });
  suiRadioGroup_View->OnClick = [this] { suiRadioGroup_ViewClick(); };
  connect(suiImageButton2, &QAbstractButton::clicked, this, [this] { suiImageButton2Click(); });
  connect(suiImageButton1, &QAbstractButton::clicked, this, [this] { suiImageButton1Click(); });
  connect(suiImageButton_Close, &QAbstractButton::clicked, this, [this] { suiImageButton1Click(); });

  // The hook gets a plain TForm and does nothing for a form of another class. It is registered
  // before the first pass below, which runs under the same Section.
  SetLanguagePassHook(Section, [](TForm* form) {
    auto* w = qobject_cast<TKvr_Video_DVD_Subtitle_Property_Form*>(form);
    if (!w) return;
    ApplyLanguageToPropertyFrame(w, Section);
    w->suiPageControl1->setTabText(0, GetLangText(376));
    w->suiPageControl1->setTabText(1, GetLangText(377));
    // The items are replaced below, so the selected index is kept and set again afterwards.
    const int view = w->suiRadioGroup_View->ItemIndex();
    w->suiRadioGroup_View->SetCaption(GetLangText(378));
    w->suiRadioGroup_View->SetItems({GetLangText(376), GetLangText(377)});
    w->suiRadioGroup_View->SetItemIndex(view);
  });
  ApplyLanguageToForm(this, Section);
  FormCreate();
}

void TKvr_Video_DVD_Subtitle_Property_Form::FormCreate() {
  suiComboBox_Language->clear();
  ShowRegionLanguages(suiComboBox_Language);
  // The list has to be filled first: an index set on an empty combo box does not stick.
  suiComboBox_Language->setCurrentIndex(g_i_LanguageIndex);
}

void TKvr_Video_DVD_Subtitle_Property_Form::FormShow() {
  // Before the pass: items the language file gives for the list win.
  ShowRegionLanguages(suiComboBox_Language);
  ApplyLanguageToForm(this, Section);
}

// Switches label, button and font boxes between "file attached" and "no file". PendingSubtitleFile
// must already hold its new value when attached is true, as the label shows it. The button caption
// is more than decoration: suiButton_LoadSubtitleClick compares it with text 143 to tell loading
// from removing.
void TKvr_Video_DVD_Subtitle_Property_Form::SetAttached(bool attached) {
  Label_SubTitle->SetCaption(attached ? GetLangText(326).arg(PendingSubtitleFile) : GetLangText(327));
  suiButton_LoadSubtitle->SetCaption(GetLangText(attached ? 142 : 143));
  suiFontComboBox->setEnabled(attached);
  suiFontSizeComboBox->setEnabled(attached);
}

TSubRipText TKvr_Video_DVD_Subtitle_Property_Form::LoadTextPage(const QString& path) {
  // Cleared before reading, so a file that is refused leaves an empty page and not the text of the
  // one before.
  RichEdit_Text->clear();
  const TSubRipText text = TSubRipFile::Read(path, RegionCharset(suiComboBox_Language->currentIndex()));
  // A file the multiplexer could not take is not shown: its lines may be anything.
  if (text.Read && text.Fault == TSubRipFault::None) RichEdit_Text->setPlainText(text.Lines.join(QLatin1Char('\n')));
  return text;
}

// Binds the form to a clip and fills the controls from it; false, with nothing touched, when there
// is no clip. The pointer is kept, not owned, and must stay valid until the form is done with it,
// since OK writes through it.
bool TKvr_Video_DVD_Subtitle_Property_Form::LoadClipSubtitle(TKvr_MovieImage* clip, int target) {
  if (!clip) return false;
  SubtitleClip = clip;
  // The target indexes the preview size tables, so a value outside the enum's range falls back to
  // dtDvd.
  SubtitleTarget = target >= dtDvdWithMenu && target <= dtVcd ? target : dtDvd;
  RichEdit_Text->clear();
  // Set before LoadTextPage, which takes the code page for reading from this box.
  suiComboBox_Language->setCurrentIndex(g_i_LanguageIndex);
  suiPageControl1->setCurrentIndex(0);
  PendingSubtitleFile = clip->SubtitleFile;
  SetAttached(!PendingSubtitleFile.isEmpty());
  if (!PendingSubtitleFile.isEmpty()) {
    const TSubRipText text = LoadTextPage(PendingSubtitleFile);
    // A stored file with a fault only raises the message: it stays pending and the clip still
    // loads.
    if (text.Fault != TSubRipFault::None) ShowMessageBox(TMsgDlgType::mtError, TSubRipFile::FaultText(text));
  }
  suiRadioGroup_View->SetItemIndex(0);
  {
    // Each setter could otherwise fire its change handler and draw a half-filled state. What the
    // font handler would do is done by hand here and below, followed by a single draw.
    const QSignalBlocker a(suiFontComboBox), b(suiFontSizeComboBox);
    suiFontComboBox->setCurrentFont(QFont(clip->SubtitleFontName));
    suiFontSizeComboBox->SetFontName(clip->SubtitleFontName);
    suiFontSizeComboBox->SetFontSize(clip->SubtitleFontSize);
  }
  QFont textFont = RichEdit_Text->font();
  textFont.setFamily(clip->SubtitleFontName);
  RichEdit_Text->setFont(textFont);
  DrawSubtitlePreview();
  return true;
}

void TKvr_Video_DVD_Subtitle_Property_Form::suiButton_LoadSubtitleClick() {
  if (!SubtitleClip) return;
  // Text 143 is the caption SetAttached gives when no file is attached, so this branch loads and
  // the other removes.
  if (suiButton_LoadSubtitle->Caption() == GetLangText(143)) {
    OpenDialog1->Title = GetLangText(331);
    OpenDialog1->Filter = GetLangText(332) + QStringLiteral(" (*.srt, *.SRT)|*.srt;*.SRT");
    if (!OpenDialog1->Execute()) return;
    const QString path = OpenDialog1->FileName;
    // A file the multiplexer could not read is refused here, not after the encode.
    const TSubRipText text = TSubRipFile::Read(path, RegionCharset(suiComboBox_Language->currentIndex()));
    // Checked before anything is assigned, so a refused file leaves the pending one, the captions
    // and the preview as they were.
    if (text.Fault != TSubRipFault::None) {
      ShowMessageBox(TMsgDlgType::mtError, TSubRipFile::FaultText(text));
      return;
    }
    PendingSubtitleFile = path;
    OpenDialog1->FileName.clear();
    SetAttached(true);
    RichEdit_Text->setPlainText(text.Lines.join(QLatin1Char('\n')));
  } else {
    // Only the pending path is emptied; the clip keeps its file until OK writes the empty path
    // over it.
    PendingSubtitleFile.clear();
    SetAttached(false);
    RichEdit_Text->clear();
  }
  DrawSubtitlePreview();
}

// Paints at the real frame size of the target, so the point size is seen in proportion to the
// frame, and hands the finished bitmap to Image. The first cue is read from the file again on each
// call.
void TKvr_Video_DVD_Subtitle_Property_Form::DrawSubtitlePreview() {
  if (!SubtitleClip) return;
  const int width = PreviewFrameWidth[SubtitleTarget];
  const int height = PreviewFrameHeight[SubtitleTarget];
  QImage bitmap(width, height, QImage::Format_RGB32);
  // A new QImage has undefined content, and a clip without a snapshot leaves this black as the
  // ground.
  bitmap.fill(Qt::black);
  QPainter painter(&bitmap);
  if (!SubtitleClip->Snapshot.isNull())
    painter.drawImage(QRect(0, 0, width, height), SubtitleClip->Snapshot);
  if (!PendingSubtitleFile.isEmpty()) {
    const QString text = GetSubtitleCueText(PendingSubtitleFile, 0);
    QFont font(suiFontComboBox->currentFont().family());
    // QFont accepts only point sizes above zero, while the size box may give none.
    font.setPointSize(qMax(1, suiFontSizeComboBox->FontSize()));
    painter.setFont(font);
    const QFontMetrics metrics = painter.fontMetrics();
    // In a 720 wide frame a text of 300 starts at (720 - 300) / 2 = 210. One of 800 starts at -40
    // and is cut equally on both sides, as nothing wraps it.
    const int x = (width - metrics.horizontalAdvance(text)) / 2;
    // This is the top of the line: with a frame height of 576 and a font height of 37 it is 576 -
    // 37 - 30 = 509. drawText wants the baseline, hence the ascent added below.
    const int y = height - metrics.height() - TextBottomMargin;
    painter.setPen(Qt::white);
    painter.drawText(x, y + metrics.ascent(), text);
  }
  // The painter must let go of the bitmap before it is converted.
  painter.end();
  Image->SetPicture(QPixmap::fromImage(bitmap));
}

// Answers the first text line of cue n, counted from 0, by counting time lines; the numbers
// written in the file are ignored. An unreadable file, or n beyond the last cue, gives
// NoSubtitleCueText, and a negative n counts as 0.
QString TKvr_Video_DVD_Subtitle_Property_Form::GetSubtitleCueText(const QString& path, int n) {
  QString result = NoSubtitleCueText;
  const TSubRipText text = TSubRipFile::Read(path, RegionCharset(g_i_LanguageIndex));
  if (!text.Read) return result;
  if (n < 0) n = 0;
  int seen = 0;
  // The first line is never a cue's time line.
  for (int i = 1; i < text.Lines.size(); ++i) {
    if (!text.Lines[i].contains(QStringLiteral("-->"))) continue;
    if (seen++ == n) {
      // A time line at the very end has no text: nothing to show for it.
      if (i + 1 < text.Lines.size()) result = text.Lines[i + 1];
      break;
    }
  }
  return result;
}

void TKvr_Video_DVD_Subtitle_Property_Form::suiFontComboBoxChange() {
  const QString name = suiFontComboBox->currentFont().family();
  {
    // Keeps the size box from starting a draw of its own; the one at the end covers both changes.
    const QSignalBlocker quiet(suiFontSizeComboBox);
    suiFontSizeComboBox->SetFontName(name);
  }
  QFont textFont = RichEdit_Text->font();
  textFont.setFamily(name);
  RichEdit_Text->setFont(textFont);
  DrawSubtitlePreview();
}

// The size is not stored anywhere: drawing and OK read it from the box.
void TKvr_Video_DVD_Subtitle_Property_Form::suiFontSizeComboBoxChange() { DrawSubtitlePreview(); }

void TKvr_Video_DVD_Subtitle_Property_Form::suiImageButton2Click() {
  if (SubtitleClip) {
    SubtitleClip->SubtitleFontName = suiFontComboBox->currentFont().family();
    // A size box without a usable number leaves the clip's old size in place.
    if (suiFontSizeComboBox->FontSize() > 0) SubtitleClip->SubtitleFontSize = suiFontSizeComboBox->FontSize();
    SubtitleClip->SubtitleFile = PendingSubtitleFile;
    const int language = suiComboBox_Language->currentIndex();
    if (language >= 0) {
      // Shared beyond this clip: LoadClipSubtitle preselects it, and GetSubtitleCueText reads
      // files with its code page.
      g_i_LanguageIndex = language;
      SubtitleClip->SubtitleLanguage = language;
    }
  }
  SetModalResult(mrCancel);
}

// Serves Cancel and the close button. Nothing needs undoing, because the edits never left the
// form.
void TKvr_Video_DVD_Subtitle_Property_Form::suiImageButton1Click() { SetModalResult(mrCancel); }

void TKvr_Video_DVD_Subtitle_Property_Form::suiRadioGroup_ViewClick() {}
