#pragma once

#include "platform/forms/Form.h"

class TKvr_Video_DVD_Clip_Property_Form : public TForm {
  Q_OBJECT

 public:
  explicit TKvr_Video_DVD_Clip_Property_Form(QWidget* owner = nullptr);
};

extern TKvr_Video_DVD_Clip_Property_Form* Kvr_Video_DVD_Clip_Property_Form;
