/*
 * Builds the splash picture with three captions over it, fully transparent at first, and fades it
 * by stepping the window's opacity. FadeSplash blocks its caller for the length of a fade but lets
 * events through between steps. The first call fades in and turns FadeIn off, so the next one
 * fades out.
 */
#include "frame/StarUp.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#include "frame/LanguageLoader.h"
#include "frame/ProductInfo.h"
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
  // Subtracting the window's own centre centres it: with a free area of 1920 x 1080 at the origin,
  // 959,539 minus 243,120 puts the corner at 716,419.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  Image1 = Make<TImage>(QStringLiteral("Image1"), this);
  Image1->setGeometry(rect());
  Image1->SetStretch(true);
  Image1->SetPicture(QPixmap(ProgramFolder() + QStringLiteral("Skin/Splash.png")));
  auto label = [this](const char* name, const QRect& at, double pixels, int alpha, Qt::Alignment align,
                      const QString& text) {
    TLabel* l = Make<TLabel>(QString::fromLatin1(name), this);
    l->setGeometry(at);
    QFont f(QStringLiteral("Liberation Sans"));
    // Font pixel sizes are whole numbers: 14.5 becomes 15.
    f.setPixelSize(qRound(pixels));
    l->setFont(f);
    l->setAlignment(align | Qt::AlignVCenter);
    l->setStyleSheet(QStringLiteral("TLabel { background: transparent; color: rgba(255, 255, 255, %1); }").arg(alpha));
    l->SetCaption(text);
    return l;
  };
  Label_Tagline = label("Label_Tagline", QRect(228, 128, 252, 22), 14.5, 235, Qt::AlignLeft, GetLangText(387));
  Label_Tasks = label("Label_Tasks", QRect(228, 153, 252, 18), 12, 180, Qt::AlignLeft, GetLangText(388));
  Label_Version = label("Label_Version", QRect(150, 214, 324, 16), 11, 190, Qt::AlignRight,
                        GetLangText(389).arg(ProductInfo::Version));
  SetAlphaBlendValue(0);
}

void TForm1::SetAlphaBlendValue(int alpha) { setWindowOpacity(alpha / 255.0); }

void TForm1::FadePause() {
  QThread::msleep(FadeDelayMs);
  // Lets the new opacity be painted; without it the fade would keep the event loop waiting to its
  // end.
  QCoreApplication::processEvents();
}

void TForm1::FadeSplash() {
  if (FadeIn) {
    while (Alpha < 255) {
      Alpha += FadeStep;
      // From 0 the steps are 10, 20 .. 250, then 260 is cut to 255: 25 pauses, about half a
      // second. FadeIn is turned off only in this branch, so FadeStep must not divide 255, or the
      // loop would end at exactly 255 with the direction unchanged.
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
      // From 255 the steps run 245, 235 .. 5, then -5 is cut to 0. FadeIn stays false, so a
      // further call does nothing.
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
