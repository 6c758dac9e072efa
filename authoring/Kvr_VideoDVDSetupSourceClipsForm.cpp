#include "authoring/Kvr_VideoDVDSetupSourceClipsForm.h"

TKvr_Video_DVD_Setup_Source_Clips_Form* Kvr_Video_DVD_Setup_Source_Clips_Form = nullptr;

TKvr_Video_DVD_Setup_Source_Clips_Form::TKvr_Video_DVD_Setup_Source_Clips_Form(QWidget* owner) : TForm(owner) {}
