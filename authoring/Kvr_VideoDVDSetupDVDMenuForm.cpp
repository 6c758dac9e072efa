#include "authoring/Kvr_VideoDVDSetupDVDMenuForm.h"

TKvr_Video_DVD_Setup_DVD_Menu_Form* Kvr_Video_DVD_Setup_DVD_Menu_Form = nullptr;

TKvr_Video_DVD_Setup_DVD_Menu_Form::TKvr_Video_DVD_Setup_DVD_Menu_Form(QWidget* owner) : TForm(owner) {}
