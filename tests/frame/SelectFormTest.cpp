/*
 * Drives the target selection window through its modal loop and checks the description, captions
 * and marker it shows and the target number it answers. Run sets the mode, queues the test's
 * clicks and blocks until the window closes, so expectations inside the actions see the open
 * window and those after Run see the final Target. The texts come from a language file written by
 * the test, whose numbering lets each expected text be computed from mode and target.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <functional>

#include "frame/LanguageLoader.h"
#include "frame/TKvr_VideoDVDSelectForm.h"
#include "platform/forms/Controls.h"
#include "platform/skin/SkinControls.h"
#include "tests/frame/LanguageFileFixture.h"

namespace {

// Numbered texts 204 .. 212 as "Description n", the target captions 314 .. 322 as "Target n", and a
// caption of the section the window must not show.
QString DescriptionFile(const QString& tag = QStringLiteral("Description")) {
  // Three tasks with three targets each make nine texts per block, and bold is set here so that a
  // test can see the section's font style being applied.
  QString text = QStringLiteral("[TKvr_Video_DVD_Select_Form]\nLabel_DVD.Caption=Graver DVD\nLabel_DVD.Bold=1\n[LangText]\n");
  for (int n = 204; n <= 212; ++n) text += QStringLiteral("STR_%1=%2 %1\n").arg(n).arg(tag);
  for (int n = 314; n <= 322; ++n) text += QStringLiteral("STR_%1=Target %1\n").arg(n);
  return text;
}

// The event goes straight to the widget and is handled before the call returns, so a test can
// check the effect on its next line without moving the real pointer.
void MoveMouseOver(QWidget* widget, QPoint at = QPoint(5, 5)) {
  QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &move);
}

class SelectFormTest : public LanguageFileFixture {
 protected:
  // Form is already constructed when this body runs, so the tests rely on the window reading these
  // texts when it is shown, not when it is built.
  SelectFormTest() { WriteLanguage(DescriptionFile()); }

  // Shows the window modally for the task, runs the actions once it is up, answers Target.
  int Run(int mode, const std::function<void()>& actions) {
    // The zero timer fires only once the modal loop is running. The actions must end by closing
    // the window, or ShowModal would not return.
    Form.Mode = mode;
    QTimer::singleShot(0, &Form, actions);
    Form.ShowModal();
    return Form.Target;
  }
  QString Memo() const { return Form.Memo1->toPlainText(); }

  TKvr_Video_DVD_Select_Form Form;
};

TEST_F(SelectFormTest, DescriptionsFollowTaskAndTarget) {
  // Slot 0 stays empty so that the target numbers 1 to 3 index these arrays directly.
  TsuiImageButton* pictures[4] = {nullptr, Form.suiImageButton_SelectDVD, Form.suiImageButton_SelectSVCD,
                                  Form.suiImageButton_SelectVCD};
  TsuiImageButton* smalls[4] = {nullptr, Form.suiImageButton3, Form.suiImageButton4, Form.suiImageButton5};
  const int markerLeft[4] = {0, 96, 274, 451};
  for (int mode = 0; mode < 3; ++mode)
    for (int target = 1; target <= 3; ++target) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " target " << target);
      for (TsuiImageButton** buttons : {pictures, smalls}) {
        const int chosen = Run(mode, [&] {
          // The window opens on target 1, so the first text is 204 + 3 * mode. Mode 2 with target
          // 3 ends at 204 + 6 + 2 = 212.
          EXPECT_EQ(Memo(), QStringLiteral("Description %1").arg(204 + 3 * mode));
          buttons[target]->click();
          EXPECT_EQ(Memo(), QStringLiteral("Description %1").arg(204 + 3 * mode + target - 1));
          EXPECT_EQ(Form.suiImageButton6->pos(), QPoint(markerLeft[target], 192));
          for (int t = 1; t <= 3; ++t) EXPECT_EQ(Form.DescriptionShown[t], t == target);
          Form.suiImageButton2->click();
        });
        EXPECT_EQ(chosen, target);
      }
    }
}

TEST_F(SelectFormTest, OkWithoutAClickIsDvdAndEveryShowStartsWithDvd) {
  // This run leaves target 3 chosen in the same Form, so the next one shows that the choice is not
  // carried over.
  EXPECT_EQ(Run(0, [&] {
              Form.suiImageButton_SelectVCD->click();
              Form.suiImageButton2->click();
            }),
            3);
  EXPECT_EQ(Run(0, [&] { Form.suiImageButton2->click(); }), 1);
  EXPECT_EQ(Form.suiImageButton6->pos(), QPoint(96, 192));
}

TEST_F(SelectFormTest, EveryWayOutButOkAnswersNoChoice) {
  const std::pair<const char*, std::function<void()>> exits[] = {
      {"Cancel", [&] { Form.suiImageButton1->click(); }},
      {"frame close button", [&] { Form.suiImageButton_Close->click(); }},
      {"closed by the system", [&] { Form.close(); }},
      {"Escape", [&] {
         QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         QCoreApplication::sendEvent(&Form, &escape);
       }},
  };
  for (const auto& [name, leave] : exits) {
    SCOPED_TRACE(name);
    // Target 3 is picked before leaving, so an answer of 0 proves that the exit discards a choice
    // already made.
    EXPECT_EQ(Run(1, [&] {
                Form.suiImageButton_SelectVCD->click();
                leave();
              }),
              0);
  }
}

TEST_F(SelectFormTest, HoverShowsAndBackgroundRestoresTheChosenDescription) {
  Run(2, [&] {
    MoveMouseOver(Form.suiImageButton_SelectSVCD);
    EXPECT_EQ(Memo(), QStringLiteral("Description 211"));
    EXPECT_TRUE(Form.DescriptionShown[2]);
    EXPECT_EQ(Form.Target, 1);
    // Moving within the same picture does not refill the text box.
    int refills = 0;
    // Connected after the first hover, so that only later refills are counted. The small button 4
    // belongs to the same target as the SVCD picture and must not refill the box either.
    QObject::connect(Form.Memo1, &QPlainTextEdit::textChanged, &Form, [&] { ++refills; });
    MoveMouseOver(Form.suiImageButton_SelectSVCD, QPoint(40, 40));
    MoveMouseOver(Form.suiImageButton4);
    EXPECT_EQ(refills, 0);
    // Target is still 1 because hovering chooses nothing, so the background brings back 204 + 3 *
    // 2 = 210.
    MoveMouseOver(Form.suiSkinForm1);
    EXPECT_EQ(Memo(), QStringLiteral("Description 210"));
    EXPECT_TRUE(Form.DescriptionShown[1]);
    EXPECT_FALSE(Form.DescriptionShown[2]);
    Form.suiImageButton2->click();
  });
}

TEST_F(SelectFormTest, CaptionsAreTheTasksInTheFilesLanguage) {
  const QStringList expected[3] = {{"Target 314", "Target 315", "Target 316"},
                                   {"Target 317", "Target 318", "Target 319"},
                                   {"Target 320", "Target 321", "Target 322"}};
  for (int mode = 0; mode < 3; ++mode) {
    SCOPED_TRACE(mode);
    Run(mode, [&] {
      // Captions count like the descriptions, from 314 + 3 * mode, while the bold style still
      // comes from the form's section.
      EXPECT_EQ(QStringList({Form.Label_DVD->Caption(), Form.Label_SVCD->Caption(), Form.Label_VCD->Caption()}),
                expected[mode]);
      EXPECT_TRUE(Form.Label_DVD->font().bold());
      Form.suiImageButton2->click();
    });
  }
}

TEST_F(SelectFormTest, EveryShowReadsTheCurrentLanguage) {
  WriteLanguage(DescriptionFile(QStringLiteral("Beschreibung")), QStringLiteral("German.ini"));
  s_LanguageFile = QStringLiteral("German.ini");
  Run(0, [&] {
    EXPECT_EQ(Memo(), QStringLiteral("Beschreibung 204"));
    Form.suiImageButton2->click();
  });
  // No such file is written, so the opening text and the one after a click both fall back to the
  // missing-text marker.
  s_LanguageFile = QStringLiteral("Missing.ini");
  Run(0, [&] {
    EXPECT_EQ(Memo(), LangTextMissing);
    Form.suiImageButton_SelectSVCD->click();
    EXPECT_EQ(Memo(), LangTextMissing);
    Form.suiImageButton2->click();
  });
}

TEST_F(SelectFormTest, LayoutAndCloseHint) {
  EXPECT_EQ(Form.suiImageButton_Close->toolTip(), QStringLiteral("Close"));
  EXPECT_EQ(Form.size(), QSize(567, 400));
  EXPECT_EQ(Form.Memo1->geometry(), QRect(27, 239, 514, 79));
  EXPECT_TRUE(Form.Memo1->isReadOnly());
}

}  // namespace
