#include "authoring/Kvr_VideoDVDSetupDVDMenuForm.h"

#include <QFileDialog>

#include "platform/forms/Controls.h"
#include "platform/forms/Timer.h"
#include "platform/skin/SkinControls.h"

TKvr_Video_DVD_Setup_DVD_Menu_Form* Kvr_Video_DVD_Setup_DVD_Menu_Form = nullptr;

bool TMenuOpenDialog::Execute(QWidget* parent) {
  FileName = Chooser ? Chooser(Filter) : QFileDialog::getOpenFileName(parent, QString(), FileName, Filter);
  return !FileName.isEmpty();
}

TKvr_Video_DVD_Setup_DVD_Menu_Form::TKvr_Video_DVD_Setup_DVD_Menu_Form(QWidget* owner) : TForm(owner) {
  suiProgressBar = Make<TsuiProgressBar>(QStringLiteral("suiProgressBar"), this);
  Timer = Make<TTimer>(QStringLiteral("Timer"), this);
  Timer->SetEnabled(false);
}

TKvr_Video_DVD_Setup_DVD_Menu_Form::~TKvr_Video_DVD_Setup_DVD_Menu_Form() = default;

bool TKvr_Video_DVD_Setup_DVD_Menu_Form::PrepareMenuForm(bool) { return true; }
void TKvr_Video_DVD_Setup_DVD_Menu_Form::FormShow() {}
void TKvr_Video_DVD_Setup_DVD_Menu_Form::FormClose(TCloseAction&) {}
bool TKvr_Video_DVD_Setup_DVD_Menu_Form::eventFilter(QObject* watched, QEvent* event) {
  return TForm::eventFilter(watched, event);
}
