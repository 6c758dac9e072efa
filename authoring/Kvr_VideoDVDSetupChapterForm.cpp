#include "authoring/Kvr_VideoDVDSetupChapterForm.h"

TKvr_Video_DVD_Setup_Chapter_Form* Kvr_Video_DVD_Setup_Chapter_Form = nullptr;

TKvr_Video_DVD_Setup_Chapter_Form::TKvr_Video_DVD_Setup_Chapter_Form(QWidget* owner) : TForm(owner) {}
