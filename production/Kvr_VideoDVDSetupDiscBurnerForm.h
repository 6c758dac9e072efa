#pragma once
// The burn-existing-files setup window: the user collects the IFO, VOB and BUP files of a DVD
// folder, or SVCD / VCD MPEG files, sees them with their sizes against the disc's capacity, and
// Next checks them and hands them to the burning window.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/forms/Form.h"
#include "platform/forms/OpenDialog.h"

class QMouseEvent;
class TImage;
class TMenuItem;
class TLabel;
class TfsChooseFolder;
class TsuiImageButton;
class TsuiPopupMenu;
class TsuiProgressBar;
class TsuiSkinForm;
class TsuiStringGrid;

class TKvr_Video_DVD_Setup_Disc_Burner_Form : public TForm {
  Q_OBJECT

 public:
  explicit TKvr_Video_DVD_Setup_Disc_Burner_Form(QWidget* owner = nullptr);

  QStringList IFOFiles, VOBFiles, BUPFiles, MPGFiles;  // full paths, in the order added
  int IFOCount = 0, VOBCount = 0, BUPCount = 0, MPGCount = 0;
  int BurnFileRows = 0;
  double BurnFilesMB = 0;
  int TargetType = 0;  // TDiscTarget: 1 DVD, 2 SVCD, 3 VCD
  // The row the popup menu acts on (0: the title row).
  int SelectedRow = -1;

  TsuiSkinForm* suiSkinForm1;
  TsuiStringGrid* suiStringGrid_BurnFileInfo;
  TsuiImageButton* suiImageButton_AddFile;
  TsuiImageButton* suiImageButton2;
  TsuiImageButton* suiImageButton3;
  TsuiImageButton* suiImageButton4;
  TsuiProgressBar* suiProgressBar1;
  TLabel* Label_Files;
  TLabel* Label_Used;
  TImage* Image_Vol;
  TImage* Image_VCD;
  TImage* Image_SVCD;
  TOpenDialog* OpenDialog;
  TfsChooseFolder* fsChooseFolde;
  TsuiPopupMenu* suiPopupMenu1;
  TMenuItem* Delete1;
  TMenuItem* DeleteAll1;

  // Prepares the window for a target before it is shown.
  void SetTargetType(int target);

  void suiImageButton_AddFileClick();
  void suiImageButton2Click();
  void suiImageButton3Click();
  void suiImageButton4Click();
  // x, y in the grid's own coordinates (title row included).
  void suiStringGrid_BurnFileInfoMouseDown(Qt::MouseButton button, int x, int y);
  void Delete1Click();
  void DeleteAll1Click();

  void AddDVDFolder(const QString& folder);
  void AddIFOFile(const QString& path);
  void AddVOBFile(const QString& path);
  void AddBUPFile(const QString& path);
  void AddMPGFile(const QString& path);
  void RefreshBurnFileGrid();
  int GridRowAt(int y) const;
  bool CheckDVDFiles();
  bool CheckVCDFiles();

  // The grid as rows from 0 (the title row), like the cells of a grid with one fixed row.
  QString GridCell(int col, int row) const;
  int GridRowCount() const;
  int GridColumnWidth(int col) const;

  static constexpr int GridRowHeight = 18;

 protected:
  void FormShow() override;
  void FormClose(TCloseAction& action) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetGridRowCount(int rows);
  void ClearGrid();
  void SetGridRow(int row, const QString& path, const QString& type);
  void PaintPictures();
};

extern TKvr_Video_DVD_Setup_Disc_Burner_Form* Kvr_Video_DVD_Setup_Disc_Burner_Form;
