/*
 * Wires a burn stage to the widgets that show it, in both directions, through Qt connections bound
 * to a context object. Stage signals fill the lists, log, bar and buttons; the user's picks and
 * the volume text go back into the stage.
 */
#include "production/BurnStageView.h"

#include <QSignalBlocker>

#include "platform/skin/SkinControls.h"
#include "production/BurnStage.h"

namespace {

void Fill(TsuiComboBox* list, const QStringList& items, int current) {
  // Without the blocker, clear and setCurrentIndex would reach SpeedChosen through the speed
  // list's currentIndexChanged connection.
  const QSignalBlocker quiet(list);
  list->clear();
  list->addItems(items);
  list->setCurrentIndex(current);
}

}  // namespace

void ShowBurnStageIn(TBurnStage& stage, const TBurnStageView& view, QObject* context) {
  TBurnStage* s = &stage;
  // The lambdas copy the view, so the caller's struct may go away, but the widgets must live as
  // long as these connections.
  QObject::connect(s, &TBurnStage::LogLine, context, [view](const QString& line) { view.Log->Add(line); });
  QObject::connect(s, &TBurnStage::WritersChanged, context,
                   [view](const QStringList& items, int current) { Fill(view.Writers, items, current); });
  QObject::connect(s, &TBurnStage::WriterSelected, context, [view](int current) {
    const QSignalBlocker quiet(view.Writers);
    view.Writers->setCurrentIndex(current);
  });
  QObject::connect(s, &TBurnStage::SpeedsChanged, context,
                   [view](const QStringList& items, int current) { Fill(view.Speeds, items, current); });
  QObject::connect(s, &TBurnStage::ListsEnabled, context, [view](bool writers, bool speeds) {
    view.Writers->setEnabled(writers);
    view.Speeds->setEnabled(speeds);
  });
  QObject::connect(s, &TBurnStage::BurnProgress, context, [view](int position, int maximum) {
    view.Bar->SetMax(maximum);
    view.Bar->SetPosition(position);
  });
  QObject::connect(s, &TBurnStage::BurnStarted, context, [view] {
    view.Start->hide();
    view.Stop->show();
  });
  // The user's choices only: the stage's own selections run no medium check.
  QObject::connect(view.Writers, &QComboBox::activated, context, [s](int index) { s->WriterChosen(index); });
  QObject::connect(view.Speeds, &QComboBox::currentIndexChanged, context, [s](int index) { s->SpeedChosen(index); });
  // Copies the text already in the edit, since textChanged reports only later changes.
  stage.VolumeName = view.VolumeName->Text();
  QObject::connect(view.VolumeName, &QLineEdit::textChanged, context, [s](const QString& text) { s->VolumeName = text; });
}
