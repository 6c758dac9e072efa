#pragma once
// The disc builder under test: its own data folder (Config.ini, RES) and working folder, the
// shipped resources as the program folder, the project's clips as plain records, and a wait that
// keeps the main thread's messages flowing.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>
#include <memory>
#include <optional>

#include "authoring/Kvr_MovieImage.h"
#include "frame/Burnpubfunction.h"
#include "frame/LanguageLoader.h"
#include "platform/forms/IniFile.h"
#include "platform/forms/Timer.h"
#include "platform/win/AppPaths.h"
#include "platform/skin/SkinControls.h"
#include "production/HandleMovieThread.h"
#include "production/Kvr_VideoDVDDiscBuilderForm.h"
#include "tests/fixtures/main/MessageBoxAnswerer.h"
#include "tests/fixtures/main/ScopedEnvironment.h"
#include "tests/fixtures/main/WaitUntil.h"
#include "tests/fixtures/production/ScopedProject.h"
#include "tests/fixtures/production/SourceClips.h"

class BuilderTest : public ::testing::Test {
 protected:
  BuilderTest() {
    ReadLanguageRegions();
    Window = std::make_unique<TKvr_Video_DVD_Disc_Builder_Form>();
    Window->setAttribute(Qt::WA_DontShowOnScreen);
  }
  ~BuilderTest() override {
    ReleaseHandleMovieThread(true);
    Window.reset();
    // Threads that free themselves end with the messages they still post.
    ServeMessagesFor(150);
  }

  // A clip record without a source file, for the window's own checks.
  TKvr_MovieImage* AddClip(double seconds, const QString& name = QStringLiteral("clip.avi")) {
    auto* clip = new TKvr_MovieImage(nullptr, static_cast<int>(MyMovieImage.size()));
    FillClipRecord(*clip, Work(name), seconds);
    clip->ClipIndex = static_cast<int>(MyMovieImage.size());
    MyMovieImage.push_back(clip);
    return clip;
  }

  // Prepares the window for the target with the working folder set in Config.ini. This machine
  // has no writers: CD targets then make the image alone, with no box.
  bool Prepare(int target) {
    TIniFile config(ConfigFileName());
    config.WriteString(QStringLiteral("Config"), QStringLiteral("Working Folder"), Work.Path());
    const bool ok = Window->PrepareBuild(target);
    Window->MenuLanguage = 1;
    // The writer scan's warning: the tests look at what comes after.
    Window->Memo1->Clear();
    return ok;
  }

  QStringList Log() const {
    return Window->Memo1->toPlainText().isEmpty() ? QStringList() : Window->Memo1->Lines();
  }
  bool Logged(const QString& line) const { return Log().contains(line); }
  bool RunGoing() const { return Window->suiImageButton_Start->isHidden(); }

  TestFolder Data;
  TestFolder Work;
  ScopedProject Project{Work.Path()};

 private:
  ScopedEnv FProgram{"KELVARO_PROGRAM_DIR", IncludeBin()};
  ScopedEnv FNoScan{"KELVARO_BURNER_NO_SCAN", QStringLiteral("1")};
  ScopedEnv FNoStdio{"KELVARO_BURNER_STDIO", std::nullopt};
  ScopedEnv FData{"KELVARO_DATA_DIR", Data.Path()};

 protected:
  std::unique_ptr<TKvr_Video_DVD_Disc_Builder_Form> Window;

 private:
  static QString IncludeBin() { return qEnvironmentVariable("KELVARO_BIN_DIR") + QLatin1Char('/'); }
};
