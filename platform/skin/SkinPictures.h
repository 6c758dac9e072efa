#pragma once
// The pictures of the skinned frames and buttons, shipped in the program folder's "Skin" folder.

#include <QPixmap>
#include <QRect>
#include <QString>

class TsuiImageButton;

QPixmap SkinPicture(const QString& name);

// Places an image button at its layout geometry with its picture (states side by side) and,
// when given, its hint; image buttons take no keyboard focus.
TsuiImageButton* PlaceImageButton(TsuiImageButton* button, const QRect& geometry, const QString& picture, int states,
                                  const QString& hint = QString());
