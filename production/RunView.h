#pragma once
// A production window's components that show its run: the run's log lines, bars, labels and
// timer wishes land on them.

class ProductionRun;
class QObject;
class TLabel;
class TTimer;
class TsuiMemo;
class TsuiProgressBar;

struct TRunView {
  TsuiMemo* Log = nullptr;
  TsuiProgressBar* Converting = nullptr;  // "Converting Process :"
  TsuiProgressBar* Muxing = nullptr;      // "Muxing Process :"
  TsuiProgressBar* Total = nullptr;       // the run's total, or the burn bar
  TLabel* UsedTime = nullptr;
  TLabel* Fps = nullptr;
  TLabel* CurrentTime = nullptr;
  TLabel* TotalTime = nullptr;
  TLabel* FileName = nullptr;
  TTimer* Timer = nullptr;
};

// The view of a window that publishes these components under these names.
template <class W>
TRunView RunViewOf(W* window) {
  return TRunView{window->Memo1,          window->suiProgressBar1,   window->suiProgressBar2,
                  window->suiProgressBar, window->Label_UsedTime,    window->Label_FPS,
                  window->Label_CurrentFame, window->Label_TotalTime, window->Label_FileName,
                  window->Timer};
}

// Connects the run's reports to the view for as long as context lives.
void ShowRunIn(ProductionRun& run, const TRunView& view, QObject* context);
