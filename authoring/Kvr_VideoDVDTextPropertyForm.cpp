#include "authoring/Kvr_VideoDVDTextPropertyForm.h"

TKvr_Video_DVD_Text_Property_Form* Kvr_Video_DVD_Text_Property_Form = nullptr;

TKvr_Video_DVD_Text_Property_Form::TKvr_Video_DVD_Text_Property_Form(QWidget* owner) : TForm(owner) {}
