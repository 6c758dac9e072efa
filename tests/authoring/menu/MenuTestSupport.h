#pragma once
// The menu designer under test: its own program folder (resources copied from the build, or a
// catalogue of the test's own), a data folder with "RES" and "Snapshot", and clip records made
// without media files unless a test makes a real clip.

#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>
#include <memory>
#include <optional>

#include "authoring/Kvr_MovieImage.h"
#include "authoring/Kvr_VideoDVDSetupDVDMenuForm.h"
#include "authoring/MenuCaption.h"
#include "frame/LanguageLoader.h"
#include "tests/fixtures/main/MessageBoxAnswerer.h"
#include "tests/fixtures/main/ScopedEnvironment.h"

// The shipped resources of the build tree.
QString BuiltProgramFolder();

// A program folder of the test's own: "BMP/BackPng.bmp" of the given size (none for 0), "BMP/BackPic.bmp"
// (none when false), a "Background.ini" (none when empty) and one picture per preset name given.
void WriteBackPng(const TestFolder& folder, int w, int h);
void WriteBackPic(const TestFolder& folder);
void WriteCatalogue(const TestFolder& folder, const QByteArray& ini, const QStringList& pictures);
// A catalogue in the shipped format: presets with their button points.
QByteArray Catalogue(const std::vector<std::pair<QString, std::vector<QPoint>>>& presets);

// A small 160 x 120 test clip at path and its record, appended to MyMovieImage; null when the clip
// could not be made.
TKvr_MovieImage* AddRealClip(const QString& path, double seconds);
// A clip record as the loading thread leaves it.
TKvr_MovieImage* MakeClipRecord(int index, const QString& name, double seconds, const QColor& colour = Qt::darkCyan);

class MenuFixture : public ::testing::Test {
 protected:
  // programFolder empty: the built resources.
  void Open(const QString& programFolder = QString());
  void TearDown() override;
  void AddClips(int n, double seconds = 60);
  // A fresh answerer; the old one goes first, so the new one stays installed.
  void Answer(std::deque<int> answers = {}) {
    Boxes.reset();
    Boxes = std::make_unique<ScopedMessageBoxAnswerer>(std::move(answers));
  }

  TestFolder Data;
  std::optional<ScopedEnv> ProgramEnv, DataEnv;
  std::unique_ptr<ScopedMessageBoxAnswerer> Boxes;
  std::unique_ptr<TKvr_Video_DVD_Setup_DVD_Menu_Form> Form;
};

void SendMouse(QWidget* w, QEvent::Type type, QPoint local, QPoint global,
               Qt::MouseButton button = Qt::LeftButton, bool held = false);
// A press at local, moves by delta in one step, release: as the user drags.
void Drag(QWidget* w, QPoint local, QPoint delta);
