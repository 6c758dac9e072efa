#include "production/TKvr_VideoDVDDiscBurningProcessForm.h"

TKvr_Video_DVD_Disc_Burning_Process_Form* Kvr_Video_DVD_Disc_Burning_Process_Form = nullptr;

TKvr_Video_DVD_Disc_Burning_Process_Form::TKvr_Video_DVD_Disc_Burning_Process_Form(QWidget* owner) : TForm(owner) {}
