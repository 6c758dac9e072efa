#pragma once
// The DVD menu designer: the title menu (background, title text, one button per clip) and the
// chapter pages laid out on a 468 x 352 canvas, rendered at Next into stills, subpicture masks and
// subpicture control files in the work folder "RES".
//
// Two modes, chosen by PrepareMenuForm: disc-builder mode (the project's clips; Next opens the disc
// builder) and menu-creator mode (VOB files added here; Next opens the convert window).

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <functional>
#include <vector>

#include "platform/forms/Form.h"
#include "platform/forms/OpenDialog.h"

class QAbstractButton;
class QEvent;
class QMouseEvent;
class TImage;
class TKvr_Image;
class TKvr_LoadFile;
class TKvr_MovieImage;
class TLabel;
class TMenuCaption;
class TMenuItem;
class TPanel;
class TPopupMenu;
class TTimer;
class TsuiButton;
class TsuiComboBox;
class TsuiImageButton;
class TsuiImagePanel;
class TsuiProgressBar;
class TsuiSkinForm;
class TsuiTrackBar;

class TKvr_Video_DVD_Setup_DVD_Menu_Form : public TForm {
  Q_OBJECT

 public:
  // One preset background of "Background.ini".
  struct BackgroundProperty {
    std::vector<QPoint> Points;  // title button i: X its left, Y its top, canvas pixels
    int PointCount = 0;
    QString Name;  // the picture is "Background/" + Name + ".jpg" in the program folder
  };

  static constexpr int CanvasWidth = 468;
  static constexpr int CanvasHeight = 352;
  // dvdauthor takes at most this many buttons in one menu.
  static constexpr int MaxMenuButtons = 36;

  explicit TKvr_Video_DVD_Setup_DVD_Menu_Form(QWidget* owner = nullptr);
  ~TKvr_Video_DVD_Setup_DVD_Menu_Form() override;

  // ---- Components ----
  TsuiSkinForm* suiSkinForm1 = nullptr;
  TsuiImagePanel* suiImagePanel_Preview = nullptr;
  TImage* Image = nullptr;
  TMenuCaption* Label_Title = nullptr;
  TsuiImagePanel* suiImagePanel_Background = nullptr;
  TsuiTrackBar* suiTrackBar_Image = nullptr;
  TLabel* Label1 = nullptr;
  TsuiComboBox* suiComboBox_Language = nullptr;
  TLabel* Label_BackGround = nullptr;
  TLabel* Label_BackMusic = nullptr;
  TsuiProgressBar* suiProgressBar = nullptr;
  TsuiImageButton* suiImageButton_Next = nullptr;
  TsuiImageButton* suiImageButton_Back = nullptr;
  TsuiImageButton* suiImageButton_AddVOB = nullptr;
  TsuiImageButton* suiImageButton_DeleteVOB = nullptr;
  TsuiImageButton* suiImageButton_Preview = nullptr;
  TsuiImageButton* suiImageButton_Stop = nullptr;
  TsuiImageButton* suiImageButton_LoadImage = nullptr;
  TsuiImageButton* suiImageButton_PreviousChapter = nullptr;
  TsuiImageButton* suiImageButton_NextChapter = nullptr;
  TsuiImageButton* suiImageButton1 = nullptr;
  TsuiButton* btn1 = nullptr;
  TsuiImageButton* suiImageButton_Exit = nullptr;
  TPanel* Panel_Progress = nullptr;
  TLabel* Label13 = nullptr;
  TsuiProgressBar* suiProgressBar1 = nullptr;
  TOpenDialog* OpenDialog;
  TPopupMenu* PopupMenu = nullptr;
  TMenuItem* CreateChpaterbyManual1 = nullptr;
  TMenuItem* N1 = nullptr;
  TMenuItem* DeleteChapter1 = nullptr;
  TTimer* Timer = nullptr;

  // ---- Fields ----
  QPoint DragStart;  // screen pixels
  QPoint DragPoint;  // screen pixels
  bool TitleDragging = false;
  std::vector<TMenuCaption*> ClipLabels;  // caption of each clip button, indexed like MyMovieImage
  std::vector<BackgroundProperty> Backgrounds;
  std::vector<TImage*> BackgroundThumbs;
  int BackgroundIndex = 0;   // preset on the title page; -1 a user picture
  int BackgroundCount = 0;   // presets announced; -1 when "Background.ini" could not be read
  bool SuppressNextPress = false;
  QString BackgroundFile;    // title background file; empty when a user picture failed
  TKvr_LoadFile* Loader = nullptr;
  QImage TitleBackground;    // the title page's background at its own size
  bool IsShowing = false;
  int ShownPage = -1;        // -1 the title page, else a chapter page
  TKvr_Image* DraggedThumbnail = nullptr;
  bool MoveMode = false;
  int SnapshotTotal = 0, SnapshotDone = 0;
  int PopupChapter = 0;
  bool HasChapterMenus = false;
  QRect NavButtonRect;       // canvas pixels, right and bottom exclusive
  int NavStripHeight = 0;
  int SelectedClip = -1;     // index in MyMovieImage, -1 none
  double ChapterInterval = 0;  // seconds between automatic chapters

  // ---- The window ----
  bool PrepareMenuForm(bool builderMode);
  void SelectClip(TKvr_MovieImage* clip);
  void UpdateDiscFillBar(bool quiet);
  void GoToDiscBuilder();
  void GoToConvert();
  void GoBack();
  void PreviewPositionChanged(TMessage& message);
  void ClipLoadFailed(TMessage& message);
  void ClipLoaded(TMessage& message);
  void AddLoadedClip();
  void ClipButtonDblClick(TKvr_MovieImage* clip);

  void Label_TitleDblClick();
  void suiComboBox_LanguageChange();
  void suiImageButton_AddVOBClick();
  void suiImageButton_DeleteVOBClick();
  void suiImageButton_LoadImageClick();
  void suiImageButton_PreviewClick();
  void suiImageButton_StopClick();
  void suiImagePanel_PreviewMouseUp();

  // ---- Chapter pages ----
  void TimerTimer();
  void PlanChapters();
  void BuildChapterPage(int page, int count);
  void MakeChapterSnapshots(int page);
  int GrabChapterPicture(const QString& path, const QString& seconds, const QString& size, const QString& jpg);
  void DrawChapterThumbnail(int page, int chapter);
  void ClearChapterPage(int page);
  void ShowMenuPage(int page);
  void suiImageButton_NextChapterClick();
  void suiImageButton_PreviousChapterClick();
  void ChapterThumbnailDblClick(TKvr_Image* thumbnail);
  void CreateChpaterbyManual1Click();
  void btn1Click();
  void DeleteChapter1Click();

  // ---- Presets and layout ----
  int LoadBackgroundCatalogue();
  void PositionBackgroundThumbnails();
  void suiTrackBar_ImageChange();
  void BackgroundThumbnailClick(TImage* thumbnail);
  void ApplyBackground(int index);
  void LayoutClipButtons(int count, const std::vector<QPoint>& points);
  void LayoutClipButtonsInRow();
  // All clips in rows that fit the canvas, smaller when needed: for more clips than a preset
  // places with room to spare.
  void LayoutClipButtonsInGrid(int count);
  void PlaceClipCaption(int index);
  // Every clip caption in a box of its own under its button, clear of the other buttons and
  // captions, the title and the navigation button, inside the canvas.
  void FitClipCaptions();
  void Label_TitleMouseDown(QMouseEvent* event);
  void Label_TitleMouseMove(QMouseEvent* event);
  void Label_TitleMouseUp(QMouseEvent* event);
  void ClipButtonMouseDown(TKvr_MovieImage* clip, QMouseEvent* event);
  void ClipButtonMouseMove(TKvr_MovieImage* clip, QMouseEvent* event);
  void ClipButtonMouseUp(TKvr_MovieImage* clip, QMouseEvent* event);
  void ChapterThumbnailMouseDown(TKvr_Image* thumbnail, QMouseEvent* event);
  void ChapterThumbnailMouseMove(TKvr_Image* thumbnail, QMouseEvent* event);
  void ChapterThumbnailMouseUp(TKvr_Image* thumbnail, QMouseEvent* event);
  void ClampToCanvas();
  void ClampChapterThumbnailToCanvas();

  // ---- Rendering ----
  // Each answers false when "RES" can neither be found nor made; a file that cannot be written
  // raises std::runtime_error.
  bool RenderTitleBackground();
  bool RenderTitleMenuMasks();
  bool RenderChapterBackgrounds();
  bool RenderChapterMenuMasks();

 protected:
  void FormShow() override;
  void FormClose(TCloseAction& action) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void WireClipButton(TKvr_MovieImage* clip);
  TMenuCaption* MakeClipLabel(const QString& caption);
  // The title's box for its text and font: wrapped when wider than the canvas, kept inside it.
  void FitTitle();
  // What clip captions and added buttons keep clear of: the title and the navigation button.
  std::vector<QRect> FixedMenuAreas() const;
  // A place for a button of that size clear of `taken` (buttons with room for their captions),
  // tried first on the given rows; false when there is none.
  bool FindFreePlace(const QSize& size, const std::vector<QRect>& taken, const std::vector<int>& rows,
                     QPoint& place) const;
  QRect ButtonFootprint(const QRect& button) const;
  void LayoutAllClipButtons();
  void StopPreview();
  void DrawPageBackground(const QImage& background);
  void ShowProgressPanel();
  void HideProgressPanel();
  void MakeChapter(int page, int k, double seconds);
  void ClampControl(QWidget* control);
  void ResizeByEdge(QWidget* control, QMouseEvent* event);
  void SetEdgeCursor(QWidget* control, QMouseEvent* event);
  int ChapterIndexOnShownPage(const TKvr_Image* thumbnail) const;
  QString PageBackgroundPreset() const;
  int PlannedChapterCount(const TKvr_MovieImage* clip) const;
  void StartChapterPage(int page);
  void CountChapterPicture();
  void GrabChapterPicturesFromGraph(int page, const std::vector<int>& chapters);
  void StartPreview(TKvr_MovieImage* clip);
  // The paused frame of GRAPH, saved through "Snapshot/t-1.bmp"; empty when that fails.
  QImage GrabPreviewFrame();
  void TerminateAuthoringThread();
  // The four renderers in their order; false (after an error box) when a file could not be written.
  bool RenderMenus(bool withChapters);
  void RenderMenuMasks(const std::vector<QRect>& buttons, const QString& prefix, const QString& xmlPrefix,
                       bool navSelectColour);

  // Next and Back act by task; PrepareMenuForm sets them.
  std::function<void()> FNextClick, FBackClick;
  int FBackResult = mrNone;
  QSize FNavShapeSize;  // "BMP/BackPng.bmp"; empty when it does not read
  QString FLoadingFile;  // the VOB file the loader reads
};

extern TKvr_Video_DVD_Setup_DVD_Menu_Form* Kvr_Video_DVD_Setup_DVD_Menu_Form;
