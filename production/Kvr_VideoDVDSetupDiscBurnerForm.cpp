#include "production/Kvr_VideoDVDSetupDiscBurnerForm.h"

TKvr_Video_DVD_Setup_Disc_Burner_Form* Kvr_Video_DVD_Setup_Disc_Burner_Form = nullptr;

TKvr_Video_DVD_Setup_Disc_Burner_Form::TKvr_Video_DVD_Setup_Disc_Burner_Form(QWidget* owner) : TForm(owner) {}
