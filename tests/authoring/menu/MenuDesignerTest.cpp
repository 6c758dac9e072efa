// The designer window: modes, clip buttons and captions, presets, layout, dragging and resizing.
#include <QCoreApplication>
#include <QDir>
#include <algorithm>
#include <set>

#include "frame/Burnpubfunction.h"
#include "platform/forms/Controls.h"
#include "platform/skin/SkinControls.h"
#include "tests/authoring/menu/MenuTestSupport.h"

namespace {

using Form_t = TKvr_Video_DVD_Setup_DVD_Menu_Form;

// What a menu must never show: a button or caption off the canvas's limits, buttons on top of each
// other, a caption on another caption or on a button.
void ExpectClearLayout(const Form_t& form, const std::string& what) {
  std::vector<QRect> buttons, captions;
  for (TKvr_MovieImage* clip : MyMovieImage) buttons.push_back(clip->geometry());
  for (TMenuCaption* label : form.ClipLabels) captions.push_back(label->geometry());
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    const QRect& b = buttons[i];
    EXPECT_TRUE(b.left() >= 10 && b.top() >= 10 && b.right() < 458 && b.bottom() < 352 - form.NavStripHeight)
        << what << ": button " << i;
    const QRect& c = captions[i];
    // Inside the picture, clear of its edges.
    EXPECT_TRUE(c.left() >= 10 && c.top() >= 10 && c.right() < 458 && c.bottom() < 352 - 5) << what << ": caption " << i;
    EXPECT_GE(c.top(), b.bottom()) << what << ": caption " << i << " under its button";
    for (std::size_t j = 0; j < buttons.size(); ++j) {
      if (j == i) continue;
      EXPECT_FALSE(c.intersects(buttons[j])) << what << ": caption " << i << " on button " << j;
      if (j < i) {
        EXPECT_FALSE(b.intersects(buttons[j])) << what << ": button " << i << " on button " << j;
        EXPECT_FALSE(c.intersects(captions[j])) << what << ": caption " << i << " on caption " << j;
      }
    }
  }
}

// Names of 40 characters: with blanks, and one long word.
const QString LongNames[2] = {"Our summer holiday at the seaside, day 3", "our_summer_holiday_at_the_seaside_day_03"};

class MenuDesigner : public MenuFixture {};

TEST_F(MenuDesigner, BuilderModeMakesOneCaptionedButtonPerClipAtThePresetPoints) {
  Open();
  ASSERT_GT(Form->BackgroundCount, 0);
  AddClips(3);
  MyMovieImage[2]->ClipName = "holiday.part.mpeg";
  ASSERT_TRUE(Form->PrepareMenuForm(true));
  EXPECT_FALSE(Form->suiImageButton_AddVOB->isVisibleTo(Form.get()));
  EXPECT_FALSE(Form->suiImageButton_DeleteVOB->isVisibleTo(Form.get()));
  ASSERT_EQ(Form->ClipLabels.size(), 3u);
  EXPECT_EQ(Form->ClipLabels[0]->text(), "clip0");
  EXPECT_EQ(Form->ClipLabels[2]->text(), "holiday.part");
  const auto& points = Form->Backgrounds[0].Points;
  for (int i = 0; i < 3; ++i) {
    TKvr_MovieImage* clip = MyMovieImage[i];
    EXPECT_EQ(clip->parentWidget(), Form->suiImagePanel_Preview);
    EXPECT_TRUE(clip->ShowArrows);
    EXPECT_EQ(clip->pos(), points[i]) << i;
    // The caption sits centred 3 pixels under its button.
    TLabel* label = Form->ClipLabels[i];
    EXPECT_EQ(label->y(), clip->y() + clip->height() + 3);
    EXPECT_EQ(label->x(), clip->x() + (clip->width() - label->width()) / 2);
  }
  EXPECT_EQ(Form->ShownPage, -1);
  EXPECT_EQ(Form->Label_Title->text(), "My Title");
  EXPECT_EQ(Form->BackgroundIndex, 0);

  // Back closes with mrRetry, so the main window shows the clip list again.
  int result = -1;
  QMetaObject::invokeMethod(Form.get(), [&] { Form->suiImageButton_Back->click(); }, Qt::QueuedConnection);
  result = Form->ShowModal();
  EXPECT_EQ(result, mrRetry);
  EXPECT_FALSE(Form->IsShowing);
  EXPECT_TRUE(Boxes->Boxes.empty());
}

TEST_F(MenuDesigner, CreatorModeStartsEmptyAndBackCancels) {
  Open();
  AddClips(2);
  OldMovieImage = MyMovieImage[0];
  Form->suiProgressBar->SetPosition(40);
  ASSERT_TRUE(Form->PrepareMenuForm(false));
  EXPECT_TRUE(MyMovieImage.empty());
  EXPECT_EQ(OldMovieImage, nullptr);
  EXPECT_TRUE(Form->ClipLabels.empty());
  EXPECT_EQ(Form->suiProgressBar->Position(), 0);
  EXPECT_TRUE(Form->suiImageButton_AddVOB->isVisibleTo(Form.get()));
  QMetaObject::invokeMethod(Form.get(), [&] { Form->suiImageButton_Back->click(); }, Qt::QueuedConnection);
  EXPECT_EQ(Form->ShowModal(), mrCancel);
}

TEST_F(MenuDesigner, SelectingAClipMovesTheHighlight) {
  Open();
  AddClips(3);
  Form->PrepareMenuForm(true);
  Form->SelectClip(MyMovieImage[1]);
  EXPECT_EQ(Form->SelectedClip, 1);
  EXPECT_TRUE(MyMovieImage[1]->Highlighted);
  // A click on the button selects it: the release clicks before it reports the release.
  SendMouse(MyMovieImage[2], QEvent::MouseButtonPress, {40, 30}, {500, 500});
  SendMouse(MyMovieImage[2], QEvent::MouseButtonRelease, {40, 30}, {500, 500});
  EXPECT_EQ(Form->SelectedClip, 2);
  EXPECT_FALSE(MyMovieImage[1]->Highlighted);
  EXPECT_EQ(OldMovieImage, MyMovieImage[2]);
  Form->SelectClip(nullptr);
  EXPECT_EQ(Form->SelectedClip, -1);
}

// Loaded VOB files arrive in the last slot; a failed load leaves no slot behind.
TEST_F(MenuDesigner, CreatorModeAddsAndDeletesVobFilesWithTheFillBar) {
  Open();
  Form->PrepareMenuForm(false);
  for (double seconds : {3600.0, 1830.5}) {
    MyMovieImage.push_back(MakeClipRecord(int(MyMovieImage.size()), QString("movie%1.vob").arg(MyMovieImage.size()), seconds));
    Form->AddLoadedClip();
  }
  ASSERT_EQ(MyMovieImage.size(), 2u);
  EXPECT_EQ(Form->ClipLabels[1]->text(), "movie1");
  EXPECT_EQ(Form->SelectedClip, 0);
  // s = 3600, then trunc(5430.5) = 5430; 5430 x 0.48 = 2606.4 MB; 2606.4 / 43 = 60.
  EXPECT_EQ(Form->suiProgressBar->Position(), 60);

  MyMovieImage.push_back(nullptr);
  Form->AddLoadedClip();
  ASSERT_EQ(Boxes->Boxes.size(), 1u);
  EXPECT_EQ(Boxes->Boxes[0].Type, TMsgDlgType::mtWarning);
  EXPECT_EQ(Boxes->Boxes[0].Text, GetLangText(113));
  EXPECT_EQ(MyMovieImage.size(), 2u);
  EXPECT_TRUE(Form->suiImageButton_Next->isEnabled());

  MyMovieImage.push_back(MakeClipRecord(2, "movie2.vob", 10));
  Form->AddLoadedClip();
  // Deleting the middle clip selects the one that took its place; deleting the last the new last.
  Form->SelectClip(MyMovieImage[1]);
  TKvr_MovieImage* third = MyMovieImage[2];
  Form->suiImageButton_DeleteVOBClick();
  ASSERT_EQ(MyMovieImage.size(), 2u);
  EXPECT_EQ(MyMovieImage[1], third);
  EXPECT_EQ(third->ClipIndex, 1);
  EXPECT_EQ(OldMovieImage, third);
  EXPECT_EQ(Form->ClipLabels[1]->text(), "movie2");
  Form->suiImageButton_DeleteVOBClick();
  EXPECT_EQ(OldMovieImage, MyMovieImage[0]);
  Form->suiImageButton_DeleteVOBClick();
  EXPECT_TRUE(MyMovieImage.empty());
  EXPECT_EQ(Form->SelectedClip, -1);
  EXPECT_EQ(Form->suiProgressBar->Position(), 0);
}

TEST_F(MenuDesigner, FillBarAtTheDiscLimit) {
  Open();
  Form->PrepareMenuForm(false);
  struct Case {
    double seconds;
    bool quiet;
    int position;
    bool message;
  };
  // 9791 s give 4699.68 MB (position 109, shown full); 9792 s 4700.16 MB: over the disc.
  const Case cases[] = {{9791, false, 100, false}, {9792, true, 100, false}, {9792, false, 100, true}, {100, false, 1, false}};
  for (const Case& c : cases) {
    for (TKvr_MovieImage* clip : MyMovieImage) delete clip;
    MyMovieImage = {MakeClipRecord(0, "a.vob", c.seconds)};
    Form->suiProgressBar->SetPosition(0);
    Boxes->Boxes.clear();
    Form->UpdateDiscFillBar(c.quiet);
    EXPECT_EQ(Form->suiProgressBar->Position(), c.position) << c.seconds;
    EXPECT_EQ(Boxes->Boxes.size(), c.message ? 1u : 0u) << c.seconds;
    if (c.message) {
      EXPECT_EQ(Boxes->Boxes[0].Text, GetLangText(102));
    }
  }
}

// The shipped presets: every picture reads, and six buttons with their captions fit each one's
// points inside the limits without touching each other.
TEST_F(MenuDesigner, ShippedPresetsFitTheCanvas) {
  Open();
  ASSERT_GE(Form->BackgroundCount, 4);
  const int captionHeight = 20;
  for (int i = 0; i < Form->BackgroundCount; ++i) {
    const auto& preset = Form->Backgrounds[i];
    EXPECT_FALSE(Form->BackgroundThumbs[i]->Picture().isNull()) << preset.Name.toStdString();
    ASSERT_GE(preset.PointCount, 6) << preset.Name.toStdString();
    std::vector<QRect> areas;
    for (const QPoint& p : preset.Points) {
      const QRect area(p, QSize(97, 74 + 3 + captionHeight));
      EXPECT_GE(area.left(), 10);
      EXPECT_GE(area.top(), 10);
      EXPECT_LE(area.left() + 97, 458);
      EXPECT_LE(p.y() + 74, 352 - Form->NavStripHeight) << preset.Name.toStdString();
      for (const QRect& other : areas) EXPECT_FALSE(area.intersects(other)) << preset.Name.toStdString();
      areas.push_back(area);
    }
  }
}

// ---- Presets ----

class MenuPresets : public MenuFixture {
 protected:
  TestFolder Program;
};

TEST_F(MenuPresets, CatalogueOfSixPresetsScrollsFourAtATime) {
  std::vector<std::pair<QString, std::vector<QPoint>>> presets;
  QStringList names;
  for (int i = 0; i < 6; ++i) {
    names << QString("P%1").arg(i);
    presets.push_back({names.back(), {QPoint(20 + i, 30), QPoint(150, 40 + i), QPoint(300, 200)}});
  }
  WriteCatalogue(Program, Catalogue(presets), names);
  WriteBackPng(Program, 60, 30);
  Open(Program.Path());
  ASSERT_EQ(Form->BackgroundCount, 6);
  ASSERT_EQ(Form->Backgrounds.size(), 6u);
  EXPECT_EQ(Form->Backgrounds[3].Name, "P3");
  EXPECT_EQ(Form->Backgrounds[3].PointCount, 3);
  EXPECT_EQ(Form->Backgrounds[3].Points[0], QPoint(23, 30));
  EXPECT_EQ(Form->Backgrounds[3].Points[1], QPoint(150, 43));
  EXPECT_EQ(Form->suiTrackBar_Image->maximum(), 2);
  EXPECT_EQ(Form->NavStripHeight, 30);
  EXPECT_EQ(Form->BackgroundIndex, 0);
  EXPECT_EQ(Form->BackgroundFile, Program("Background/P0.jpg"));
  EXPECT_FALSE(Form->TitleBackground.isNull());
  Form->suiTrackBar_Image->SetPosition(2);
  const int tops[6] = {510, 510, 30, 150, 270, 390};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Form->BackgroundThumbs[i]->y(), tops[i]) << i;
  EXPECT_TRUE(Boxes->Boxes.empty());
}

TEST_F(MenuPresets, ClickingAPresetAppliesItAndLaysTheButtonsOut) {
  WriteCatalogue(Program, Catalogue({{"A", {QPoint(40, 80)}}, {"B", {QPoint(30, 40), QPoint(145, 40), QPoint(30, 135)}}}),
                 {"A", "B"});
  Open(Program.Path());
  AddClips(5);
  Form->PrepareMenuForm(true);
  Form->BackgroundThumbs[1]->OnClick();
  EXPECT_EQ(Form->BackgroundIndex, 1);
  // Three points for five clips: the other two go where they hide no button and no caption.
  const QPoint expected[3] = {{30, 40}, {145, 40}, {30, 135}};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(MyMovieImage[i]->pos(), expected[i]) << i;
  for (int i = 3; i < 5; ++i) EXPECT_EQ(MyMovieImage[i]->size(), QSize(97, 74)) << i;
  ExpectClearLayout(*Form, "three points, five clips");
  // The preset already applied does nothing, not even the layout.
  MyMovieImage[0]->move(300, 100);
  Form->BackgroundThumbs[1]->OnClick();
  EXPECT_EQ(MyMovieImage[0]->pos(), QPoint(300, 100));
}

TEST_F(MenuPresets, MissingCatalogueLeavesTheDefaultRowWithoutMessage) {
  Open(Program.Path());
  EXPECT_EQ(Form->BackgroundCount, -1);
  EXPECT_TRUE(Form->Backgrounds.empty());
  EXPECT_EQ(Form->NavStripHeight, 10);  // no BackPng.bmp either
  AddClips(11);
  Form->PrepareMenuForm(true);
  EXPECT_EQ(MyMovieImage[0]->pos(), QPoint(20, 216));
  EXPECT_EQ(MyMovieImage[8]->pos(), QPoint(340, 216));
  EXPECT_EQ(MyMovieImage[9]->pos(), QPoint(360, 216));
  EXPECT_EQ(MyMovieImage[10]->pos(), QPoint(360, 216));
  EXPECT_TRUE(Boxes->Boxes.empty());
}

TEST_F(MenuPresets, BrokenCataloguesAreReadSafely) {
  struct Case {
    QByteArray ini;
    QStringList pictures;
    int count;
    int messages;  // 111 when presets are listed but no picture reads
  };
  const QByteArray twoPresets = Catalogue({{"A", {QPoint(40, 80)}}, {"B", {QPoint(1, 2)}}});
  const Case cases[] = {
      {twoPresets, {}, 2, 1},                                      // no pictures at all
      {twoPresets.left(twoPresets.indexOf("[Preset]", 30)), {"A"}, 1, 0},  // second block missing
      {"Kelvaro menu presets :abc\r\n", {}, 0, 0},                 // no number
      {"short\r\n", {}, 0, 0},                                     // count field beyond the line
      {Catalogue({{"../../etc/x", {QPoint(5, 5)}}}), {}, 1, 1},   // a name that is no file name
  };
  for (const Case& c : cases) {
    TestFolder program;
    WriteCatalogue(program, c.ini, c.pictures);
    Answer();
    Open(program.Path());
    EXPECT_EQ(Form->BackgroundCount, c.count) << c.ini.toStdString();
    EXPECT_EQ(int(Boxes->Boxes.size()), c.messages) << c.ini.toStdString();
    if (c.messages) {
      EXPECT_EQ(Boxes->Boxes[0].Text, GetLangText(111));
    }
    Form.reset();
  }
}

// ---- Dragging and resizing ----

class MenuDragging : public MenuPresets {};

TEST_F(MenuDragging, TitleIsClampedOnReleaseAboveTheNavigationStrip) {
  WriteBackPng(Program, 60, 30);
  Open(Program.Path());
  Form->PrepareMenuForm(true);
  TLabel* title = Form->Label_Title;
  title->setGeometry(100, 100, 112, 24);
  Drag(title, {5, 5}, {-130, 300});  // to (-30, 400)
  EXPECT_FALSE(Form->TitleDragging);
  EXPECT_EQ(title->pos(), QPoint(10, 298));
  Drag(title, {5, 5}, {1000, -1000});
  EXPECT_EQ(title->pos(), QPoint(458 - 112, 10));
}

TEST_F(MenuDragging, EdgeZonesChooseMoveOrResize) {
  Open(Program.Path());
  AddClips(1);
  Form->PrepareMenuForm(true);
  TKvr_MovieImage* clip = MyMovieImage[0];
  struct Case {
    QPoint at;
    Qt::CursorShape cursor;
  };
  const Case cases[] = {{{40, 4}, Qt::SizeVerCursor}, {{40, 5}, Qt::PointingHandCursor},
                        {{40, 69}, Qt::PointingHandCursor}, {{40, 70}, Qt::SizeVerCursor},
                        {{4, 30}, Qt::SizeHorCursor}, {{93, 30}, Qt::SizeHorCursor}, {{92, 30}, Qt::PointingHandCursor}};
  for (const Case& c : cases) {
    SendMouse(clip, QEvent::MouseMove, c.at, c.at);
    EXPECT_EQ(clip->cursor().shape(), c.cursor) << c.at.x() << "," << c.at.y();
  }
}

TEST_F(MenuDragging, ClipButtonsResizeWithinLimitsAndStayOnTheCanvas) {
  WriteBackPng(Program, 60, 30);
  Open(Program.Path());
  AddClips(1);
  Form->PrepareMenuForm(true);
  TKvr_MovieImage* clip = MyMovieImage[0];
  struct Case {
    QRect start;
    QPoint at, delta;
    QRect end;
  };
  const Case cases[] = {
      {{100, 240, 97, 74}, {40, 2}, {0, -100}, {100, 140, 97, 174}},   // top edge up: the bottom stays
      {{100, 240, 97, 74}, {40, 2}, {0, -300}, {100, 104, 97, 210}},   // at most 210 high
      {{100, 100, 97, 74}, {40, 72}, {0, -35}, {100, 100, 97, 42}},    // bottom edge: at least 42
      {{100, 100, 97, 74}, {2, 30}, {45, 0}, {141, 100, 56, 74}},      // left edge: at least 56 wide
      {{300, 100, 97, 74}, {95, 30}, {300, 0}, {178, 100, 280, 74}},   // right edge: 280, pushed inside
      {{100, 100, 97, 74}, {40, 30}, {-200, -200}, {10, 10, 97, 74}},  // moved off the corner
      {{100, 100, 97, 74}, {40, 30}, {0, 400}, {100, 352 - 30 - 74, 97, 74}},
  };
  for (const Case& c : cases) {
    clip->setGeometry(c.start);
    FitPictureToThumbnail(clip);
    Drag(clip, c.at, c.delta);
    // The resize rectangle before the clamp keeps the bottom edge, then the limits apply.
    EXPECT_EQ(clip->size(), c.end.size()) << c.start.x() << " " << c.at.x() << "," << c.at.y();
    EXPECT_EQ(clip->pos(), c.end.topLeft()) << c.start.x() << " " << c.at.x() << "," << c.at.y();
    EXPECT_FALSE(clip->Dragging);
    EXPECT_EQ(clip->Thumbnail.size(), clip->size());
    TLabel* label = Form->ClipLabels[0];
    EXPECT_EQ(label->y(), clip->y() + clip->height() + 3);
  }
}

TEST_F(MenuDragging, TheFirstPressAfterADoubleClickIsSwallowed) {
  Open(Program.Path());
  AddClips(1);
  Form->PrepareMenuForm(true);
  TKvr_MovieImage* clip = MyMovieImage[0];
  clip->move(100, 100);
  // A double click that opened a dialog leaves SuppressNextPress set.
  Form->SuppressNextPress = true;
  Drag(clip, {40, 30}, {50, 0});
  EXPECT_EQ(clip->pos(), QPoint(100, 100));
  Drag(clip, {40, 30}, {50, 0});
  EXPECT_EQ(clip->pos(), QPoint(150, 100));

  // Without a text property window the title's double click still counts as its own press.
  SendMouse(Form->Label_Title, QEvent::MouseButtonDblClick, {3, 3}, {10, 10});
  EXPECT_FALSE(Form->TitleDragging);
  EXPECT_FALSE(Form->SuppressNextPress);
}

// A clip lent to the clip list window is not moved by the designer.
TEST_F(MenuDragging, ClipsOnAnotherCanvasAreLeftAlone) {
  Open(Program.Path());
  AddClips(1);
  Form->PrepareMenuForm(true);
  QWidget other;
  TKvr_MovieImage* clip = MyMovieImage[0];
  clip->setParent(&other);
  clip->move(5, 5);
  Drag(clip, {40, 30}, {50, 50});
  EXPECT_EQ(clip->pos(), QPoint(5, 5));
  clip->setParent(nullptr);
}

TEST_F(MenuPresets, UserBackgroundPictureReplacesTheTitleBackground) {
  WriteCatalogue(Program, Catalogue({{"A", {QPoint(40, 80)}}}), {"A"});
  Open(Program.Path());
  Form->PrepareMenuForm(true);
  QImage picture(200, 100, QImage::Format_RGB32);
  picture.fill(Qt::red);
  const QString bmp = Program("mine.BMP");
  ASSERT_TRUE(picture.save(bmp, "BMP"));
  Form->OpenDialog->OnExecute = [&](TOpenDialog& dialog) {
    dialog.FileName = bmp;
    return true;
  };
  Form->suiImageButton_LoadImageClick();
  EXPECT_EQ(Form->BackgroundIndex, -1);
  EXPECT_EQ(Form->BackgroundFile, bmp);
  EXPECT_EQ(Form->Label_BackGround->text(), bmp);
  EXPECT_EQ(Form->TitleBackground.size(), QSize(200, 100));
  EXPECT_EQ(Form->Image->Picture().toImage().pixelColor(200, 200), QColor(Qt::red));

  // A picture that does not read: message 112, the file is forgotten, the picture stays.
  const QString broken = Program.Write("broken.jpg", "not a picture");
  Form->OpenDialog->OnExecute = [&](TOpenDialog& dialog) {
    dialog.FileName = broken;
    return true;
  };
  Form->suiImageButton_LoadImageClick();
  ASSERT_EQ(Boxes->Boxes.size(), 1u);
  EXPECT_EQ(Boxes->Boxes[0].Text, GetLangText(112));
  EXPECT_TRUE(Form->BackgroundFile.isEmpty());
  EXPECT_EQ(Form->TitleBackground.size(), QSize(200, 100));

  // Cancelled: nothing happens.
  Form->OpenDialog->OnExecute = [](TOpenDialog&) { return false; };
  Form->suiImageButton_LoadImageClick();
  EXPECT_EQ(Boxes->Boxes.size(), 1u);
}

}  // namespace

namespace {

// Clips of long names on every shipped preset, from fewer clips than places to twice as many: each
// button in a place of its own, each caption under its button, cut to the room it has.
TEST_F(MenuDesigner, LongCaptionsAndMoreClipsThanPlacesStayApart) {
  Open();
  ASSERT_GE(Form->BackgroundCount, 1);
  const int counts[] = {6, 7, 12};
  for (int count : counts)
    for (int preset = 0; preset < Form->BackgroundCount; ++preset)
      for (const QString& name : LongNames) {
        const std::string what = Form->Backgrounds[preset].Name.toStdString() + " " + std::to_string(count) + " " +
                                 name.toStdString();
        for (TKvr_MovieImage* clip : MyMovieImage) delete clip;
        MyMovieImage.clear();
        AddClips(count);
        for (TKvr_MovieImage* clip : MyMovieImage) clip->ClipName = name + ".avi";
        Form->PrepareMenuForm(true);
        if (preset > 0) {
          Form->suiTrackBar_Image->SetPosition(std::max(0, preset - 3));  // its thumbnail in view
          Form->BackgroundThumbs[preset]->OnClick();
          ASSERT_EQ(Form->BackgroundIndex, preset);
        }
        ExpectClearLayout(*Form, what);
        for (int i = 0; i < count; ++i) {
          const QStringList lines = Form->ClipLabels[i]->Lines();
          ASSERT_FALSE(lines.isEmpty()) << what;
          // The lines show the name's beginning; a cut last line ends in an ellipsis.
          QString shown = lines.join(name.contains(' ') ? " " : "");
          if (shown.endsWith(QChar(0x2026))) shown.chop(1);
          EXPECT_TRUE(name.startsWith(shown.trimmed())) << what << ": " << lines.join('|').toStdString();
          EXPECT_GE(shown.trimmed().size(), 6) << what << ": " << lines.join('|').toStdString();
        }
        // The preset's own points are kept while every clip has one.
        if (count <= Form->Backgrounds[preset].PointCount) {
          for (int i = 0; i < count; ++i) EXPECT_EQ(MyMovieImage[i]->pos(), Form->Backgrounds[preset].Points[i]) << what;
        }
      }
}

// A seventh clip on a preset of six places: a free place when one is left, else rows for all.
TEST_F(MenuPresets, SeventhClipGetsAFreePlaceOrASecondRow) {
  WriteBackPng(Program, 62, 32);
  const std::vector<QPoint> full = {{40, 80}, {186, 80}, {332, 80}, {40, 196}, {186, 196}, {332, 196}};
  const std::vector<QPoint> leftHalf = {{30, 30}, {145, 30}, {30, 128}, {145, 128}, {30, 226}, {145, 226}};
  WriteCatalogue(Program, Catalogue({{"Full", full}, {"Half", leftHalf}}), {"Full", "Half"});
  Open(Program.Path());
  AddClips(7);
  Form->PrepareMenuForm(true);
  ExpectClearLayout(*Form, "full");
  // No room left on the full preset: all seven in rows, four above three, of equal size.
  std::set<int> tops;
  for (TKvr_MovieImage* clip : MyMovieImage) {
    tops.insert(clip->y());
    EXPECT_EQ(clip->size(), MyMovieImage[0]->size());
    EXPECT_EQ(clip->Thumbnail.size(), clip->size());
  }
  EXPECT_EQ(tops.size(), 2u);
  EXPECT_EQ(std::count_if(MyMovieImage.begin(), MyMovieImage.end(), [&](auto* c) { return c->y() == *tops.begin(); }), 4);

  // The left-half preset keeps its six places and finds the seventh on the right.
  Form->BackgroundThumbs[1]->OnClick();
  for (int i = 0; i < 6; ++i) EXPECT_EQ(MyMovieImage[i]->pos(), leftHalf[i]) << i;
  EXPECT_GE(MyMovieImage[6]->x(), 145 + 97);
  ExpectClearLayout(*Form, "half");
}

// Every language gives the window's buttons their captions, at every show.
TEST_F(MenuDesigner, ButtonCaptionsComeFromTheLanguageFile) {
  Open();
  const QString before = s_LanguageFile;
  s_LanguageFile = "German.ini";
  Form->PrepareMenuForm(false);
  Form->show();
  EXPECT_EQ(Form->suiImageButton_Next->Caption(), "Weiter");
  EXPECT_EQ(Form->suiImageButton_AddVOB->toolTip(), "Videoclip hinzufügen");
  EXPECT_EQ(Form->DeleteChapter1->text(), "Gewähltes Kapitel löschen");
  EXPECT_EQ(Form->btn1->text(), "Kapitel einrichten");
  Form->hide();
  s_LanguageFile = before;
}

}  // namespace
