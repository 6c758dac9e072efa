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
    form.SetModalResult(mrOk);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.ModalResult(), mrNone);
    form.Action = TCloseAction::caHide;
    form.SetModalResult(mrRetry);
  });
  EXPECT_EQ(form.ShowModal(), mrRetry);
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

TEST(Form, ShowHandlerRunsOnEveryProgrammaticShow) {
  TTestForm form;
  form.show();
  form.hide();
  WhileModal([&] { form.SetModalResult(mrOk); });
  form.ShowModal();
  EXPECT_EQ(form.Shows, 2);
}

TEST(Form, ComponentsKeepCreationOrderNamesAndClassNames) {
  TTestForm form;
  auto* panel = form.Make<TPanel>(QStringLiteral("Panel1"), &form);
  form.Make<TLabel>(QStringLiteral("Label1"), panel);
  form.Make<QPushButton>(QStringLiteral("Button1"), &form);
  ASSERT_EQ(form.ComponentCount(), 3);
  EXPECT_EQ(form.Components(0)->objectName(), QStringLiteral("Panel1"));
  EXPECT_STREQ(form.Components(1)->metaObject()->className(), "TLabel");
  EXPECT_EQ(form.Components(1)->parent(), panel);
  EXPECT_EQ(form.FindComponent(QStringLiteral("button1")), form.Components(2));
  EXPECT_EQ(form.Components(3), nullptr);
  EXPECT_EQ(form.Components(-1), nullptr);
}
