#include "production/Kvr_VideoDVDDiscBuilderForm.h"

TKvr_Video_DVD_Disc_Builder_Form* Kvr_Video_DVD_Disc_Builder_Form = nullptr;

TKvr_Video_DVD_Disc_Builder_Form::TKvr_Video_DVD_Disc_Builder_Form(QWidget* owner) : TForm(owner) {}
