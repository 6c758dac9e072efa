/*
 * Collects the files for a disc burn in a modal window and passes them to the burning window once
 * they pass a check. Four path lists hold the real state; the grid, the row counts and the fill
 * bar are rebuilt from them by RefreshBurnFileGrid, so a change to a list needs that call before
 * the window shows it. SetTargetType comes first, because it blanks the grid and sets the target
 * that decides which disc capacity, add button and final check apply. Files then arrive from a
 * dialog, a folder or the Add methods, and leave through the right-click menu. Next checks the
 * lists, copies them over and opens the burning window.
 */
#include "production/Kvr_VideoDVDSetupDiscBurnerForm.h"

#include <QCollator>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "frame/Burnpubfunction.h"
#include "frame/LanguageLoader.h"
#include "frame/fsChooseFolder.h"
#include "platform/encoder/EncoderLibrary.h"
#include "platform/forms/Controls.h"
#include "platform/forms/IniFile.h"
#include "platform/skin/SkinControls.h"
#include "platform/skin/SkinPictures.h"
#include "platform/win/AppPaths.h"
#include "platform/win/MessageBox.h"
#include "production/BurnStage.h"
#include "production/TKvr_VideoDVDDiscBurningProcessForm.h"

TKvr_Video_DVD_Setup_Disc_Burner_Form* Kvr_Video_DVD_Setup_Disc_Burner_Form = nullptr;

namespace {

// Names both the language file section and the language hook, so the window's texts and its own
// hook are found under the same key.
const QString Section = QStringLiteral("TKvr_Video_DVD_Setup_Disc_Burner_Form");

constexpr int WideNameColumn = 406;
// The 18 pixels less than the wide column make room for the vertical scroll bar, since the grid's
// own width is fixed and its horizontal scroll bar is switched off.
constexpr int NarrowNameColumn = 388;
constexpr int DefaultRows = 19;  // the title row and 18 file rows
constexpr int FormWidth = 640;
constexpr int FormHeight = 480;

// These are the fallbacks for the column titles; the language hook uses one wherever the language
// file has no text for that column.
const QString ColumnTitles[3] = {QStringLiteral("File Name"), QStringLiteral("Type"), QStringLiteral("Size (MB)")};

// Frame width and the two standards' frame heights, by TDiscTarget.
constexpr int TargetWidth[4] = {720, 720, 480, 352};
// For each target the two heights differ, so CheckVCDFiles can tell the standard from the height
// alone and use the frame rate only to confirm it.
constexpr int TargetNtscHeight[4] = {480, 480, 480, 240};
constexpr int TargetPalHeight[4] = {576, 576, 576, 288};

// The number a size cell reads; "Unknow" (an unreadable file) counts nothing.
double SizeCellMB(const QString& text) {
  // The cell text is read by the user's locale first and by the plain point format second. Where
  // the decimal sign is a comma, "12,5" gives 12.5 on the first try. Text that fails both ways
  // counts as 0, so it cannot spoil the sum.
  bool ok = false;
  double value = QLocale().toDouble(text, &ok);
  if (!ok) value = text.toDouble(&ok);
  return ok ? value : 0;
}

// The comparison is case-sensitive, so two paths that differ only in case stay two entries. A path
// already in the list is skipped silently and keeps its old position.
void AppendUnique(QStringList& list, const QString& path) {
  if (!list.contains(path, Qt::CaseSensitive)) list << path;
}

// The files of the folder with the extension, sorted by name as the original file systems list
// them: Linux lists a folder in no order, and the IFO and BUP lists are compared pair by pair.
QStringList FilesWithExtension(const QString& folder, const QString& extension) {
  QStringList found;
  GetFilesByExtension(folder, extension, found);
  QStringList files;
  // A folder whose name happens to end in the extension is dropped here, so the lists hold only
  // regular files.
  for (const QString& path : found)
    if (QFileInfo(path).isFile()) files << path;
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  // Digit runs compare as numbers, which puts VTS_2_0 before VTS_10_0; plain text order would
  // reverse them.
  collator.setNumericMode(true);
  std::sort(files.begin(), files.end(), [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
  return files;
}

QPixmap DrawBadge(const QString& text, const QColor& colour, const QSize& size) {
  QPixmap picture(size);
  // A new pixmap has undefined content, so it is cleared before anything is painted; the corners
  // outside the rounded shape then stay see-through.
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colour.darker(130), 1));
  p.setBrush(colour);
  // The half-pixel offset centres the one-pixel outline on whole pixels, which keeps the straight
  // edges sharp under antialiasing.
  p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 5, 5);
  QFont f = p.font();
  f.setBold(true);
  f.setPixelSize(12);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(picture.rect(), Qt::AlignCenter, text);
  return picture;
}

// The scale beside the fill bar: a mark every 10 %, labelled every 25 %.
QPixmap DrawScale(const QSize& size) {
  QPixmap picture(size);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  QFont f = p.font();
  f.setPixelSize(9);
  p.setFont(f);
  p.setPen(QColor(0x4a, 0x5d, 0x75));
  // Seven pixels stay free at both ends because a label reaches six pixels above and below its
  // mark; without them the 0 % and 100 % labels would be cut off.
  const int top = 7, bottom = size.height() - 7;
  for (int percent = 0; percent <= 100; percent += 10) {
    // Pixel rows grow downwards, so the percentage is subtracted from the bottom. With a height of
    // 114, top is 7 and bottom 107, and 50 % lands on row 57.
    const int y = bottom - (bottom - top) * percent / 100;
    // The longer mark and its label fall on 0, 50 and 100.
    p.drawLine(0, y, percent % 50 == 0 ? 7 : 4, y);
    if (percent % 50 == 0) p.drawText(QRect(9, y - 6, size.width() - 9, 12), Qt::AlignLeft | Qt::AlignVCenter,
                                      QString::number(percent) + QLatin1Char('%'));
  }
  return picture;
}

}  // namespace

// ---- The window ------------------------------------------------------------------------------------

TKvr_Video_DVD_Setup_Disc_Burner_Form::TKvr_Video_DVD_Setup_Disc_Burner_Form(QWidget* owner) : TForm(owner) {
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setWindowTitle(QStringLiteral("Setup Disc Burner"));
  setFixedSize(FormWidth, FormHeight);

  suiSkinForm1 = Make<TsuiSkinForm>(QStringLiteral("suiSkinForm1"), this);
  suiSkinForm1->SetCaption(QStringLiteral("Setup Disc Burner"));
  // The controls below are children of the skin form, not of the window itself, so their
  // coordinates count from the skin form's corner.
  QWidget* frame = suiSkinForm1;

  Label_Files = Make<TLabel>(QStringLiteral("Label_Files"), frame);
  Label_Files->setGeometry(16, 40, 466, 18);
  Label_Files->SetCaption(QStringLiteral("Files to burn (right-click a file to remove it):"));

  suiStringGrid_BurnFileInfo = Make<TsuiStringGrid>(QStringLiteral("suiStringGrid_BurnFileInfo"), frame);
  TsuiStringGrid* grid = suiStringGrid_BurnFileInfo;
  // The height holds the title row plus 18 file rows, and the extra 2 in both directions is for
  // the one-pixel frame on each side.
  grid->setGeometry(16, 62, WideNameColumn + 60 + 60 + 2, DefaultRows * GridRowHeight + 2);
  grid->setColumnCount(3);
  grid->setHorizontalHeaderLabels({ColumnTitles[0], ColumnTitles[1], ColumnTitles[2]});
  grid->verticalHeader()->setVisible(false);
  grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid->verticalHeader()->setDefaultSectionSize(GridRowHeight);
  grid->verticalHeader()->setMinimumSectionSize(GridRowHeight);
  grid->horizontalHeader()->setFixedHeight(GridRowHeight);
  grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid->horizontalHeader()->setHighlightSections(false);
  // The size column is 60 wide: titles get a slightly smaller font and little padding.
  QFont titleFont = grid->horizontalHeader()->font();
  // A font set in pixels reports a point size of -1, so the lower limit of 6 guards against an
  // invalid size as well as an unreadably small one.
  titleFont.setPointSizeF(std::max(6.0, titleFont.pointSizeF() - 1));
  grid->horizontalHeader()->setFont(titleFont);
  grid->horizontalHeader()->setStyleSheet(QStringLiteral("QHeaderView::section { padding: 1px; }"));
  grid->horizontalHeader()->setStretchLastSection(false);
  grid->setColumnWidth(0, WideNameColumn);
  grid->setColumnWidth(1, 60);
  grid->setColumnWidth(2, 60);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  grid->setWordWrap(false);
  grid->setTextElideMode(Qt::ElideMiddle);
  grid->setFrameShape(QFrame::Box);
  // Mouse presses reach the viewport and the header, not the grid, so both are watched.
  // eventFilter reads the grid member, which is why it is assigned before the filters go in.
  grid->viewport()->installEventFilter(this);
  grid->horizontalHeader()->installEventFilter(this);

  suiProgressBar1 = Make<TsuiProgressBar>(QStringLiteral("suiProgressBar1"), frame);
  suiProgressBar1->setOrientation(Qt::Vertical);
  suiProgressBar1->setRange(0, 100);
  suiProgressBar1->setTextVisible(false);
  suiProgressBar1->setGeometry(566, 62, 22, DefaultRows * GridRowHeight + 2);

  Image_Vol = Make<TImage>(QStringLiteral("Image_Vol"), frame);
  Image_Vol->setGeometry(592, 62, 40, DefaultRows * GridRowHeight + 2);
  Image_SVCD = Make<TImage>(QStringLiteral("Image_SVCD"), frame);
  // Both badges take the same place, with their right edge on the grid's: 16 + 406 + 120 + 2 - 52
  // = 492, and 492 + 52 = 544. SetTargetType shows at most one of them.
  Image_SVCD->setGeometry(16 + WideNameColumn + 120 + 2 - 52, 40, 52, 18);
  Image_VCD = Make<TImage>(QStringLiteral("Image_VCD"), frame);
  Image_VCD->setGeometry(16 + WideNameColumn + 120 + 2 - 52, 40, 52, 18);

  Label_Used = Make<TLabel>(QStringLiteral("Label_Used"), frame);
  Label_Used->setGeometry(544, 40, 92, 18);
  Label_Used->setAlignment(Qt::AlignCenter);
  Label_Used->SetCaption(QStringLiteral("Disc usage"));

  const int buttonTop = FormHeight - 46;
  suiImageButton_AddFile = PlaceImageButton(Make<TsuiImageButton>(QStringLiteral("suiImageButton_AddFile"), frame),
                                            QRect(16, buttonTop, 96, 30), QStringLiteral("SelectButton.png"), 4,
                                            QStringLiteral("Add file"));
  suiImageButton_AddFile->SetCaption(QStringLiteral("Add File"));
  // Shares its rectangle with the Add File button. SetTargetType shows one and hides the other, so
  // a new target must do the same or the two will overlap.
  suiImageButton2 = PlaceImageButton(Make<TsuiImageButton>(QStringLiteral("suiImageButton2"), frame),
                                     QRect(16, buttonTop, 96, 30), QStringLiteral("SelectButton.png"), 4,
                                     QStringLiteral("Add directory"));
  suiImageButton2->SetCaption(QStringLiteral("Add Directory"));
  suiImageButton3 = PlaceImageButton(Make<TsuiImageButton>(QStringLiteral("suiImageButton3"), frame),
                                     QRect(FormWidth - 16 - 96 - 10 - 96, buttonTop, 96, 30),
                                     QStringLiteral("SelectButton.png"), 4, QStringLiteral("Next step"));
  suiImageButton3->SetCaption(QStringLiteral("Next"));
  suiImageButton4 = PlaceImageButton(Make<TsuiImageButton>(QStringLiteral("suiImageButton4"), frame),
                                     QRect(FormWidth - 16 - 96, buttonTop, 96, 30), QStringLiteral("SelectButton.png"), 4,
                                     QStringLiteral("Close"));
  suiImageButton4->SetCaption(QStringLiteral("Close"));

  OpenDialog = Make<TOpenDialog>(QStringLiteral("OpenDialog"));
  OpenDialog->Title = GetLangText(358);
  OpenDialog->Options |= TOpenDialog::ofAllowMultiSelect;
  fsChooseFolde = Make<TfsChooseFolder>(QStringLiteral("fsChooseFolde"), this);
  fsChooseFolde->SetTitle(GetLangText(359));

  suiPopupMenu1 = Make<TsuiPopupMenu>(QStringLiteral("suiPopupMenu1"), this);
  Delete1 = Make<TMenuItem>(QStringLiteral("Delete1"), QStringLiteral("Delete"), suiPopupMenu1);
  DeleteAll1 = Make<TMenuItem>(QStringLiteral("DeleteAll1"), QStringLiteral("Delete All"), suiPopupMenu1);
  suiPopupMenu1->addAction(Delete1);
  suiPopupMenu1->addAction(DeleteAll1);

  connect(suiImageButton_AddFile, &QAbstractButton::clicked, this, [this] { suiImageButton_AddFileClick(); });
  connect(suiImageButton2, &QAbstractButton::clicked, this, [this] { suiImageButton2Click(); });
  connect(suiImageButton3, &QAbstractButton::clicked, this, [this] { suiImageButton3Click(); });
  connect(suiImageButton4, &QAbstractButton::clicked, this, [this] { suiImageButton4Click(); });
  SetDefaultButton(suiImageButton3);
  SetCancelButton(suiImageButton4);
  connect(Delete1, &QAction::triggered, this, [this] { Delete1Click(); });
  connect(DeleteAll1, &QAction::triggered, this, [this] { DeleteAll1Click(); });

  // Image buttons, column titles and menu items are not handled by the common loader.
  SetLanguagePassHook(Section, [](TForm* form) {
    // The hook captures nothing and takes the window from its argument, so it holds no pointer
    // that could outlive a window. A form of another class is ignored.
    auto* w = qobject_cast<TKvr_Video_DVD_Setup_Disc_Burner_Form*>(form);
    if (!w) return;
    const TIniFile file(LanguageFilePath());
    auto text = [&](const QString& key, const QString& fallback) {
      // An absent key and an empty value are treated alike: both give the fallback, so a column
      // title is never left blank by the language file.
      const QString value = file.ReadString(Section, key, QString());
      return value.isEmpty() ? fallback : value;
    };
    ApplyLanguageToSkinForm(Section, w->suiSkinForm1);
    w->OpenDialog->Title = GetLangText(358);
    w->fsChooseFolde->SetTitle(GetLangText(359));
    ApplyLanguageToImageButtons(Section, {w->suiImageButton_AddFile, w->suiImageButton2, w->suiImageButton3,
                                          w->suiImageButton4});
    ApplyLanguageToMenuItems(Section, {w->Delete1, w->DeleteAll1});
    QStringList titles;
    for (int c = 0; c < 3; ++c)
      titles << text(QStringLiteral("suiStringGrid_BurnFileInfo.Title") + QString::number(c), ColumnTitles[c]);
    w->suiStringGrid_BurnFileInfo->setHorizontalHeaderLabels(titles);
  });

  // From here the grid and the pictures already exist and have their sizes. PaintPictures depends
  // on that, because it draws each picture at the size of its control.
  ClearGrid();
  SetGridRowCount(DefaultRows);
  PaintPictures();
  Image_Vol->hide();
  Image_VCD->hide();
  Image_SVCD->hide();
  ApplyLanguageToForm(this, Section);
}

void TKvr_Video_DVD_Setup_Disc_Burner_Form::PaintPictures() {
  Image_Vol->SetPicture(DrawScale(Image_Vol->size()));
  Image_SVCD->SetPicture(DrawBadge(QStringLiteral("SVCD"), QColor(0x2f, 0x6f, 0xb5), Image_SVCD->size()));
  Image_VCD->SetPicture(DrawBadge(QStringLiteral("VCD"), QColor(0x3c, 0x8d, 0x5a), Image_VCD->size()));
}

// ---- The grid ------------------------------------------------------------------------------------

QString TKvr_Video_DVD_Setup_Disc_Burner_Form::GridCell(int col, int row) const {
  // Row numbers in this class count the title as row 0 and the first file as row 1, while the
  // table widget keeps its title apart and counts files from 0. Hence the row - 1 in each access
  // to a table cell.
  if (row == 0) {
    const QTableWidgetItem* title = suiStringGrid_BurnFileInfo->horizontalHeaderItem(col);
    return title ? title->text() : QString();
  }
  return suiStringGrid_BurnFileInfo->Cell(col, row - 1);
}

// Counts the title row too, so it matches what SetGridRowCount was given: 19 rows here are 18 in
// the table widget.
int TKvr_Video_DVD_Setup_Disc_Burner_Form::GridRowCount() const { return suiStringGrid_BurnFileInfo->rowCount() + 1; }

int TKvr_Video_DVD_Setup_Disc_Burner_Form::GridColumnWidth(int col) const {
  return suiStringGrid_BurnFileInfo->columnWidth(col);
}

void TKvr_Video_DVD_Setup_Disc_Burner_Form::SetGridRowCount(int rows) {
  suiStringGrid_BurnFileInfo->setRowCount(std::max(0, rows - 1));
}

void TKvr_Video_DVD_Setup_Disc_Burner_Form::ClearGrid() {
  TsuiStringGrid* grid = suiStringGrid_BurnFileInfo;
  grid->clearSelection();
  // Setting a null item deletes the old one but keeps the row, so the grid stays the same height
  // with blank rows. The remembered row is dropped as well, since it no longer points at a file.
  for (int r = 0; r < grid->rowCount(); ++r)
    for (int c = 0; c < 3; ++c) grid->setItem(r, c, nullptr);
  SelectedRow = -1;
}

void TKvr_Video_DVD_Setup_Disc_Burner_Form::SetGridRow(int row, const QString& path, const QString& type) {
  TsuiStringGrid* grid = suiStringGrid_BurnFileInfo;
  // The cell text is set first because ClearGrid removed the items, and the tooltip and alignment
  // calls need an item to work on. The row must already exist, so SetGridRowCount has to run
  // before this method.
  grid->SetCell(0, row - 1, path);
  grid->item(row - 1, 0)->setToolTip(path);
  grid->SetCell(1, row - 1, type);
  grid->SetCell(2, row - 1, GetFileSizeText(path));
  grid->item(row - 1, 1)->setTextAlignment(Qt::AlignCenter);
  grid->item(row - 1, 2)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // The total adds up the numbers as displayed, not the exact file sizes. It only grows here;
  // RefreshBurnFileGrid sets it to zero before filling the rows.
  BurnFilesMB += SizeCellMB(grid->Cell(2, row - 1));
}

void TKvr_Video_DVD_Setup_Disc_Burner_Form::RefreshBurnFileGrid() {
  TsuiStringGrid* grid = suiStringGrid_BurnFileInfo;
  // The sum, the column width and the cells are reset first, so repeated calls give the same
  // result and no row of a longer earlier list survives.
  BurnFilesMB = 0;
  grid->setColumnWidth(0, WideNameColumn);
  ClearGrid();
  // Delete1Click uses these counts to turn a grid row back into a list index, so they must be
  // taken from the same lists that fill the rows below.
  IFOCount = static_cast<int>(IFOFiles.size());
  VOBCount = static_cast<int>(VOBFiles.size());
  BUPCount = static_cast<int>(BUPFiles.size());
  MPGCount = static_cast<int>(MPGFiles.size());
  BurnFileRows = IFOCount + VOBCount + BUPCount + MPGCount;
  // The grid shows 18 file rows; from the 19th on a scroll bar takes room from the name column.
  int rows = BurnFileRows + 1;
  // With 18 files rows is 19 and the column stays wide; with 19 files it is 20 and the column
  // narrows. Shorter lists are padded with blank rows up to the default.
  if (rows > DefaultRows) grid->setColumnWidth(0, NarrowNameColumn);
  else rows = DefaultRows;
  SetGridRowCount(rows);

  // The block order IFO, VOB, BUP, MPG is a contract with Delete1Click, which subtracts the sizes
  // of the blocks above. Changing it here means changing the index arithmetic there.
  int row = 1;
  for (const QString& path : IFOFiles) SetGridRow(row++, path, QStringLiteral("IFO"));
  for (const QString& path : VOBFiles) SetGridRow(row++, path, QStringLiteral("VOB"));
  for (const QString& path : BUPFiles) SetGridRow(row++, path, QStringLiteral("BUP"));
  // A window holds either DVD files or MPEG files; MPEG files follow any DVD rows so none is hidden.
  for (const QString& path : MPGFiles) SetGridRow(row++, path, QStringLiteral("MPG"));

  const double capacity = TargetType <= 1 ? DefaultDiscSizes[dsDvdCapacity] : DefaultDiscSizes[dsCdCapacity];
  // The cast cuts off the fraction, so 99.6 % still counts as 99 and the message appears only once
  // the files reach the full capacity. It informs without removing files, and it returns on each
  // refresh while the list stays that large.
  int fill = static_cast<int>(BurnFilesMB * 100 / capacity);
  if (fill > 99) {
    ShowMessageBox(TMsgDlgType::mtInformation, GetLangText(102), TMsgDlgButtons::mbOK);
    fill = 100;
  }
  suiProgressBar1->SetPosition(fill);
}

int TKvr_Video_DVD_Setup_Disc_Burner_Form::GridRowAt(int y) const {
  if (y < 0) return -1;
  // y is measured from the inside of the grid's frame, with the title row at the top; eventFilter
  // converts the mouse position to this before calling.
  const int headerHeight = suiStringGrid_BurnFileInfo->horizontalHeader()->height();
  if (y < headerHeight) return 0;
  // Rows under the title are counted with the scroll position, so a scrolled grid deletes the row
  // the user pointed at.
  const int firstVisible = suiStringGrid_BurnFileInfo->verticalScrollBar()->value();
  // The scroll value is taken as the number of rows scrolled away, so the grid must scroll by
  // rows, not by pixels. With 5 rows scrolled off, a click on the third visible row gives 1 + 5 +
  // 2 = 8.
  return 1 + firstVisible + (y - headerHeight) / GridRowHeight;
}

// ---- Preparing, showing, closing -----------------------------------------------------------------

void TKvr_Video_DVD_Setup_Disc_Burner_Form::SetTargetType(int target) {
  // Only the target and the display change here; the path lists are not touched. Files added
  // before this call are therefore not visible until the next RefreshBurnFileGrid.
  TargetType = target;
  ClearGrid();
  SetGridRowCount(DefaultRows);
  suiStringGrid_BurnFileInfo->setColumnWidth(0, WideNameColumn);
  Image_Vol->hide();
  Image_VCD->hide();
  Image_SVCD->hide();
  suiProgressBar1->SetPosition(0);
  switch (target) {
    case dtDvd:
      OpenDialog->Filter = QStringLiteral(
          "DVD Files (*.ifo, *.vob, *.bup)|*.ifo;*.vob;*.bup|IFO File (*.ifo, *.IFO)|*.ifo|VOB File (*.vob, "
          "*.VOB)|*.vob|BUP File (*.bup, *.BUP)|*.bup");
      // A DVD is added as a whole folder, so only the directory button is offered; the two MPEG
      // targets below take single files instead.
      suiImageButton2->show();
      suiImageButton_AddFile->hide();
      break;
    case dtSvcd:
      OpenDialog->Filter = QStringLiteral("SVCD Files (*.mpg, *.mpeg)|*.mpg;*.mpeg");
      Image_Vol->show();
      Image_SVCD->show();
      suiImageButton_AddFile->show();
      suiImageButton2->hide();
      break;
    case dtVcd:
      OpenDialog->Filter = QStringLiteral("VCD Files (*.mpg, *.mpeg)|*.mpg;*.mpeg");
      Image_Vol->show();
      Image_VCD->show();
      suiImageButton_AddFile->show();
      suiImageButton2->hide();
      break;
    default:
      break;
  }
  // The index counts from 1, and the filter list has just been replaced, so an earlier choice
  // could point past its end or at another kind of file.
  OpenDialog->FilterIndex = 1;
}

void TKvr_Video_DVD_Setup_Disc_Burner_Form::FormShow() { ApplyLanguageToForm(this, Section); }

void TKvr_Video_DVD_Setup_Disc_Burner_Form::FormClose(TCloseAction&) {
  // Emptying the lists at closing makes the next opening start without the files of this run.
  IFOFiles.clear();
  VOBFiles.clear();
  BUPFiles.clear();
  MPGFiles.clear();
}

void TKvr_Video_DVD_Setup_Disc_Burner_Form::suiImageButton4Click() { SetModalResult(mrOk); }

// ---- Adding files --------------------------------------------------------------------------------

void TKvr_Video_DVD_Setup_Disc_Burner_Form::AddIFOFile(const QString& path) { AppendUnique(IFOFiles, path); }
void TKvr_Video_DVD_Setup_Disc_Burner_Form::AddVOBFile(const QString& path) { AppendUnique(VOBFiles, path); }
void TKvr_Video_DVD_Setup_Disc_Burner_Form::AddBUPFile(const QString& path) { AppendUnique(BUPFiles, path); }
void TKvr_Video_DVD_Setup_Disc_Burner_Form::AddMPGFile(const QString& path) { AppendUnique(MPGFiles, path); }

void TKvr_Video_DVD_Setup_Disc_Burner_Form::AddDVDFolder(const QString& folder) {
  // The three DVD lists are replaced, not extended, so choosing a second folder discards the
  // first. Sorting each list the same way is what lines up the IFO and BUP files for
  // CheckDVDFiles.
  IFOFiles = FilesWithExtension(folder, QStringLiteral("IFO"));
  VOBFiles = FilesWithExtension(folder, QStringLiteral("VOB"));
  BUPFiles = FilesWithExtension(folder, QStringLiteral("BUP"));
  RefreshBurnFileGrid();
}

void TKvr_Video_DVD_Setup_Disc_Burner_Form::suiImageButton_AddFileClick() {
  if (TargetType <= dtDvd) {
    ShowMessageBox(TMsgDlgType::mtInformation, GetLangText(100), TMsgDlgButtons::mbOK);
    return;
  }
  // The name from the previous use is cleared so that the dialog does not offer it again.
  // Cancelling leaves the lists and the grid as they are.
  OpenDialog->FileName.clear();
  if (!OpenDialog->Execute()) return;
  const int index = OpenDialog->FilterIndex;
  for (const QString& file : OpenDialog->Files) {
    if (index == 2) AddIFOFile(file);
    else if (index == 3) AddVOBFile(file);
    else if (index == 4) AddBUPFile(file);
    else {
      // The MPEG filters have a single entry, so the suffix decides the list. It is raised to
      // upper case first, so "clip.mpg" and "CLIP.MPG" are treated alike; a file with any other
      // suffix is left out without a message.
      const QString suffix = QFileInfo(file).suffix().toUpper();
      if (suffix == QLatin1String("IFO")) AddIFOFile(file);
      else if (suffix == QLatin1String("VOB")) AddVOBFile(file);
      else if (suffix == QLatin1String("BUP")) AddBUPFile(file);
      else if (suffix == QLatin1String("MPG") || suffix == QLatin1String("MPEG")) AddMPGFile(file);
    }
  }
  RefreshBurnFileGrid();
}

void TKvr_Video_DVD_Setup_Disc_Burner_Form::suiImageButton2Click() {
  if (TargetType == dtSvcd || TargetType == dtVcd) {
    ShowMessageBox(TMsgDlgType::mtInformation, GetLangText(101), TMsgDlgButtons::mbOK);
    return;
  }
  if (!fsChooseFolde->Execute()) return;
  const QString folder = fsChooseFolde->FolderName();
  if (folder.isEmpty()) return;
  // The chosen folder is tried first, then its subfolders, where the first match wins. If none
  // matches, the chosen folder itself is loaded, and CheckDVDFiles can still refuse its content at
  // Next.
  if (IsVideoTsFolder(folder)) {
    AddDVDFolder(folder);
    return;
  }
  QStringList subFolders;
  GetSubFolders(IncludeTrailingPathDelimiter(folder), subFolders);
  for (const QString& name : subFolders)
    if (IsVideoTsFolder(name)) {
      AddDVDFolder(IncludeTrailingPathDelimiter(folder) + name);
      return;
    }
  AddDVDFolder(folder);
}

// ---- Removing files ------------------------------------------------------------------------------

void TKvr_Video_DVD_Setup_Disc_Burner_Form::suiStringGrid_BurnFileInfoMouseDown(Qt::MouseButton button, int x, int y) {
  if (button != Qt::RightButton) return;
  const int row = GridRowAt(y);
  // Blank padding rows lie beyond BurnFileRows and get no menu. The title row does get one: Delete
  // ignores row 0, but Delete All works from there.
  if (row < 0 || row > BurnFileRows) return;
  // The row is stored because the menu commands run later and receive no position of their own.
  SelectedRow = row;
  TsuiStringGrid* grid = suiStringGrid_BurnFileInfo;
  if (row == 0) grid->clearSelection();
  else grid->selectRow(row - 1);
  suiPopupMenu1->Popup(grid->mapToGlobal(QPoint(x, y)).x(), grid->mapToGlobal(QPoint(x, y)).y());
}

void TKvr_Video_DVD_Setup_Disc_Burner_Form::Delete1Click() {
  const int row = SelectedRow;
  if (row < 1) return;
  // The type cell selects the list, so its text must match what RefreshBurnFileGrid writes and
  // must not be translated.
  const QString type = GridCell(1, row);
  // The list index is the row minus the blocks above it and the title. With 2 IFO and 3 VOB files,
  // BUP files start at row 6, so row 7 gives 7 - 2 - 3 - 1 = 1, the second BUP file.
  if (type == QLatin1String("IFO")) DeleteArrayItem(row - 1, IFOFiles);
  else if (type == QLatin1String("VOB")) DeleteArrayItem(row - IFOCount - 1, VOBFiles);
  else if (type == QLatin1String("BUP")) DeleteArrayItem(row - IFOCount - VOBCount - 1, BUPFiles);
  else if (type == QLatin1String("MPG")) DeleteArrayItem(row - IFOCount - VOBCount - BUPCount - 1, MPGFiles);
  else return;
  // The refresh renews the counts and resets SelectedRow to -1, so a second Delete needs a new
  // right-click.
  RefreshBurnFileGrid();
}

void TKvr_Video_DVD_Setup_Disc_Burner_Form::DeleteAll1Click() {
  IFOFiles.clear();
  VOBFiles.clear();
  BUPFiles.clear();
  MPGFiles.clear();
  RefreshBurnFileGrid();
}

bool TKvr_Video_DVD_Setup_Disc_Burner_Form::eventFilter(QObject* watched, QEvent* event) {
  TsuiStringGrid* grid = suiStringGrid_BurnFileInfo;
  if (event->type() == QEvent::MouseButtonPress &&
      (watched == grid->viewport() || watched == grid->horizontalHeader())) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    // The position is relative to the watched child, so it is mapped to the grid and the frame is
    // taken off. Header and viewport clicks then share one scale, as GridRowAt expects.
    const QPoint at = static_cast<QWidget*>(watched)->mapTo(grid, mouse->position().toPoint()) -
                      QPoint(grid->frameWidth(), grid->frameWidth());
    suiStringGrid_BurnFileInfoMouseDown(mouse->button(), at.x(), at.y());
    // A right press ends here and the grid does not handle it too; other buttons go on to the
    // normal selection.
    if (mouse->button() == Qt::RightButton) return true;
  }
  return TForm::eventFilter(watched, event);
}

// ---- Next ----------------------------------------------------------------------------------------

void TKvr_Video_DVD_Setup_Disc_Burner_Form::suiImageButton3Click() {
  const bool checked = TargetType > dtDvd ? CheckVCDFiles() : CheckDVDFiles();
  if (!checked) return;
  TKvr_Video_DVD_Disc_Burning_Process_Form* burning = Kvr_Video_DVD_Disc_Burning_Process_Form;
  if (!burning) return;
  // The lists are handed over before PrepareBurn, so the burning window already has its files when
  // it prepares. Nothing here closes this window, so it is still open with its lists when the burn
  // dialog returns.
  burning->IFOFiles = IFOFiles;
  burning->VOBFiles = VOBFiles;
  burning->BUPFiles = BUPFiles;
  burning->MPGFiles = MPGFiles;
  if (burning->PrepareBurn(TargetType)) burning->ShowModal();
  // One box: the writer's own refusal says why already.
  else if (!burning->Stage->RefusalShown) ShowMessageBox(TMsgDlgType::mtInformation, GetLangText(103), TMsgDlgButtons::mbOK);
}

bool TKvr_Video_DVD_Setup_Disc_Burner_Form::CheckDVDFiles() {
  auto refuse = [](int text) {
    ShowMessageBox(TMsgDlgType::mtWarning, GetLangText(text), TMsgDlgButtons::mbOK);
    return false;
  };
  // VOB files are not checked here. The tests run from general to specific, so the user gets one
  // message about the first thing that does not match.
  if (IFOFiles.isEmpty() || BUPFiles.isEmpty()) return refuse(104);
  if (IFOFiles.size() != BUPFiles.size()) return refuse(105);
  for (int i = 0; i < IFOFiles.size(); ++i) {
    // Dropping four characters removes the dot and the extension, so "/d/VTS_01_0.IFO" and
    // "/d/VTS_01_0.BUP" both become "/d/VTS_01_0". The whole path is compared, so a pair must
    // share its folder and its spelling, including case.
    if (IFOFiles[i].chopped(4) != BUPFiles[i].chopped(4)) return refuse(107);
    // The sizes are compared as display text, so a difference too small to show in that text goes
    // unnoticed.
    if (GetFileSizeText(IFOFiles[i]) != GetFileSizeText(BUPFiles[i])) return refuse(106);
  }
  return true;
}

bool TKvr_Video_DVD_Setup_Disc_Burner_Form::CheckVCDFiles() {
  if (MPGFiles.isEmpty()) {
    ShowMessageBox(TMsgDlgType::mtWarning, GetLangText(108), TMsgDlgButtons::mbOK);
    return false;
  }
  // The target indexes the size tables, so it is held within their four entries.
  const int target = std::clamp(TargetType, 0, 3);
  enum { None, Ntsc, Pal } standard = None;
  for (const QString& file : MPGFiles) {
    MediaFileInfo info;
    // The encoded path is kept in a named variable so that the pointer handed to the library stays
    // valid during the call.
    const QByteArray path = QFile::encodeName(file);
    // The result code is tested before the width, so the fields count only after a successful
    // read. A file without a picture width is refused like an unreadable one.
    bool fits = Get_InputMediaFileInfo(path.constData(), &info) == 0 && info.Width > 0;
    if (fits && info.Width != TargetWidth[target]) fits = false;
    auto fileStandard = None;
    if (fits && info.Height == TargetNtscHeight[target]) {
      // The band accepts both 29.97 and 30 frames per second but refuses 23.976, even when the
      // picture size is right.
      fits = info.FrameRate > 29.1f && info.FrameRate < 30.1f;
      fileStandard = Ntsc;
    } else if (fits && info.Height == TargetPalHeight[target]) {
      fits = info.FrameRate > 24.5f && info.FrameRate < 25.5f;
      fileStandard = Pal;
    } else {
      // A height of neither standard is no disc picture either.
      fits = false;
    }
    // The first file sets the standard for the rest. For a VideoCD, 352x240 at 29.97 followed by
    // 352x288 at 25 refuses the second file, although it would pass alone.
    if (fits && standard != None && fileStandard != standard) fits = false;
    if (!fits) {
      // The box names the file that does not suit.
      ShowMessageBox(TMsgDlgType::mtInformation, GetLangText(109) + QStringLiteral("\n") + file, TMsgDlgButtons::mbOK);
      // Checking stops at the first unsuitable file, so several bad files are reported one at a
      // time, over repeated presses of Next.
      return false;
    }
    standard = fileStandard;
  }
  return true;
}
