#pragma once

#include "platform/forms/Form.h"

class TKvr_Video_DVD_Setup_DVD_Menu_Form : public TForm {
  Q_OBJECT

 public:
  explicit TKvr_Video_DVD_Setup_DVD_Menu_Form(QWidget* owner = nullptr);
};

extern TKvr_Video_DVD_Setup_DVD_Menu_Form* Kvr_Video_DVD_Setup_DVD_Menu_Form;
