/*
 * Drives the text property window from outside: the tests load it with SetFontAndText, change its
 * controls in code, and read the outcome from the sample label or through GetFontAndText.
 * ShowModal does not return until the window is answered, so tests that need an answer queue their
 * clicks before calling it. Each test gets a new Form with its fixture, while loops inside a test
 * keep working on the same one.
 */
#include <gtest/gtest.h>

#include <QTimer>

#include "authoring/Kvr_VideoDVDTextPropertyForm.h"
#include "platform/forms/Controls.h"
#include "platform/skin/SkinControls.h"
#include "tests/authoring/props/PropsFixture.h"

namespace {

class TextPropertyFormTest : public PropsFixture {
 protected:
  // No test compares a family with this literal name; they compare the controls with each other,
  // so the choice of family matters less than the size 14 and the colour.
  static TFont Font(bool bold = false) {
    TFont font;
    font.Font = QFont(QStringLiteral("DejaVu Sans"), 14);
    font.Font.setBold(bold);
    font.Color = QColor(0, 0, 128);
    return font;
  }
  TKvr_Video_DVD_Text_Property_Form Form;
};

TEST_F(TextPropertyFormTest, HandsTheFontAndTextBackThroughOk) {
  Form.SetFontAndText(Font(), QStringLiteral("My Holiday"));
  EXPECT_EQ(Form.suiEdit_Sample->Text(), "My Holiday");
  EXPECT_EQ(Form.Label_Sample->Caption(), "My Holiday");
  EXPECT_EQ(Form.suiFontSizeComboBox->FontSize(), 14);
  EXPECT_EQ(Form.suiColorBox->Selected(), QColor(0, 0, 128));
  // The sample is as high as its font needs and sits centred in its box.
  const QRect box = Form.suiGroupBox2->rect();
  EXPECT_TRUE(box.contains(Form.Label_Sample->geometry())) << Form.Label_Sample->width();
  EXPECT_GE(Form.Label_Sample->height(), QFontMetrics(Form.Label_Sample->font()).height());
  EXPECT_GE(Form.Label_Sample->width(), QFontMetrics(Form.Label_Sample->font()).horizontalAdvance("My Holiday"));
  // Integer division drops the odd half pixel: a box 185 wide around a label 100 wide gives x =
  // 42.
  EXPECT_EQ(Form.Label_Sample->x(), (box.width() - Form.Label_Sample->width()) / 2);

  TFont font;
  QString text;
  // The zero timer fires only once ShowModal runs its event loop, so the edits and the OK click
  // happen while the window is open. Queued after ShowModal, they would never run and the test
  // would hang.
  QTimer::singleShot(0, &Form, [&] {
    Form.suiEdit_Sample->setText(QStringLiteral("A much longer title than the sample can show"));
    Form.suiFontSizeComboBox->SetFontSize(20);
    Form.suiColorBox->SetSelected(Qt::red);
    Form.suiImageButton2->click();
  });
  ASSERT_EQ(Form.ShowModal(), mrOk);
  Form.GetFontAndText(font, text);
  EXPECT_EQ(text, "A much longer title than the sample can show");  // the edit's text, never the sample's
  // The sample shows the beginning, as much as fits the box.
  EXPECT_TRUE(text.startsWith(Form.Label_Sample->Caption()));
  // The prefix check alone would also pass with the whole text shown; the shorter length proves
  // that it was cut.
  EXPECT_LT(Form.Label_Sample->Caption().size(), text.size());
  EXPECT_LE(Form.Label_Sample->width(), 170);
  EXPECT_TRUE(Form.suiGroupBox2->rect().contains(Form.Label_Sample->geometry()));
  EXPECT_EQ(font.Size(), 20);
  EXPECT_EQ(font.Color, QColor(Qt::red));
  EXPECT_EQ(font.Name(), Form.Label_Sample->font().family());
}

TEST_F(TextPropertyFormTest, StyleComesFromTheListAndTheEffectBoxes) {
  struct Case {
    int style;
    bool strike, under;
    bool bold, italic;
  };
  // Index 1 adds italic, 2 bold and 3 both. Row 2 has underline without strike-out, so mixing up
  // the two boxes would show.
  const Case cases[] = {{0, false, false, false, false}, {1, false, false, false, true},
                        {2, false, true, true, false},   {3, true, true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    // Loading a bold font makes styles 0 and 1 prove that choosing from the list also takes bold
    // away.
    Form.SetFontAndText(Font(true), QStringLiteral("x"));
    Form.suiCheckBox1->setChecked(c.strike);
    Form.suiCheckBox2->setChecked(c.under);
    // A combo box signals a change only when its index differs. Style 0 therefore goes by way of
    // 1, and the others by way of 0.
    Form.suiComboBox->setCurrentIndex(c.style == 0 ? 1 : 0);  // a change, whatever the list held
    Form.suiComboBox->setCurrentIndex(c.style);
    // The receiving font starts out plain, so bold or italic found in it afterwards must come from
    // the form.
    TFont font = Font();
    QString text;
    Form.GetFontAndText(font, text);
    EXPECT_EQ(font.Font.bold(), c.bold);
    EXPECT_EQ(font.Font.italic(), c.italic);
    EXPECT_EQ(font.Font.strikeOut(), c.strike);
    EXPECT_EQ(font.Font.underline(), c.under);
  }
}

TEST_F(TextPropertyFormTest, ABoldFontStaysBoldUntilTheStyleIsTouched) {
  Form.SetFontAndText(Font(true), QStringLiteral("x"));
  TFont font;
  QString text;
  Form.GetFontAndText(font, text);
  EXPECT_TRUE(font.Font.bold());
  // Loading a bold font leaves the list on its regular entry. Touching an effect box builds the
  // whole style again from list and boxes, which is where the bold is lost.
  Form.suiCheckBox2->click();  // "  Underline"
  Form.GetFontAndText(font, text);
  EXPECT_TRUE(font.Font.underline());
  EXPECT_FALSE(font.Font.bold());  // the list shows "Regular"
}

TEST_F(TextPropertyFormTest, ChangingTheFontKeepsTheSampleSize) {
  Form.SetFontAndText(Font(), QStringLiteral("x"));
  QFont other = Form.suiFontComboBox->currentFont();
  // Takes the first family that differs from the current one. With a single family in the list
  // nothing changes, and the first expectation below fails.
  for (int i = 0; i < Form.suiFontComboBox->count(); ++i)
    if (Form.suiFontComboBox->itemText(i) != other.family()) {
      Form.suiFontComboBox->setCurrentIndex(i);
      break;
    }
  EXPECT_NE(Form.Label_Sample->font().family(), other.family());
  EXPECT_EQ(Form.Label_Sample->font().family(), Form.suiFontComboBox->currentFont().family());
  EXPECT_EQ(Form.suiFontSizeComboBox->FontName(), Form.suiFontComboBox->currentFont().family());
  EXPECT_EQ(Form.Label_Sample->font().pointSize(), 14);
  EXPECT_EQ(Form.suiFontSizeComboBox->FontSize(), 14);
}

// A white title is shown on a dark ground, a dark one on a light ground: the sample always reads.
TEST_F(TextPropertyFormTest, TheSampleStandsOutFromItsGround) {
  // The grey values are 255, 215, 20 and 0. A ground 100 away must thus be at most 155 and 115 for
  // the first two, and at least 120 and 100 for the others.
  for (const QColor colour : {QColor(Qt::white), QColor(255, 255, 0), QColor(0, 0, 128), QColor(Qt::black)}) {
    TFont font = Font(true);
    font.Color = colour;
    Form.SetFontAndText(font, QStringLiteral("My Title"));
    Form.show();
    const QImage picture = Form.Label_Sample->grab().toImage();
    Form.hide();
    const int ground = qGray(picture.pixel(1, 1));
    EXPECT_GE(std::abs(ground - qGray(colour.rgb())), 100) << colour.name().toStdString();
    // The text's own colour is drawn, away from the edges.
    int text = 0;
    // The ground is at least 100 grey levels from the text colour, so a tolerance of 30 counts
    // text pixels without counting the ground.
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x)
        if (std::abs(qGray(picture.pixel(x, y)) - qGray(colour.rgb())) < 30) ++text;
    EXPECT_GT(text, 40) << colour.name().toStdString();
  }
  // Choosing another colour in the box changes the ground with it.
  Form.suiColorBox->SetSelected(Qt::white);
  // This is the ground under white text, hence the dark one; black text must raise it by more than
  // 100.
  const int light = qGray(Form.Label_Sample->palette().color(QPalette::Window).rgb());
  Form.suiColorBox->SetSelected(Qt::black);
  EXPECT_GT(qGray(Form.Label_Sample->palette().color(QPalette::Window).rgb()), light + 100);
}

TEST_F(TextPropertyFormTest, CancelAndTheTitleBarButtonAnswerCancel) {
  // The second round opens the same Form again, so a cancelled window must be able to run modally
  // once more.
  for (TsuiImageButton* button : {Form.suiImageButton1, Form.suiImageButton_Close}) {
    QTimer::singleShot(0, &Form, [button] { button->click(); });
    EXPECT_EQ(Form.ShowModal(), mrCancel);
  }
}

}  // namespace
