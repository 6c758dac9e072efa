/*
 * Checks the fade of the splash window and the words over its picture. The subclass logs each
 * blend value and pause through two virtual hooks, so the whole schedule can be compared at once
 * and without waiting. Two calls of FadeSplash on one object run the fade in and then the fade
 * out.
 */
#include <gtest/gtest.h>

#include <vector>

#include "frame/Burnpubfunction.h"
#include "frame/LanguageLoader.h"
#include "frame/ProductInfo.h"
#include "frame/StarUp.h"
#include "platform/forms/Controls.h"
#include "tests/fixtures/main/CaptionsFit.h"
#include "tests/fixtures/main/ScopedEnvironment.h"

namespace {

// Records every blend value and pause instead of waiting.
class RecordingSplash : public TForm1 {
 public:
  std::vector<int> Steps;  // blend values, -1 for a pause
 protected:
  // The value is still passed on, so the real window opacity can be checked as well.
  void SetAlphaBlendValue(int alpha) override {
    Steps.push_back(alpha);
    TForm1::SetAlphaBlendValue(alpha);
  }
  void FadePause() override { Steps.push_back(-1); }
};

// Builds the expected log: each step is followed by a pause, the final value is not. With 25 steps
// that makes 51 entries.
std::vector<int> Fade(int from, int step, int count, int last) {
  std::vector<int> steps;
  for (int i = 1; i <= count; ++i) {
    steps.push_back(from + step * i);
    steps.push_back(-1);
  }
  steps.push_back(last);
  return steps;
}

TEST(SplashTest, FadesInToOpaqueAndOutToInvisible) {
  RecordingSplash splash;
  EXPECT_EQ(splash.size(), QSize(488, 241));
  EXPECT_EQ(splash.windowOpacity(), 0.0);
  splash.Steps.clear();

  splash.FadeSplash();
  EXPECT_EQ(splash.Steps, Fade(0, 10, 25, 255));  // 10, 20 ... 250, then 255
  EXPECT_EQ(splash.Alpha, 255);
  EXPECT_FALSE(splash.FadeIn);
  EXPECT_EQ(splash.windowOpacity(), 1.0);

  splash.Steps.clear();
  splash.FadeSplash();
  EXPECT_EQ(splash.Steps, Fade(255, -10, 25, 0));  // 245, 235 ... 5, then 0
  EXPECT_EQ(splash.Alpha, 0);
  EXPECT_EQ(splash.windowOpacity(), 0.0);
}

// The words over the picture are the numbered texts of the language file and fit their place.
TEST(SplashTest, WordsComeFromTheLanguageFile) {
  for (const QString& language : ShippedLanguageFiles) {
    SCOPED_TRACE(language.toStdString());
    ScopedEnv program("KELVARO_PROGRAM_DIR", qEnvironmentVariable("KELVARO_BIN_DIR"));
    const QString old = s_LanguageFile;
    // Set before the window is built, since its labels are compared before it is shown.
    s_LanguageFile = language;
    TForm1 splash;
    EXPECT_EQ(splash.Label_Tagline->text(), GetLangText(387));
    EXPECT_EQ(splash.Label_Tasks->text(), GetLangText(388));
    EXPECT_TRUE(splash.Label_Version->text().contains(ProductInfo::Version));
    splash.show();
    EXPECT_EQ(CaptionsThatDoNotFit(&splash).join("\n").toStdString(), "");
    s_LanguageFile = old;
  }
}

}  // namespace
