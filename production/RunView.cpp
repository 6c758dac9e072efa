/*
 * Connects a run's signals to a window's controls, so that the run can report without knowing the
 * window.
 */
#include "production/RunView.h"

#include "platform/forms/Controls.h"
#include "platform/forms/Timer.h"
#include "platform/skin/SkinControls.h"
#include "production/ProductionRun.h"

// Each lambda holds its own copy of view, so the caller's may go; the controls must outlive
// context, whose destruction ends the connections.
void ShowRunIn(ProductionRun& run, const TRunView& view, QObject* context) {
  QObject::connect(&run, &ProductionRun::LogLine, context, [view](const QString& line) { view.Log->Add(line); });
  QObject::connect(&run, &ProductionRun::BarChanged, context, [view](TRunBar bar, int position) {
    TsuiProgressBar* target = bar == TRunBar::Converting ? view.Converting
                              : bar == TRunBar::Muxing   ? view.Muxing
                                                         : view.Total;
    target->SetPosition(position);
  });
  QObject::connect(&run, &ProductionRun::LabelChanged, context, [view](TRunLabel label, const QString& text) {
    // Must keep the order of TRunLabel, whose value is the index: FileName is 4, the fifth entry.
    TLabel* const labels[] = {view.UsedTime, view.Fps, view.CurrentTime, view.TotalTime, view.FileName};
    labels[static_cast<int>(label)]->SetCaption(text);
  });
  QObject::connect(&run, &ProductionRun::TimerWanted, context, [view](bool on) { view.Timer->SetEnabled(on); });
}
