#pragma once
// Two helpers of the clip windows: the time code of a clip position and enabling a window's controls.

#include <QString>

class QWidget;

// "hh:mm:ss:ff" at 24 frames per second; negative seconds count as 0; above one day "00:00:00:00".
QString FormatTimecode(double seconds);

// Nothing for a null container; a container without child controls gets enable itself; otherwise
// every child container is handled by the same rule and every other child control gets enable, while
// the container keeps its own state. Controls that are made of inner widgets (spin boxes, combo
// boxes, lists, buttons ...) count as single controls.
void EnableChildControls(bool enable, QWidget* container);
