#pragma once
// The splash window: one picture that fades in while the windows are created and out afterwards.

#include "platform/forms/Form.h"

class TImage;
class TLabel;

class TForm1 : public TForm {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* owner = nullptr);

  TImage* Image1;
  // The words over the picture, in the language start-up runs with.
  TLabel* Label_Tagline;
  TLabel* Label_Tasks;
  TLabel* Label_Version;

  bool FadeIn = true;  // direction of the next fade
  int Alpha = 0;       // blend value last set, 0 .. 255

  // One complete fade in the direction of FadeIn.
  void FadeSplash();

 protected:
  // The window's blend value, 0 invisible .. 255 opaque.
  virtual void SetAlphaBlendValue(int alpha);
  // The pause between two steps of a fade.
  virtual void FadePause();
};

extern TForm1* Form1;
