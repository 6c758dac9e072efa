// The window base class: modal results, the close handler, Escape, the show handler and the
// components in creation order.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"

namespace {

// The modal tests drive a TForm from inside its own modal loop: WhileModal queues a lambda,
// ShowModal blocks and runs it, and the lambda must get the window closed or ShowModal would not
// return. TTestForm counts the calls of the show and close handlers and answers each close with
// Action, which a test may change while the window is open. The lambdas capture locals by
// reference, so those locals must outlive the ShowModal call.
class TTestForm : public TForm {
 public:
  int Shows = 0;
  TCloseAction Action = TCloseAction::caHide;
  int Closes = 0;

 protected:
  void FormShow() override { ++Shows; }
  void FormClose(TCloseAction& action) override {
    ++Closes;
    action = Action;
  }
};

// Runs fn once the modal loop is running.
void WhileModal(std::function<void()> fn) { QTimer::singleShot(0, std::move(fn)); }

}  // namespace

TEST(Form, ModalResultSetByTheWindowIsAnswered) {
  for (int result : {mrOk, mrRetry, mrNo, mrYes}) {
    TTestForm form;
    // Queued before ShowModal, since nothing after that call runs until the window has closed.
    WhileModal([&] { form.SetModalResult(result); });
    EXPECT_EQ(form.ShowModal(), result);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.Closes, 1);
  }
}

TEST(Form, ClosedBySystemAnswersCancel) {
  TTestForm form;
  WhileModal([&] { form.close(); });
  EXPECT_EQ(form.ShowModal(), mrCancel);
}

TEST(Form, CloseHandlerCanKeepTheWindowOpen) {
  TTestForm form;
  form.Action = TCloseAction::caNone;
  WhileModal([&] {
    // Refused by caNone: the call returns with the window still up and the result back at mrNone,
    // so the loop goes on.
    form.SetModalResult(mrOk);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.ModalResult(), mrNone);
    // Without this change the second result would be refused too and the loop would not end.
    form.Action = TCloseAction::caHide;
    form.SetModalResult(mrRetry);
  });
  EXPECT_EQ(form.ShowModal(), mrRetry);
  // One call for the refused mrOk, one for the accepted mrRetry.
  EXPECT_EQ(form.Closes, 2);
}

TEST(Form, EscapeDoesNotCloseAWindow) {
  TTestForm form;
  WhileModal([&] {
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &escape);
    EXPECT_TRUE(form.isVisible());
    form.SetModalResult(mrOk);
  });
  EXPECT_EQ(form.ShowModal(), mrOk);
}

// Enter presses the default button and Escape the Cancel/Close button, as a click would; a
// hidden or disabled button, a key with a modifier or a window without such a button does nothing.
TEST(Form, EnterAndEscapePressTheWindowsDefaultAndCancelButtons) {
  struct Case {
    int Key;
    Qt::KeyboardModifiers Modifiers;
    bool Hidden, Disabled;
    // Also tells which button must be clicked: mrOk the first, mrCancel the second, mrNone
    // neither.
    int Result;  // mrNone: the window stays open
  } cases[] = {
      {Qt::Key_Return, Qt::NoModifier, false, false, mrOk},
      {Qt::Key_Enter, Qt::KeypadModifier, false, false, mrOk},
      {Qt::Key_Escape, Qt::NoModifier, false, false, mrCancel},
      {Qt::Key_Return, Qt::NoModifier, true, false, mrNone},
      {Qt::Key_Escape, Qt::NoModifier, false, true, mrNone},
      {Qt::Key_Return, Qt::ControlModifier, false, false, mrNone},
      {Qt::Key_Escape, Qt::ShiftModifier, false, false, mrNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Key);
    TTestForm form;
    auto* ok = new QPushButton(&form);
    auto* close = new QPushButton(&form);
    ok->setAutoDefault(false);
    close->setAutoDefault(false);
    int okClicks = 0, closeClicks = 0;
    QObject::connect(ok, &QPushButton::clicked, [&] { ++okClicks; form.SetModalResult(mrOk); });
    QObject::connect(close, &QPushButton::clicked, [&] { ++closeClicks; form.SetModalResult(mrCancel); });
    form.SetDefaultButton(ok);
    form.SetCancelButton(close);
    // Matches neither 0 nor 1, so the check below fails if the lambda has not run.
    int stillOpen = -1;
    WhileModal([&] {
      for (QPushButton* b : {ok, close}) {
        b->setHidden(c.Hidden);
        b->setEnabled(!c.Disabled);
      }
      // Sent to a child first, as the focused control would get it.
      QWidget* focus = new QLabel(&form);
      QKeyEvent key(QEvent::KeyPress, c.Key, c.Modifiers);
      // The label ignores the key, so Qt passes it on to the parent form; sendEvent returns only
      // after that, and visibility can be read at once.
      QCoreApplication::sendEvent(focus, &key);
      stillOpen = form.isVisible() ? 1 : 0;
      // Ends the loop where the key did nothing. No button gives mrAbort: Ctrl+Return must leave
      // stillOpen at 1, the result mrAbort and both click counts 0.
      if (form.isVisible()) form.SetModalResult(mrAbort);
    });
    const int result = form.ShowModal();
    EXPECT_EQ(result, c.Result == mrNone ? int(mrAbort) : c.Result);
    EXPECT_EQ(stillOpen, c.Result == mrNone ? 1 : 0);
    EXPECT_EQ(okClicks, c.Result == mrOk ? 1 : 0);
    EXPECT_EQ(closeClicks, c.Result == mrCancel ? 1 : 0);
  }
}

TEST(Form, ShowHandlerRunsOnEveryProgrammaticShow) {
  TTestForm form;
  form.show();
  form.hide();
  WhileModal([&] { form.SetModalResult(mrOk); });
  form.ShowModal();
  // One from show() and one from ShowModal(); hide() adds none.
  EXPECT_EQ(form.Shows, 2);
}

TEST(Form, ComponentsKeepCreationOrderNamesAndClassNames) {
  TTestForm form;
  auto* panel = form.Make<TPanel>(QStringLiteral("Panel1"), &form);
  form.Make<TLabel>(QStringLiteral("Label1"), panel);
  form.Make<QPushButton>(QStringLiteral("Button1"), &form);
  ASSERT_EQ(form.ComponentCount(), 3);
  EXPECT_EQ(form.Components(0)->objectName(), QStringLiteral("Panel1"));
  // The label is a child of the panel, yet the form lists it, at index 1 by creation order.
  EXPECT_STREQ(form.Components(1)->metaObject()->className(), "TLabel");
  EXPECT_EQ(form.Components(1)->parent(), panel);
  // The lookup ignores case.
  EXPECT_EQ(form.FindComponent(QStringLiteral("button1")), form.Components(2));
  EXPECT_EQ(form.Components(3), nullptr);
  EXPECT_EQ(form.Components(-1), nullptr);
}
