/*
 * Builds the inputs of the menu tests and drives the form under test. The writers fill a temporary
 * program folder with button shapes, background pictures and a preset catalogue, which the form
 * can find once Open has pointed the environment at that folder. Clip records go into the global
 * MyMovieImage list, which TearDown empties along with the chapter pages. The mouse helpers
 * deliver synthetic events straight to a widget.
 */
#include "tests/authoring/menu/MenuTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>

#include "frame/Burnpubfunction.h"
#include "tests/fixtures/clips/ClipMaker.h"

QString BuiltProgramFolder() { return qEnvironmentVariable("KELVARO_BIN_DIR") + QLatin1Char('/'); }

void WriteBackPng(const TestFolder& folder, int w, int h) {
  QDir().mkpath(folder("BMP"));
  QImage shape(w, h, QImage::Format_RGB32);
  shape.fill(Qt::white);
  // The painter is a temporary, so it has finished with the image by the end of this statement,
  // before the save. A white border one pixel wide remains around the black.
  QPainter(&shape).fillRect(1, 1, w - 2, h - 2, Qt::black);
  ASSERT_TRUE(shape.save(folder("BMP/BackPng.bmp"), "BMP"));
}

void WriteBackPic(const TestFolder& folder) {
  QDir().mkpath(folder("BMP"));
  QImage pic(92, 48, QImage::Format_RGB32);
  pic.fill(Qt::magenta);
  QPainter(&pic).fillRect(2, 2, 88, 44, QColor(40, 120, 200));
  ASSERT_TRUE(pic.save(folder("BMP/BackPic.bmp"), "BMP"));
}

void WriteCatalogue(const TestFolder& folder, const QByteArray& ini, const QStringList& pictures) {
  // An empty ini leaves the folder without a catalogue file, while the pictures are still written.
  if (!ini.isEmpty()) folder.Write("Background.ini", ini);
  QDir().mkpath(folder("Background"));
  int n = 0;
  for (const QString& name : pictures) {
    QImage picture(360, 288, QImage::Format_RGB32);
    picture.fill(QColor::fromHsv((n++ * 60) % 360, 200, 160));
    ASSERT_TRUE(picture.save(folder("Background/" + name + ".jpg"), "JPG"));
  }
}

QByteArray Catalogue(const std::vector<std::pair<QString, std::vector<QPoint>>>& presets) {
  auto columns = [](const char* head, const std::vector<int>& values) {
    // Fixed-width columns: "Top  :" is padded to 9 characters and each value to 3 plus two blanks,
    // so 80 and 196 give "Top  :    80  196  ".
    QByteArray line = QByteArray(head).leftJustified(9, ' ');
    for (int v : values) line += QByteArray::number(v).rightJustified(3, ' ') + "  ";
    return line + "\r\n";
  };
  QByteArray ini = QByteArray("Kelvaro menu presets :") + QByteArray::number(int(presets.size())) + "\r\n";
  for (const auto& [name, points] : presets) {
    std::vector<int> tops, lefts;
    for (const QPoint& p : points) {
      tops.push_back(p.y());
      lefts.push_back(p.x());
    }
    ini += "[Preset]\r\n" + name.toUtf8() + "\r\n";
    ini += "Buttons     : " + QByteArray::number(int(points.size())) + "\r\n";
    ini += columns("Top  :", tops) + columns("Left :", lefts);
  }
  return ini;
}

TKvr_MovieImage* MakeClipRecord(int index, const QString& name, double seconds, const QColor& colour) {
  auto* clip = new TKvr_MovieImage(nullptr, index);
  clip->ClipName = name;
  // No such file is meant to exist; the picture comes from the filled Snapshot instead.
  clip->FilePath = "/nonexistent/" + name;
  clip->VideoDuration = clip->AudioDuration = clip->MediaDuration = seconds;
  clip->EndPoint = seconds;
  clip->VideoWidth = 320;
  clip->VideoHeight = 240;
  clip->Snapshot = QImage(320, 240, QImage::Format_RGB32);
  clip->Snapshot.fill(colour);
  FitPictureToThumbnail(clip);
  return clip;
}

void MenuFixture::Open(const QString& programFolder) {
  // Both variables are set before the form is constructed, and emplace replaces the override of an
  // earlier Open.
  ProgramEnv.emplace("KELVARO_PROGRAM_DIR", programFolder.isEmpty() ? BuiltProgramFolder() : programFolder);
  DataEnv.emplace("KELVARO_DATA_DIR", Data.Path());
  QDir().mkpath(Data("RES"));
  QDir().mkpath(Data("Snapshot"));
  if (!Boxes) Boxes = std::make_unique<ScopedMessageBoxAnswerer>();
  Form = std::make_unique<TKvr_Video_DVD_Setup_DVD_Menu_Form>();
}

// Also called in the middle of a test that opens several forms, so it leaves everything empty and
// can run again. Chapter pages are cleared through the form while it still exists. Clips go before
// the form because a Qt parent deletes its children, which would leave dangling pointers in the
// list for any clip parented to it.
void MenuFixture::TearDown() {
  if (Form) {
    for (int i = 0; i < int(MyDVDChapter.size()); ++i) Form->ClearChapterPage(i);
  }
  MyDVDChapter.clear();
  for (TKvr_MovieImage* clip : MyMovieImage) delete clip;
  MyMovieImage.clear();
  OldMovieImage = nullptr;
  Form.reset();
}

void MenuFixture::AddClips(int n, double seconds) {
  // Index and name continue from the list's size, but the hue restarts with each call.
  for (int i = 0; i < n; ++i)
    MyMovieImage.push_back(MakeClipRecord(int(MyMovieImage.size()), QString("clip%1.avi").arg(MyMovieImage.size()), seconds,
                                          QColor::fromHsv((i * 47) % 360, 180, 200)));
}

void SendMouse(QWidget* w, QEvent::Type type, QPoint local, QPoint global, Qt::MouseButton button, bool held) {
  // Qt reports the buttons held after the event: none on release, and on a move only if held is
  // set.
  const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease || (type == QEvent::MouseMove && !held) ? Qt::NoButton : button;
  QMouseEvent event(type, QPointF(local), QPointF(global), QPointF(global),
                    type == QEvent::MouseMove ? Qt::NoButton : button, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &event);
}

void Drag(QWidget* w, QPoint local, QPoint delta) {
  const QPoint global(1000, 1000);
  SendMouse(w, QEvent::MouseMove, local, global);  // sets the cursor of the edge zone
  SendMouse(w, QEvent::MouseButtonPress, local, global);
  // Local and global positions shift by the same delta, so a handler reading either sees the same
  // distance.
  SendMouse(w, QEvent::MouseMove, local + delta, global + delta, Qt::LeftButton, true);
  SendMouse(w, QEvent::MouseButtonRelease, local + delta, global + delta);
}

TKvr_MovieImage* AddRealClip(const QString& path, double seconds) {
  ClipSpec spec;
  spec.width = 160;
  spec.height = 120;
  spec.seconds = seconds;
  // On failure the clip list stays unchanged and the caller gets null.
  if (!MakeClip(path.toStdString(), spec)) return nullptr;
  TKvr_MovieImage* clip = MakeClipRecord(int(MyMovieImage.size()), QFileInfo(path).fileName(), seconds);
  clip->FilePath = path;
  clip->FilePathBuffer = path.toUtf8();
  clip->VideoWidth = 160;
  clip->VideoHeight = 120;
  MyMovieImage.push_back(clip);
  return clip;
}
