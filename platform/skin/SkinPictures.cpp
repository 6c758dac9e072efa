/*
 * Loads skin pictures by file name and dresses image buttons with them; a picture that fails to
 * load is a null pixmap, and the button then paints only its text.
 */
#include "platform/skin/SkinPictures.h"

#include "platform/forms/Controls.h"
#include "platform/skin/SkinControls.h"
#include "platform/win/AppPaths.h"

QPixmap SkinPicture(const QString& name) { return QPixmap(ProgramFolder() + QStringLiteral("Skin/") + name); }

TsuiImageButton* PlaceImageButton(TsuiImageButton* button, const QRect& geometry, const QString& picture, int states,
                                  const QString& hint) {
  button->setGeometry(geometry);
  button->SetPicture(SkinPicture(picture), states);
  button->setFocusPolicy(Qt::NoFocus);
  if (!hint.isEmpty()) SetHint(button, hint, true);
  return button;
}
