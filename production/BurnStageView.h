#pragma once
// A window's components that show its burn stage: the writer and speed lists (the user's choices
// go back to the stage), the volume edit, the log, the burn bar, Start and Stop.

class QObject;
class TBurnStage;
class TsuiComboBox;
class TsuiEdit;
class TsuiImageButton;
class TsuiMemo;
class TsuiProgressBar;

struct TBurnStageView {
  TsuiComboBox* Writers = nullptr;
  TsuiComboBox* Speeds = nullptr;
  TsuiEdit* VolumeName = nullptr;
  TsuiMemo* Log = nullptr;
  TsuiProgressBar* Bar = nullptr;
  TsuiImageButton* Start = nullptr;
  TsuiImageButton* Stop = nullptr;
};

// The view of a window that publishes these components under these names.
template <class W>
TBurnStageView BurnStageViewOf(W* window) {
  return TBurnStageView{window->suiComboBox_Drive, window->suiComboBox_WriteSpeed, window->suiEdit_VolumeName,
                        window->Memo1,             window->suiProgressBar,         window->suiImageButton_Start,
                        window->suiImageButton_Stop};
}

// Connects the stage and the view both ways for as long as context lives.
void ShowBurnStageIn(TBurnStage& stage, const TBurnStageView& view, QObject* context);
