/*
 * Edits one clip's chapter times as a sorted table of whole seconds, which the list box mirrors
 * row for row. LoadClipChapters fills the table from the shared chapter pages; Insert, Modify and
 * Delete then change it, and SortAndShow sorts it and rebuilds the list after an accepted change.
 * A list row is used directly as a table index, so the table has to be sorted before the list is
 * filled. MyDVDChapter is only read here, so closing the window without OK changes no chapter
 * page.
 */
#include "authoring/Kvr_VideoDVDSetupChapterForm.h"

#include <algorithm>

#include "authoring/Kvr_MovieImage.h"
#include "authoring/Kvr_PropertyFormParts.h"
#include "frame/Burnpubfunction.h"
#include "frame/LanguageLoader.h"
#include "platform/forms/Controls.h"
#include "platform/skin/SkinControls.h"
#include "platform/win/MessageBox.h"

TKvr_Video_DVD_Setup_Chapter_Form* Kvr_Video_DVD_Setup_Chapter_Form = nullptr;

namespace {

const QString Section = QStringLiteral("TKvr_Video_DVD_Setup_Chapter_Form");
constexpr int RowHeight = 16;

void Inform(int text) { ShowMessageBox(TMsgDlgType::mtInformation, GetLangText(text)); }

}  // namespace

TKvr_Video_DVD_Setup_Chapter_Form::TKvr_Video_DVD_Setup_Chapter_Form(QWidget* owner) : TForm(owner) {
  const TPropertyFrame parts = BuildPropertyFrame(this, QStringLiteral("Chapter Setup"));
  suiSkinForm1 = parts.Frame;
  QWidget* frame = suiSkinForm1;
  auto label = [this, frame](const QString& name, const QRect& at, const QString& text) {
    return MakeLabel(this, name, frame, at, text);
  };

  Label1 = label(QStringLiteral("Label1"), QRect(20, 42, 200, 18), QStringLiteral("Current Chapter List :"));
  suiListBox_Time = Make<TsuiListBox>(QStringLiteral("suiListBox_Time"), frame);
  suiListBox_Time->setGeometry(20, 64, 190, 210);
  suiListBox_Time->setUniformItemSizes(true);
  suiListBox_Time->addItems({QStringLiteral("00:00:00"), QStringLiteral("00:10:00")});

  Label2 = label(QStringLiteral("Label2"), QRect(232, 42, 216, 18), QStringLiteral("Input Split Chapter Time :"));
  auto spin = [this, frame](const QString& name, int left, int max) {
    TsuiSpinEdit* s = Make<TsuiSpinEdit>(name, frame);
    s->setGeometry(left, 88, 60, 24);
    s->setRange(0, max);
    s->setAlignment(Qt::AlignRight);
    return s;
  };
  Label3 = label(QStringLiteral("Label3"), QRect(232, 66, 60, 18), QStringLiteral("Hour :"));
  suiSpinEdit_Hour = spin(QStringLiteral("suiSpinEdit_Hour"), 232, 23);
  Label5 = label(QStringLiteral("Label5"), QRect(304, 66, 60, 18), QStringLiteral("Min. :"));
  suiSpinEdit_Min = spin(QStringLiteral("suiSpinEdit_Min"), 304, 59);
  Label4 = label(QStringLiteral("Label4"), QRect(376, 66, 60, 18), QStringLiteral("Sec. :"));
  suiSpinEdit_Sec = spin(QStringLiteral("suiSpinEdit_Sec"), 376, 59);

  auto button = [this, frame](const QString& name, int top, const QString& caption) {
    TsuiButton* b = Make<TsuiButton>(name, frame);
    b->setGeometry(232, top, 204, 28);
    b->SetCaption(caption);
    return b;
  };
  suiButton_Insert = button(QStringLiteral("suiButton_Insert"), 136, QStringLiteral("Insert"));
  suiButton_Modify = button(QStringLiteral("suiButton_Modify"), 174, QStringLiteral("Modify"));
  suiButton_Delete = button(QStringLiteral("suiButton_Delete"), 212, QStringLiteral("Delete"));

  suiImageButton2 = parts.OkButton;
  suiImageButton1 = parts.CancelButton;
  suiImageButton_Close = parts.CloseButton;

  connect(suiListBox_Time, &QListWidget::itemClicked, this, [this] { suiListBox_TimeClick(); });
  // Both signals are needed: a click on the row that is already current changes no row, and a move
  // by keyboard or by setCurrentRow is no click.
  connect(suiListBox_Time, &QListWidget::currentRowChanged, this, [this] { suiListBox_TimeClick(); });
  connect(suiButton_Insert, &QAbstractButton::clicked, this, [this] { suiButton_InsertClick(); });
  connect(suiButton_Modify, &QAbstractButton::clicked, this, [this] { suiButton_ModifyClick(); });
  connect(suiButton_Delete, &QAbstractButton::clicked, this, [this] { suiButton_DeleteClick(); });
  connect(suiImageButton2, &QAbstractButton::clicked, this, [this] { SetModalResult(mrOk); });
  connect(suiImageButton1, &QAbstractButton::clicked, this, [this] { SetModalResult(mrNo); });
  connect(suiImageButton_Close, &QAbstractButton::clicked, this, [this] { SetModalResult(mrCancel); });

  // The two sample rows go. The row change this may signal finds ChapterCount at 0, so
  // suiListBox_TimeClick leaves the spin boxes alone.
  suiListBox_Time->clear();
  SetLanguagePassHook(Section, [](TForm* form) { ApplyLanguageToPropertyFrame(form, Section); });
  ApplyLanguageToForm(this, Section);
}

void TKvr_Video_DVD_Setup_Chapter_Form::FormShow() { ApplyLanguageToForm(this, Section); }

void TKvr_Video_DVD_Setup_Chapter_Form::LoadClipChapters(int index) {
  ChapterClipIndex = index;
  suiListBox_Time->clear();
  std::fill(ChapterSeconds.begin(), ChapterSeconds.end(), 0);
  ChapterCount = 0;
  // A clip without a chapter page edits an empty table.
  if (index >= 0 && index < static_cast<int>(MyDVDChapter.size())) {
    const std::vector<double>& times = MyDVDChapter[index].Times;
    // Times past the twelfth are not taken over. The rest lose their fractions in the loop below:
    // 600.9 becomes 600.
    ChapterCount = std::min<int>(static_cast<int>(times.size()), MaxChapters);
    for (int i = 0; i < ChapterCount; ++i) ChapterSeconds[i] = static_cast<int>(times[i]);
  }
  QuickSortInts(ChapterSeconds, 0, ChapterCount - 1);
  for (int i = 0; i < ChapterCount; ++i) {
    suiListBox_Time->addItem(FormatDuration(ChapterSeconds[i]));
    suiListBox_Time->item(i)->setSizeHint(QSize(0, RowHeight));
  }
  // Selecting a row runs suiListBox_TimeClick, which writes the first chapter's time into the spin
  // boxes. ResetSpinEdits has to come after it so that editing starts at 00:00:00.
  if (ChapterCount > 0) suiListBox_Time->setCurrentRow(0);
  ResetSpinEdits();
}

void TKvr_Video_DVD_Setup_Chapter_Form::ResetSpinEdits() {
  suiSpinEdit_Hour->setValue(0);
  suiSpinEdit_Min->setValue(0);
  suiSpinEdit_Sec->setValue(0);
}

void TKvr_Video_DVD_Setup_Chapter_Form::suiListBox_TimeClick() {
  const int row = suiListBox_Time->currentRow();
  if (row < 0 || row >= ChapterCount) return;
  const int seconds = ChapterSeconds[row];
  // 3725 seconds give 1 hour, 2 minutes and 5 seconds. The hour wraps at 24 to stay inside the
  // spin box's range of 0 to 23.
  suiSpinEdit_Hour->setValue(seconds / 3600 % 24);
  suiSpinEdit_Min->setValue(seconds / 60 % 60);
  suiSpinEdit_Sec->setValue(seconds % 60);
}

int TKvr_Video_DVD_Setup_Chapter_Form::EnteredSeconds() const {
  return suiSpinEdit_Hour->value() * 3600 + suiSpinEdit_Min->value() * 60 + suiSpinEdit_Sec->value();
}

// Used by Insert and Modify alike. With a StartPoint of 10.5 the time 10 is refused and 11 is
// taken. The duplicate test covers the row being modified too, so Modify with an unchanged time
// ends in message 96.
bool TKvr_Video_DVD_Setup_Chapter_Form::AcceptTime(int t) {
  const TKvr_MovieImage* clip = ChapterClipIndex >= 0 && ChapterClipIndex < static_cast<int>(MyMovieImage.size())
                                    ? MyMovieImage[ChapterClipIndex]
                                    : nullptr;
  // Whole seconds against the trim points, which carry fractions; both bounds are allowed.
  if (!clip || t > clip->EndPoint || t < clip->StartPoint) {
    Inform(95);
    return false;
  }
  for (int i = 0; i < ChapterCount; ++i)
    if (ChapterSeconds[i] == t) {
      Inform(96);
      return false;
    }
  return true;
}

// The row to select is looked up by its time, because sorting may have moved it; a time that is
// not in the table selects row 0.
void TKvr_Video_DVD_Setup_Chapter_Form::SortAndShow(int selectTime) {
  QuickSortInts(ChapterSeconds, 0, ChapterCount - 1);
  suiListBox_Time->clear();
  int selected = 0;
  for (int i = 0; i < ChapterCount; ++i) {
    suiListBox_Time->addItem(FormatDuration(ChapterSeconds[i]));
    suiListBox_Time->item(i)->setSizeHint(QSize(0, RowHeight));
    if (ChapterSeconds[i] == selectTime) selected = i;
  }
  if (ChapterCount > 0) suiListBox_Time->setCurrentRow(selected);
}

void TKvr_Video_DVD_Setup_Chapter_Form::suiButton_InsertClick() {
  if (ChapterCount >= MaxChapters) {
    Inform(94);
    return;
  }
  const int t = EnteredSeconds();
  if (!AcceptTime(t)) return;
  // Appended behind the used slots, out of order for a moment; SortAndShow moves it to its place.
  ChapterSeconds[ChapterCount] = t;
  ++ChapterCount;
  SortAndShow(t);
}

void TKvr_Video_DVD_Setup_Chapter_Form::suiButton_ModifyClick() {
  const int row = suiListBox_Time->currentRow();
  if (row < 0 || row >= ChapterCount) return;
  // The first chapter's time can't be changed or, in suiButton_DeleteClick, removed.
  if (row == 0) {
    Inform(97);
    return;
  }
  const int t = EnteredSeconds();
  if (!AcceptTime(t)) return;
  ChapterSeconds[row] = t;
  SortAndShow(t);
}

void TKvr_Video_DVD_Setup_Chapter_Form::suiButton_DeleteClick() {
  const int row = suiListBox_Time->currentRow();
  if (row < 0 || row >= ChapterCount) return;
  if (row == 0) {
    Inform(99);
    return;
  }
  // Deletion by sorting: {0, 600, 1200} without row 1 becomes {0, 86401, 1200}, sorts to {0, 1200,
  // 86401}, and then the last used slot is zeroed and dropped from the count. The table itself
  // keeps its size.
  ChapterSeconds[row] = RemovedSlot;
  QuickSortInts(ChapterSeconds, 0, ChapterCount - 1);
  ChapterSeconds[ChapterCount - 1] = 0;
  --ChapterCount;
  SortAndShow(ChapterCount > 0 ? ChapterSeconds[0] : 0);
  if (ChapterCount > 0) suiListBox_Time->setCurrentRow(0);
  // After the selection above, which has just filled the spin boxes from row 0.
  ResetSpinEdits();
}
