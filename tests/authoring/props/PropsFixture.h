#pragma once
// A language file of numbered texts "Text n" for the property windows, and clips in the project
// for the lifetime of one test.

#include <QString>
#include <vector>

#include "authoring/Kvr_MovieImage.h"
#include "frame/Burnpubfunction.h"
#include "tests/fixtures/main/MessageBoxAnswerer.h"
#include "platform/forms/IniFile.h"
#include "tests/frame/LanguageFileFixture.h"

class PropsFixture : public LanguageFileFixture {
 protected:
  PropsFixture() {
    QString& text = LanguageTexts;
    text = QStringLiteral("[LangText]\n");
    for (int n : {94, 95, 96, 97, 99, 127, 142, 143}) text += QStringLiteral("STR_%1=Text %1\n").arg(n);
    // The subtitle window's own lines as shipped in English.
    const TIniFile english(qEnvironmentVariable("KELVARO_BIN_DIR") + QStringLiteral("/Lang/English.ini"));
    for (int n : {326, 327, 331, 332, 376, 377, 378})
      text += QStringLiteral("STR_%1=%2\n").arg(n).arg(english.ReadString("LangText", QStringLiteral("STR_%1").arg(n), QString()));
    WriteLanguage(text);
  }
  // The numbered texts of the language file written for the test.
  QString LanguageTexts;

  ~PropsFixture() override {
    for (TKvr_MovieImage* clip : MyMovieImage) delete clip;
    MyMovieImage.clear();
    MyDVDChapter.clear();
  }

  TKvr_MovieImage* AddClip(double start, double end, double duration = 0) {
    auto* clip = new TKvr_MovieImage(nullptr, static_cast<int>(MyMovieImage.size()));
    clip->StartPoint = start;
    clip->EndPoint = end;
    clip->MediaDuration = duration > 0 ? duration : end;
    clip->ClipIndex = static_cast<int>(MyMovieImage.size());
    MyMovieImage.push_back(clip);
    return clip;
  }

  // The texts of the boxes shown so far.
  std::vector<QString> Texts() const {
    std::vector<QString> texts;
    for (const TMessageBoxRecord& box : Boxes.Boxes) texts.push_back(box.Text);
    return texts;
  }

  ScopedMessageBoxAnswerer Boxes;
};
