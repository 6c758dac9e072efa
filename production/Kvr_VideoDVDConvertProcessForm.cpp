#include "production/Kvr_VideoDVDConvertProcessForm.h"

TKvr_Video_DVD_Convert_Process_Form* Kvr_Video_DVD_Convert_Process_Form = nullptr;

TKvr_Video_DVD_Convert_Process_Form::TKvr_Video_DVD_Convert_Process_Form(QWidget* owner) : TForm(owner) {}
