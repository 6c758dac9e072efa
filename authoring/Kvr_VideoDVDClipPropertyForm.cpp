/*
 * Runs a dialog that previews a clip in a panel while the user edits a font and text or picks a
 * chapter start, depending on the mode. PreviewClip builds a graph in the shared GRAPH pointer and
 * leaves it paused; releasing the track bar turns its position into a time inside the clip's
 * trimmed range, seeks there and keeps the time in PickedTime. Position messages move the bar the
 * other way. GRAPH can be replaced by other windows, so FPreviewGraph remembers which graph this
 * one made.
 */
#include "authoring/Kvr_VideoDVDClipPropertyForm.h"

#include <QEvent>
#include <QFileInfo>
#include <QMouseEvent>
#include <QSignalBlocker>

#include "authoring/Kvr_GraphGroupClass.h"
#include "authoring/Kvr_LoadFileThread.h"
#include "authoring/Kvr_MovieImage.h"
#include "frame/Burnpubfunction.h"
#include "frame/LanguageLoader.h"
#include "platform/forms/Controls.h"
#include "platform/skin/SkinControls.h"
#include "platform/win/FloatControl.h"


TKvr_Video_DVD_Clip_Property_Form* Kvr_Video_DVD_Clip_Property_Form = nullptr;

namespace {

const QString Section = QStringLiteral("TKvr_Video_DVD_Clip_Property_Form");
constexpr int TextModeLeft = 40;
constexpr int ChapterModeLeft = 127;

// Media times count units of 100 ns, so 0.1 s is 1000000; the cast drops a fraction of a unit.
std::int64_t ToUnits(double seconds) { return static_cast<std::int64_t>(UNITS * seconds); }

}  // namespace

// Turns a bar position of 0 to 100 into a time and returns the position that fits the time after
// clamping. For a 200 s clip trimmed to 20..150, position 90 means 180 s, is held to 150 and
// returns 75; position 5 means 10 s, is raised to 20 and returns 10.
int PickTrackTime(int position, double clipDuration, double startPoint, double endPoint, float& picked) {
  double t = position * clipDuration * 0.01;
  if (t < startPoint) t = startPoint;
  else if (t > endPoint) t = endPoint;
  // Applied last, so it overrules an end point at the very end: position 100 of an untrimmed 200 s
  // clip gives 198 s and returns 99.
  if (t > 0.99 * clipDuration) t = 0.99 * clipDuration;
  picked = static_cast<float>(t);
  return clipDuration > 0 ? static_cast<int>(t * 100 / clipDuration) : 0;
}

TKvr_Video_DVD_Clip_Property_Form::TKvr_Video_DVD_Clip_Property_Form(QWidget* owner) : TForm(owner) {
  MaskFPUExceptions();
  const TPropertyFrame parts = BuildPropertyFrame(this, QStringLiteral("Clip Property"));
  suiSkinForm1 = parts.Frame;
  QWidget* frame = suiSkinForm1;
  auto label = [this, frame](const QString& name, const QRect& at, const QString& text) {
    return MakeLabel(this, name, frame, at, text);
  };

  Panel_Preview = Make<TPanel>(QStringLiteral("Panel_Preview"), frame);
  Panel_Preview->setGeometry(TextModeLeft, 64, 201, 153);
  Panel_Preview->setAutoFillBackground(true);
  Panel_Preview->setStyleSheet(QStringLiteral("TPanel { background: black; }"));
  suiTrackBar = Make<TsuiTrackBar>(QStringLiteral("suiTrackBar"), frame);
  suiTrackBar->setGeometry(TextModeLeft, 230, 200, 24);
  suiTrackBar->setRange(0, 100);
  suiTrackBar->setPageStep(10);
  suiTrackBar->installEventFilter(this);
  Label2 = label(QStringLiteral("Label2"), QRect(ChapterModeLeft, 42, 210, 18), QStringLiteral("Redefine chapter start :"));

  Bevel1 = Make<QFrame>(QStringLiteral("Bevel1"), frame);
  Bevel1->setGeometry(252, 46, 2, 222);
  Bevel1->setFrameShape(QFrame::VLine);
  Bevel1->setFrameShadow(QFrame::Sunken);

  Label1 = label(QStringLiteral("Label1"), QRect(266, 50, 120, 18), QStringLiteral("Font :"));
  suiFontComboBox = Make<TsuiFontComboBox>(QStringLiteral("suiFontComboBox"), frame);
  suiFontComboBox->setGeometry(266, 70, 182, 24);
  suiFontComboBox->setFontFilters(QFontComboBox::ScalableFonts);
  Label5 = label(QStringLiteral("Label5"), QRect(266, 104, 80, 18), QStringLiteral("Size :"));
  suiFontSizeComboBox = Make<TsuiFontSizeComboBox>(QStringLiteral("suiFontSizeComboBox"), frame);
  suiFontSizeComboBox->setGeometry(266, 124, 76, 24);
  Label6 = label(QStringLiteral("Label6"), QRect(352, 104, 96, 18), QStringLiteral("Color :"));
  suiColorBox = Make<TsuiColorBox>(QStringLiteral("suiColorBox"), frame);
  suiColorBox->setGeometry(352, 124, 96, 24);
  Label9 = label(QStringLiteral("Label9"), QRect(266, 160, 120, 18), QStringLiteral("Input Text :"));
  suiEdit_Sample = Make<TsuiEdit>(QStringLiteral("suiEdit_Sample"), frame);
  suiEdit_Sample->setGeometry(266, 180, 182, 24);

  suiImageButton2 = parts.OkButton;
  suiImageButton1 = parts.CancelButton;
  suiImageButton_Close = parts.CloseButton;
  connect(suiImageButton2, &QAbstractButton::clicked, this, [this] { SetModalResult(mrOk); });
  connect(suiImageButton1, &QAbstractButton::clicked, this, [this] { SetModalResult(mrCancel); });
  connect(suiImageButton_Close, &QAbstractButton::clicked, this, [this] { SetModalResult(mrCancel); });
  connect(suiFontComboBox, &QFontComboBox::currentFontChanged, this, [this](const QFont& font) {
    const QSignalBlocker quiet(suiFontSizeComboBox);
    suiFontSizeComboBox->SetFontName(font.family());
  });

  SetMessageHandler(WM_GRAPH_POSITION, [this](TMessage& m) { GraphPosition(m); });
  SetMessageHandler(WM_CLIP_NO_PICTURE, [](TMessage&) {});

  // Shows, hides and moves controls made above, so it can only run once they all exist.
  SetTextMode(true);
  // The hook captures no window and works on the form it is handed, so it does not depend on this
  // one staying alive.
  SetLanguagePassHook(Section, [](TForm* form) {
    ApplyLanguageToPropertyFrame(form, Section);
    if (auto* w = qobject_cast<TKvr_Video_DVD_Clip_Property_Form*>(form)) ApplyLanguageToColorBox(w->suiColorBox);
  });
  ApplyLanguageToForm(this, Section);
}

// Only a graph of this window's own preview is freed: GRAPH may belong to another window by now.
TKvr_Video_DVD_Clip_Property_Form::~TKvr_Video_DVD_Clip_Property_Form() {
  if (GRAPH && GRAPH == FPreviewGraph) StopPreview();
}

void TKvr_Video_DVD_Clip_Property_Form::FormShow() { ApplyLanguageToForm(this, Section); }

bool TKvr_Video_DVD_Clip_Property_Form::eventFilter(QObject* watched, QEvent* event) {
  if (watched == suiTrackBar && event->type() == QEvent::MouseButtonRelease)
    suiTrackBarMouseUp(static_cast<QMouseEvent*>(event));
  return TForm::eventFilter(watched, event);
}

void TKvr_Video_DVD_Clip_Property_Form::SetTextMode(bool mode) {
  Label2->setVisible(!mode);
  for (QWidget* w : std::initializer_list<QWidget*>{suiFontComboBox, Label1, suiFontSizeComboBox, Label5, suiColorBox,
                                                    Label6, Label9, suiEdit_Sample, Bevel1})
    w->setVisible(mode);
  const int left = mode ? TextModeLeft : ChapterModeLeft;
  Panel_Preview->move(left, Panel_Preview->y());
  suiTrackBar->move(left, suiTrackBar->y());
}

void TKvr_Video_DVD_Clip_Property_Form::SetFontAndText(const TFont& font, const QString& text) {
  ShowFontInBoxes(suiFontComboBox, suiFontSizeComboBox, font);
  suiColorBox->SetSelected(font.Color);
  suiEdit_Sample->SetText(text);
}

void TKvr_Video_DVD_Clip_Property_Form::GetFontAndText(TFont& font, QString& text) const {
  // Only family, colour and size are written: style and character set keep the caller's values,
  // and so does the size when the list is empty.
  font.Font.setFamily(suiFontComboBox->currentFont().family());
  font.Color = suiColorBox->Selected();
  if (suiFontSizeComboBox->FontSize() > 0) font.Font.setPointSize(suiFontSizeComboBox->FontSize());
  text = suiEdit_Sample->Text();
}

namespace {

void FreeGraph() {
  // Frees whatever graph GRAPH holds, also one made by another window. The pointer is cleared at
  // the end because its users test it for null.
  if (!GRAPH) return;
  GRAPH->Stop();
  GRAPH->ReleaseGraph();
  delete GRAPH;
  GRAPH = nullptr;
}

}  // namespace

bool TKvr_Video_DVD_Clip_Property_Form::PreviewClip(int index) {
  Playing = true;
  CurrentClip = index >= 0 && index < static_cast<int>(MyMovieImage.size()) ? MyMovieImage[index] : nullptr;
  if (!CurrentClip || !QFileInfo(CurrentClip->FilePath).isFile()) return false;
  suiTrackBar->SetPosition(0);
  FreeGraph();
  // Draws at once, since the steps below keep the message loop from painting the window until they
  // are done.
  repaint();
  ClipDuration = CurrentClip->MediaDuration;
  GRAPH = new GraphGroup;
  FPreviewGraph = GRAPH;
  GRAPH->UseSampleGrabber = true;
  bool ok = SUCCEEDED(GRAPH->CreateGraph()) && SUCCEEDED(GRAPH->RenderMediaFile(CurrentClip->FilePathBuffer));
  if (ok && CurrentClip->CanSeek) ok = SUCCEEDED(GRAPH->SeekTo(ToUnits(CurrentClip->StartPoint)));
  // Running and then pausing leaves a picture standing in the panel. The chain stops at the first
  // failure, and the branch below then frees the half-built graph.
  ok = ok && SUCCEEDED(GRAPH->SetVideoWindow(Panel_Preview, 0, 0, Panel_Preview->width(), Panel_Preview->height())) &&
       SUCCEEDED(GRAPH->Run()) && SUCCEEDED(GRAPH->StartPositionThread()) &&
       SUCCEEDED(GRAPH->SetNotifyWindow(Handle(), WM_GRAPH_NOTIFY, 0)) && SUCCEEDED(GRAPH->Pause());
  if (!ok) {
    StopPreview();
    return false;
  }
  return true;
}

bool TKvr_Video_DVD_Clip_Property_Form::StopPreview() {
  FreeGraph();
  // An old address must not stay here: a later graph of another window could be placed at the same
  // address, and the destructor would take it for its own.
  FPreviewGraph = nullptr;
  Playing = false;
  return true;
}

void TKvr_Video_DVD_Clip_Property_Form::suiTrackBarMouseUp(QMouseEvent*) {
  if (!GRAPH || !CurrentClip || !CurrentClip->CanSeek) return;
  // A failed run or pause leaves the graph stopped: bring it back to a picture first.
  if (GRAPH->State == 2) {
    if (FAILED(GRAPH->SeekTo(ToUnits(0.1))) || FAILED(GRAPH->Run()) || FAILED(GRAPH->Pause())) return;
  }
  GRAPH->Pause();
  float picked = 0;
  const int position =
      PickTrackTime(suiTrackBar->Position(), ClipDuration, CurrentClip->StartPoint, CurrentClip->EndPoint, picked);
  // Moves the bar to where clamping put the time, so it does not stay at a point outside the
  // trimmed range.
  suiTrackBar->SetPosition(position);
  PickedTime = picked;
  // Run, seek and pause leave the picture at the picked time standing in the panel.
  GRAPH->Run();
  GRAPH->SeekTo(ToUnits(picked));
  GRAPH->Pause();
}

void TKvr_Video_DVD_Clip_Property_Form::GraphPosition(TMessage& message) {
  // Messages can still be waiting in the queue when the preview has ended, so the graph is checked
  // before its Percent is read.
  if (!Playing || !GRAPH || message.WParam != 0) return;
  const int percent = GRAPH->Percent;
  if (suiTrackBar->Position() != percent) suiTrackBar->SetPosition(percent);
}
