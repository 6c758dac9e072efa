// The skin's style sheet on the controls that have arrows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include "platform/skin/Skin.h"
#include "platform/skin/SkinControls.h"

namespace {

// Pixels in the rectangle much darker than the field around them: an arrow drawn there.
int DarkPixels(const QImage& picture, const QRect& area) {
  const int ground = qGray(picture.pixel(area.left() - 4 > 0 ? 4 : 1, picture.height() / 2));
  int dark = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (qGray(picture.pixel(x, y)) < ground - 50) ++dark;
  return dark;
}

TEST(Skin, DropDownListsAndSpinBoxesDrawTheirArrows) {
  ApplySkin(*qApp);
  TsuiComboBox combo;
  combo.addItems({QStringLiteral("10 minutes"), QStringLiteral("15 minutes")});
  combo.resize(130, 24);
  TsuiSpinEdit spin;
  spin.setRange(0, 59);
  spin.setValue(30);
  spin.resize(70, 24);
  for (bool enabled : {true, false}) {
    combo.setEnabled(enabled);
    spin.setEnabled(enabled);
    const QImage list = combo.grab().toImage();
    const QImage numbers = spin.grab().toImage();
    // The arrows sit in the right-hand 18 pixels; the spin box has one up and one down.
    EXPECT_GT(DarkPixels(list, QRect(list.width() - 18, 4, 16, list.height() - 8)), 6) << enabled;
    const QRect up(numbers.width() - 16, 2, 14, numbers.height() / 2 - 3);
    const QRect down(numbers.width() - 16, numbers.height() / 2 + 1, 14, numbers.height() / 2 - 3);
    EXPECT_GT(DarkPixels(numbers, up), 4) << enabled;
    EXPECT_GT(DarkPixels(numbers, down), 4) << enabled;
  }
  qApp->setStyleSheet(QString());
}

}  // namespace
