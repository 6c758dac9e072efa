#include <gtest/gtest.h>

#include <vector>

#include "frame/StarUp.h"

namespace {

// Records every blend value and pause instead of waiting.
class RecordingSplash : public TForm1 {
 public:
  std::vector<int> Steps;  // blend values, -1 for a pause
 protected:
  void SetAlphaBlendValue(int alpha) override {
    Steps.push_back(alpha);
    TForm1::SetAlphaBlendValue(alpha);
  }
  void FadePause() override { Steps.push_back(-1); }
};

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

}  // namespace
