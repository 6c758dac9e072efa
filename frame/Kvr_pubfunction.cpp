/*
 * Formats a position in seconds as a 24-frame time code and enables or disables the controls
 * inside a widget. The second walks down through containers but treats a finished control as one
 * unit.
 */
#include "frame/Kvr_pubfunction.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTabBar>
#include <QWidget>
#include <cmath>

#include "frame/Burnpubfunction.h"

namespace {

// A child that holds controls of its own, as opposed to a control built of inner widgets.
bool IsContainer(QWidget* widget) {
  // Works by exclusion: a widget of none of these classes, such as a plain QWidget or a group box,
  // counts as a container.
  return !(qobject_cast<QAbstractButton*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
           qobject_cast<QComboBox*>(widget) || qobject_cast<QLineEdit*>(widget) ||
           qobject_cast<QAbstractScrollArea*>(widget) || qobject_cast<QAbstractSlider*>(widget) ||
           qobject_cast<QProgressBar*>(widget) || qobject_cast<QLabel*>(widget) || qobject_cast<QTabBar*>(widget));
}

}  // namespace

QString FormatTimecode(double seconds) {
  // Tested before the casts, so the products below fit an int. Exactly 86400 still passes and
  // gives "24:00:00:00"; 3661.5 gives "01:01:01:12".
  if (seconds > 86400) return QStringLiteral("00:00:00:00");
  if (!(seconds > 0)) seconds = 0;  // negative and NaN
  const int s = static_cast<int>(seconds);
  const int frames = static_cast<int>(seconds * 24) % 24;
  return TwoDigits(s / 3600) + QLatin1Char(':') + TwoDigits(s % 3600 / 60) + QLatin1Char(':') + TwoDigits(s % 60) +
         QLatin1Char(':') + TwoDigits(frames);
}

void EnableChildControls(bool enable, QWidget* container) {
  if (!container) return;
  QList<QWidget*> children;
  // Child windows such as dialogs are left out and keep their state.
  for (QWidget* child : container->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (!child->isWindow()) children << child;
  if (children.isEmpty()) {
    container->setEnabled(enable);
    return;
  }
  for (QWidget* child : children) {
    if (IsContainer(child)) EnableChildControls(enable, child);
    else child->setEnabled(enable);
  }
}
