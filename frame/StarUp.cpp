#include "frame/StarUp.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#include "platform/forms/Controls.h"
#include "platform/win/AppPaths.h"

TForm1* Form1 = nullptr;

namespace {
constexpr int SplashWidth = 488;
constexpr int SplashHeight = 241;
constexpr int FadeStep = 10;
constexpr int FadeDelayMs = 20;
}  // namespace

TForm1::TForm1(QWidget* owner) : TForm(owner) {
  setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setFixedSize(SplashWidth, SplashHeight);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  Image1 = Make<TImage>(QStringLiteral("Image1"), this);
  Image1->setGeometry(rect());
  Image1->SetStretch(true);
  Image1->SetPicture(QPixmap(ProgramFolder() + QStringLiteral("Skin/Splash.png")));
  SetAlphaBlendValue(0);
}

void TForm1::SetAlphaBlendValue(int alpha) { setWindowOpacity(alpha / 255.0); }

void TForm1::FadePause() {
  QThread::msleep(FadeDelayMs);
  QCoreApplication::processEvents();
}

void TForm1::FadeSplash() {
  if (FadeIn) {
    while (Alpha < 255) {
      Alpha += FadeStep;
      if (Alpha > 255) {
        Alpha = 255;
        SetAlphaBlendValue(255);
        FadeIn = false;
        return;
      }
      SetAlphaBlendValue(Alpha);
      FadePause();
    }
  } else {
    while (Alpha > 0) {
      Alpha -= FadeStep;
      if (Alpha < 0) {
        Alpha = 0;
        SetAlphaBlendValue(0);
        FadeIn = false;
        return;
      }
      SetAlphaBlendValue(Alpha);
      FadePause();
    }
  }
}
