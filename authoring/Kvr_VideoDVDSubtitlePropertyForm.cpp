#include "authoring/Kvr_VideoDVDSubtitlePropertyForm.h"

TKvr_Video_DVD_Subtitle_Property_Form* Kvr_Video_DVD_Subtitle_Property_Form = nullptr;

TKvr_Video_DVD_Subtitle_Property_Form::TKvr_Video_DVD_Subtitle_Property_Form(QWidget* owner) : TForm(owner) {}
