/*
 * Checks how a language file's captions, fonts, hints and list items reach the components of a
 * window, and how numbered texts are looked up. Most tests write a small ini file through the
 * fixture, build a TestWindow in a known state, call ApplyLanguageToForm with a section name and
 * compare the components afterwards. The global s_LanguageFile picks the file, and the section
 * name picks the keys and, for some windows, the treatment of lists. The last two tests use the
 * shipped files in place of the fixture.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QSet>

#include "frame/LanguageLoader.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/IniFile.h"
#include "platform/skin/SkinControls.h"
#include "tests/frame/LanguageFileFixture.h"

namespace {

// A label class of its own: exact class matching must pass it by.
class TDerivedLabel : public TLabel {
  Q_OBJECT
 public:
  using TLabel::TLabel;
};

// Supplies the values that a component without usable font keys of its own falls back to: the
// tests below expect DejaVu Sans, size 11 and charset 134 from here.
const QString MainSection = QStringLiteral("[Main]\nCharset=134\nDefaultFontSize=11\nDefaultFontName=DejaVu Sans\n");

// A window with one component of each kind, in a known design-time state.
struct TestWindow {
  // The components are made through this form and are not deleted here; the pointers below are
  // only for the tests to reach them.
  TForm Form;
  TLabel* Label;
  TsuiButton* Button;
  TsuiComboBox* Combo;
  TsuiGroupBox* Group;
  TsuiCheckBox* Check;
  TsuiRadioGroup* Radio;

  TestWindow() {
    Label = Form.Make<TLabel>(QStringLiteral("Label1"), &Form);
    Label->SetCaption(QStringLiteral("Design"));
    // Differs from the defaults in MainSection in family, size, bold and italic, so a font left
    // from the design can be told from a loaded one.
    QFont design(QStringLiteral("DejaVu Serif"), 14);
    design.setItalic(true);
    design.setBold(true);
    Label->setFont(design);
    Button = Form.Make<TsuiButton>(QStringLiteral("suiButton_Insert"), &Form);
    Button->SetCaption(QStringLiteral("Insert"));
    Button->setFont(design);
    Combo = Form.Make<TsuiComboBox>(QStringLiteral("suiComboBox_Engine"), &Form);
    Combo->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    // The last entry is selected on purpose: a box left alone shows 2, a refilled one that starts
    // over shows 0 and an emptied one shows -1.
    Combo->setCurrentIndex(2);
    Group = Form.Make<TsuiGroupBox>(QStringLiteral("suiGroupBox1"), &Form);
    Group->SetCaption(QStringLiteral("Group"));
    Check = Form.Make<TsuiCheckBox>(QStringLiteral("suiCheckBox1"), &Form);
    Check->SetCaption(QStringLiteral("Check"));
    Radio = Form.Make<TsuiRadioGroup>(QStringLiteral("suiRadioGroup1"), &Form);
    Radio->SetItems({QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")});
    // Neither the first entry nor none, so the clip list test can tell a kept selection from a
    // reset one.
    Radio->SetItemIndex(1);
  }
};

class LanguageLoaderTest : public LanguageFileFixture {};

// One row gives the keys to write and the label expected afterwards. The caption "Design" also
// marks the row in which the label must be left untouched, italic included.
struct CaptionCase {
  const char* Name;
  const char* Keys;  // the label's keys in section [W]
  const char* Caption;
  const char* Family;
  int Size;
  bool Bold;
  int Charset;
};

// For a label the caption decides everything: without one, the font keys are ignored too, so
// FontSize=20 leaves the size at 14. With one, the font is built anew from the keys and the [Main]
// defaults.
TEST_F(LanguageLoaderTest, CaptionLoaderReadsEachKeyWithItsDefault) {
  // Numbers are read leniently. Charset $180 is 384, of which the low byte 0x80, or 128, is kept.
  // Bold is a number and not a word: "true" counts as not bold, while 2 and 0x1 both count as
  // bold. A charset or size of 0 means the default, just as an absent key does.
  const CaptionCase cases[] = {
      {"empty caption keeps everything", "Label1.FontName=Liberation Serif\nLabel1.FontSize=20\n", "Design",
       "DejaVu Serif", 14, true, 1},
      {"NoName gives the default name", "Label1.Caption=Hello\nLabel1.FontName=NoName\n", "Hello", "DejaVu Sans", 11,
       false, 134},
      {"own font name, size and charset", "Label1.Caption=Hi\nLabel1.FontName=Liberation Mono\nLabel1.FontSize=7\nLabel1.Charset=128\n",
       "Hi", "Liberation Mono", 7, false, 128},
      {"charset 0 and size 0 give the defaults", "Label1.Caption=Hi\nLabel1.Charset=0\nLabel1.FontSize=0\n", "Hi",
       "DejaVu Sans", 11, false, 134},
      {"charset keeps its low byte", "Label1.Caption=Hi\nLabel1.Charset=$180\n", "Hi", "DejaVu Sans", 11, false, 0x80},
      {"bold as the word true is not bold", "Label1.Caption=Hi\nLabel1.Bold=true\n", "Hi", "DejaVu Sans", 11, false, 134},
      {"bold 2", "Label1.Caption=Hi\nLabel1.Bold=2\n", "Hi", "DejaVu Sans", 11, true, 134},
      {"bold 0x1", "Label1.Caption=Hi\nLabel1.Bold=0x1\n", "Hi", "DejaVu Sans", 11, true, 134},
      {"bold 0", "Label1.Caption=Hi\nLabel1.Bold=0\n", "Hi", "DejaVu Sans", 11, false, 134},
  };
  for (const CaptionCase& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteLanguage(MainSection + QStringLiteral("[W]\n") + QString::fromUtf8(c.Keys));
    // A new window for each case, so that the font set by one row cannot pass for the result of
    // the next.
    TestWindow w;
    ApplyLanguageToForm(&w.Form, QStringLiteral("W"));
    EXPECT_EQ(w.Label->Caption(), QString::fromUtf8(c.Caption));
    EXPECT_EQ(w.Label->font().family(), QString::fromUtf8(c.Family));
    EXPECT_EQ(w.Label->font().pointSize(), c.Size);
    EXPECT_EQ(w.Label->font().bold(), c.Bold);
    EXPECT_EQ(FontCharset(w.Label), c.Charset);
    // A caption given drops any design-time style but bold.
    EXPECT_EQ(w.Label->font().italic(), QString::fromUtf8(c.Caption) == QLatin1String("Design"));
  }
}

TEST_F(LanguageLoaderTest, HintSwitchesHintsOn) {
  // The button is given a hint but no caption, so its hint has to work without one.
  WriteLanguage(MainSection + QStringLiteral("[W]\nLabel1.Caption=Hi\nLabel1.Hint=Tip\nsuiButton_Insert.Hint=Press\n"));
  TestWindow w;
  // Hints must be off at the start, or the checks after the pass would prove nothing.
  ASSERT_FALSE(ShowHint(w.Label));
  ApplyLanguageToForm(&w.Form, QStringLiteral("W"));
  EXPECT_EQ(w.Label->toolTip(), QStringLiteral("Tip"));
  EXPECT_TRUE(ShowHint(w.Label));
  EXPECT_EQ(w.Button->toolTip(), QStringLiteral("Press"));
  EXPECT_TRUE(ShowHint(w.Button));
}

TEST_F(LanguageLoaderTest, CheckBoxesAndGroupBoxesTakeTheirCaptions) {
  WriteLanguage(MainSection + QStringLiteral("[W]\nsuiGroupBox1.Caption=Options\nsuiCheckBox1.Caption=Auto split\nsuiCheckBox1.Bold=1\n"));
  TestWindow w;
  ApplyLanguageToForm(&w.Form, QStringLiteral("W"));
  EXPECT_EQ(w.Group->Caption(), QStringLiteral("Options"));
  EXPECT_EQ(w.Check->Caption(), QStringLiteral("Auto split"));
  EXPECT_TRUE(w.Check->font().bold());
  // The group box has only a caption in the file, yet its font changes as well: the family comes
  // from [Main].
  EXPECT_EQ(w.Group->font().family(), QStringLiteral("DejaVu Sans"));
}

// Unlike a label, a button gets its font even when the file gives no caption: the design's 14
// point bold italic becomes 10 point and plain, while "Insert" stays.
TEST_F(LanguageLoaderTest, ButtonsTakeTheirFontAtEveryPassCaptionOnlyWhenGiven) {
  WriteLanguage(MainSection + QStringLiteral("[W]\nsuiButton_Insert.FontSize=10\n"));
  TestWindow w;
  ApplyLanguageToForm(&w.Form, QStringLiteral("W"));
  EXPECT_EQ(w.Button->Caption(), QStringLiteral("Insert"));
  EXPECT_EQ(w.Button->font().family(), QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(w.Button->font().pointSize(), 10);
  // Bold in the layout, shown without bold unless the file says so.
  EXPECT_FALSE(w.Button->font().bold());
  EXPECT_FALSE(w.Button->font().italic());

  // The same window gets a second pass, so Bold=1 has to bring back the bold that the first pass
  // took away.
  WriteLanguage(MainSection + QStringLiteral("[W]\nsuiButton_Insert.Caption=Einfügen\nsuiButton_Insert.Bold=1\n"));
  ApplyLanguageToForm(&w.Form, QStringLiteral("W"));
  EXPECT_EQ(w.Button->Caption(), QStringLiteral("Einfügen"));
  EXPECT_TRUE(w.Button->font().bold());
}

TEST_F(LanguageLoaderTest, ComboBoxItemCounts) {
  struct Case {
    const char* Name;
    const char* Keys;
    QStringList Items;
    int Index;
  };
  // The count decides, not the Item keys. Absent or 0, it leaves the entries and index 2 alone. A
  // count of 3 with only Item0 given adds two blank entries and selects the first. A negative
  // count empties the box, which leaves index -1.
  const Case cases[] = {
      {"no count leaves the box", "suiComboBox_Engine.Item0=zzz\n", {"a", "b", "c"}, 2},
      {"count 0 leaves the box", "suiComboBox_Engine.ItemCount=0\nsuiComboBox_Engine.Item0=zzz\n", {"a", "b", "c"}, 2},
      {"three with one given", "suiComboBox_Engine.ItemCount=3\nsuiComboBox_Engine.Item0=One\n", {"One", "", ""}, 0},
      {"negative empties", "suiComboBox_Engine.ItemCount=-4\nsuiComboBox_Engine.Item0=One\n", {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteLanguage(MainSection + QStringLiteral("[W]\n") + QString::fromUtf8(c.Keys));
    TestWindow w;
    ApplyLanguageToForm(&w.Form, QStringLiteral("W"));
    QStringList items;
    for (int i = 0; i < w.Combo->count(); ++i) items << w.Combo->itemText(i);
    EXPECT_EQ(items, c.Items);
    EXPECT_EQ(w.Combo->currentIndex(), c.Index);
  }
}

// The count comes from a text file, so it is cut to MaxLanguageItemCount; taken as written, it
// would ask for two billion entries.
TEST_F(LanguageLoaderTest, HugeItemCountIsBounded) {
  WriteLanguage(MainSection + QStringLiteral("[W]\nsuiComboBox_Engine.ItemCount=2000000000\nsuiComboBox_Engine.Item5=Six\n"));
  TestWindow w;
  ApplyLanguageToForm(&w.Form, QStringLiteral("W"));
  EXPECT_EQ(w.Combo->count(), MaxLanguageItemCount);
  // Entries below the limit still get their own text at their own place.
  EXPECT_EQ(w.Combo->itemText(5), QStringLiteral("Six"));
}

TEST_F(LanguageLoaderTest, ComboSelectionByWindow) {
  // Each device box has one entry, "none", in the file against two real ones in the window, so a
  // refill cannot go unnoticed.
  const QString keys = QStringLiteral(
      "suiComboBox_Engine.ItemCount=3\nsuiComboBox_Engine.Item0=P\nsuiComboBox_Engine.Item1=Q\nsuiComboBox_Engine.Item2=R\n"
      "suiComboBox_Drive.ItemCount=1\nsuiComboBox_Drive.Item0=none\n"
      "suiComboBox_WriteSpeed.ItemCount=1\nsuiComboBox_WriteSpeed.Item0=none\n");
  struct Case {
    const char* Section;
    int EngineIndex;
    bool DriveCombosTouched;
  };
  // The keys are the same in all three sections; only the window's name makes the difference. The
  // builder window keeps index 2, the burning window goes back to 0 but leaves the drive and speed
  // boxes alone, and the convert window goes back to 0 and refills those too.
  const Case cases[] = {
      {"TKvr_Video_DVD_Disc_Builder_Form", 2, false},
      {"TKvr_Video_DVD_Disc_Burning_Process_Form", 0, false},
      {"TKvr_Video_DVD_Convert_Process_Form", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Section);
    const QString section = QString::fromLatin1(c.Section);
    WriteLanguage(MainSection + QLatin1Char('[') + section + QStringLiteral("]\n") + keys);
    TestWindow w;
    auto* drive = w.Form.Make<TsuiComboBox>(QStringLiteral("suiComboBox_Drive"), &w.Form);
    drive->addItems({QStringLiteral("/dev/sr0"), QStringLiteral("/dev/sr1")});
    drive->setCurrentIndex(1);
    auto* speed = w.Form.Make<TsuiComboBox>(QStringLiteral("suiComboBox_WriteSpeed"), &w.Form);
    speed->addItems({QStringLiteral("4x"), QStringLiteral("8x")});
    speed->setCurrentIndex(1);
    // Twice: the refill happens at every show.
    for (int pass = 0; pass < 2; ++pass) {
      // Set again before each pass, because the pass before may have moved it to 0; otherwise the
      // second round could not tell a reset from an index left alone.
      w.Combo->setCurrentIndex(2);
      ApplyLanguageToForm(&w.Form, section);
      EXPECT_EQ(w.Combo->itemText(0), QStringLiteral("P"));
      EXPECT_EQ(w.Combo->currentIndex(), c.EngineIndex);
    }
    EXPECT_EQ(drive->itemText(0) == QStringLiteral("none"), c.DriveCombosTouched);
    EXPECT_EQ(speed->itemText(0) == QStringLiteral("none"), c.DriveCombosTouched);
    // The two device boxes must keep the user's choice as well as their entries, so index 1 has to
    // survive both passes.
    if (!c.DriveCombosTouched) {
      EXPECT_EQ(drive->currentIndex(), 1);
      EXPECT_EQ(speed->currentIndex(), 1);
    }
  }
}

TEST_F(LanguageLoaderTest, RadioGroupsOnlyInTheClipListWindow) {
  const QString keys = QStringLiteral(
      "suiRadioGroup1.ItemCount=3\nsuiRadioGroup1.Caption=Engine\nsuiRadioGroup1.Item0=Fast\n"
      "suiRadioGroup1.Item1=Good\nsuiRadioGroup1.Item2=Best\n");
  // Both sections hold the same keys, so only the section name can explain why one window's group
  // changes and the other's does not.
  WriteLanguage(MainSection + QStringLiteral("[TKvr_Video_DVD_Setup_Source_Clips_Form]\n") + keys +
                QStringLiteral("[W]\n") + keys);
  {
    TestWindow w;
    ApplyLanguageToForm(&w.Form, QStringLiteral("W"));
    EXPECT_EQ(w.Radio->Items(), QStringList({"x", "y", "z"}));
    // TestWindow gives the radio group no caption, so an empty one means it was left alone.
    EXPECT_EQ(w.Radio->Caption(), QString());
  }
  TestWindow w;
  ApplyLanguageToForm(&w.Form, QStringLiteral("TKvr_Video_DVD_Setup_Source_Clips_Form"));
  EXPECT_EQ(w.Radio->Items(), QStringList({"Fast", "Good", "Best"}));
  EXPECT_EQ(w.Radio->Caption(), QStringLiteral("Engine"));
  // The refill keeps the selected position: index 1 was "y" and is now "Good".
  EXPECT_EQ(w.Radio->ItemIndex(), 1);
}

TEST_F(LanguageLoaderTest, OnlyExactClassNamesAreHandled) {
  // The file has keys for all three components by name, so nothing but their class can keep the
  // loader from using them.
  WriteLanguage(MainSection + QStringLiteral(
                                  "[W]\nsuiImageButton1.Caption=Changed\nsuiFontBox.ItemCount=2\nsuiFontBox.Item0=X\n"
                                  "Derived.Caption=Changed\n"));
  TForm form;
  auto* image = form.Make<TsuiImageButton>(QStringLiteral("suiImageButton1"), &form);
  image->SetCaption(QStringLiteral("Image"));
  // Taken before the pass, as is the font box's count below, because the test sets neither of them
  // itself and can only compare before with after.
  const QFont imageFont = image->font();
  auto* fonts = form.Make<TsuiFontComboBox>(QStringLiteral("suiFontBox"), &form);
  const int fontCount = fonts->count();
  auto* derived = form.Make<TDerivedLabel>(QStringLiteral("Derived"), &form);
  derived->SetCaption(QStringLiteral("Mine"));
  ApplyLanguageToForm(&form, QStringLiteral("W"));
  EXPECT_EQ(image->Caption(), QStringLiteral("Image"));
  EXPECT_EQ(image->font(), imageFont);
  EXPECT_EQ(fonts->count(), fontCount);
  EXPECT_EQ(derived->Caption(), QStringLiteral("Mine"));
}

// Covers both ways the text can change between passes: the same file with new content, and another
// file name in s_LanguageFile. A copy kept from the first pass would still show "First".
TEST_F(LanguageLoaderTest, EveryPassReadsTheFileAfresh) {
  WriteLanguage(MainSection + QStringLiteral("[W]\nLabel1.Caption=First\n"));
  WriteLanguage(MainSection + QStringLiteral("[W]\nLabel1.Caption=Zweite\n"), QStringLiteral("Other.ini"));
  TestWindow w;
  ApplyLanguageToForm(&w.Form, QStringLiteral("W"));
  EXPECT_EQ(w.Label->Caption(), QStringLiteral("First"));
  WriteLanguage(MainSection + QStringLiteral("[W]\nLabel1.Caption=Second\n"));
  ApplyLanguageToForm(&w.Form, QStringLiteral("W"));
  EXPECT_EQ(w.Label->Caption(), QStringLiteral("Second"));
  // Changed without restoring it here; the fixture's destructor puts the old name back.
  s_LanguageFile = QStringLiteral("Other.ini");
  ApplyLanguageToForm(&w.Form, QStringLiteral("W"));
  EXPECT_EQ(w.Label->Caption(), QStringLiteral("Zweite"));
}

// The Lang folder exists but the file was never written. Labels and combo boxes keep their design,
// while a button still gets a font, now from the loader's own defaults: MS Sans Serif, size 8, not
// bold, charset 1.
TEST_F(LanguageLoaderTest, WithoutAFileOnlyButtonsChange) {
  TestWindow w;
  ApplyLanguageToForm(&w.Form, QStringLiteral("W"));
  EXPECT_EQ(w.Label->Caption(), QStringLiteral("Design"));
  EXPECT_EQ(w.Label->font().family(), QStringLiteral("DejaVu Serif"));
  EXPECT_EQ(w.Combo->count(), 3);
  EXPECT_EQ(w.Combo->currentIndex(), 2);
  EXPECT_EQ(w.Button->Caption(), QStringLiteral("Insert"));
  // QFont reports the family that was asked for, so this holds even where the font is not
  // installed.
  EXPECT_EQ(w.Button->font().family(), QStringLiteral("MS Sans Serif"));
  EXPECT_EQ(w.Button->font().pointSize(), 8);
  EXPECT_FALSE(w.Button->font().bold());
  EXPECT_EQ(FontCharset(w.Button), 1);
}

TEST_F(LanguageLoaderTest, LanguagePassHookRunsAfterTheComponents) {
  WriteLanguage(MainSection + QStringLiteral("[HookWindow]\nLabel1.Caption=Loaded\n"));
  TestWindow w;
  QString seen;
  // Hooks are set by section name. This one reads the label during the pass: seeing "Loaded" and
  // not "Design" proves that the components were done first.
  SetLanguagePassHook(QStringLiteral("HookWindow"), [&](TForm* form) {
    seen = static_cast<TLabel*>(form->FindComponent(QStringLiteral("Label1")))->Caption();
  });
  ApplyLanguageToForm(&w.Form, QStringLiteral("HookWindow"));
  // The hook refers to a local variable, so it has to be removed before the test ends. The pass
  // after this checks that nothing is called any more.
  SetLanguagePassHook(QStringLiteral("HookWindow"), nullptr);
  EXPECT_EQ(seen, QStringLiteral("Loaded"));
  seen.clear();
  ApplyLanguageToForm(&w.Form, QStringLiteral("HookWindow"));
  EXPECT_TRUE(seen.isEmpty());
}

// Keys are looked up as STR_ and the plain number: STR_007 is not found for 7, while case does not
// matter, so str_9 is. A key with an empty value gives an empty text and not the message for an
// absent one.
TEST_F(LanguageLoaderTest, NumberedTexts) {
  EXPECT_EQ(GetLangText(7), LangTextMissing);  // no file at all
  WriteLanguage(QStringLiteral("[LangText]\nSTR_007=Padded\nSTR_8=Eight\nstr_9=Nine\nSTR_10=\n"));
  // Compares with the words themselves, which pins the content of LangTextMissing as well.
  EXPECT_EQ(GetLangText(7), QStringLiteral("Read Language wrong!"));
  EXPECT_EQ(GetLangText(8), QStringLiteral("Eight"));
  EXPECT_EQ(GetLangText(9), QStringLiteral("Nine"));
  EXPECT_EQ(GetLangText(10), QString());
  EXPECT_EQ(GetLangText(11), LangTextMissing);
  // The file is replaced between two calls and the next call already sees it, so the texts are
  // read afresh here too.
  WriteLanguage(QStringLiteral("[LangText]\nSTR_7=Seven\n"));
  EXPECT_EQ(GetLangText(7), QStringLiteral("Seven"));
}

// The shipped files: the same keys in every language, and every text the program asks for.
TEST(ShippedLanguageFiles, AllCarryTheSameKeys) {
  // The copies the build puts in the program folder beside the tests' folder.
  const QString lang = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/Lang/");
  const TIniFile english(lang + QStringLiteral("English.ini"));
  // Stops at once if the English file cannot be read, since it is the measure for all that
  // follows.
  ASSERT_TRUE(english.SectionExists(QStringLiteral("LangText")));
  // These numbers are checked outright because comparing the files with each other would not
  // notice a text that is absent from all of them.
  for (int n = 200; n <= 212; ++n) EXPECT_TRUE(english.ValueExists(QStringLiteral("LangText"), QStringLiteral("STR_%1").arg(n))) << n;
  const QStringList sections = english.ReadSections();
  for (const char* name : {"ChineseSC.ini", "France.ini", "German.ini", "Italy.ini", "Japanese.ini", "Spain.ini"}) {
    SCOPED_TRACE(name);
    const TIniFile other(lang + QString::fromLatin1(name));
    EXPECT_EQ(other.ReadSections(), sections);
    // Lists are equal only with the same entries in the same order, so a moved key can fail here
    // as well as an absent one.
    for (const QString& section : sections) EXPECT_EQ(other.ReadSection(section), english.ReadSection(section)) << section.toStdString();
  }
}

// A disc's languages read in the interface language, whichever it is; a list already shown is
// renamed in place, so the user's choice stays.
TEST(ShippedLanguageFiles, NameTheDiscLanguagesInTheInterfaceLanguage) {
  const ScopedEnv program("KELVARO_PROGRAM_DIR", QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/"));
  // There is no fixture behind this test, so it saves the global itself and puts it back at the
  // end.
  const QString oldFile = s_LanguageFile;
  // Comes before the first use of LanguageCode, whose positions are used below to find the names.
  ReadLanguageRegions();
  ASSERT_EQ(LanguageCode.size(), 12);
  const struct {
    const char* File;
    const char* Code;
    const char* Name;
  } cases[] = {{"English.ini", "DE", "German"},   {"German.ini", "EN", "Englisch"},  {"German.ini", "NL", "Niederländisch"},
               {"France.ini", "DE", "Allemand"},  {"Italy.ini", "DE", "Tedesco"},    {"Spain.ini", "EN", "Inglés"},
               {"Japanese.ini", "JA", "日本語"},  {"Japanese.ini", "KO", "韓国語"},  {"ChineseSC.ini", "EN", "英语"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    s_LanguageFile = QString::fromLatin1(c.File);
    const QStringList names = RegionLanguageCaptions();
    // A code's position in LanguageCode is used as the index into the names, so the two lists must
    // have the same length before that.
    ASSERT_EQ(names.size(), LanguageCode.size());
    EXPECT_EQ(names[LanguageCode.indexOf(QString::fromLatin1(c.Code))], QString::fromUtf8(c.Name));
    // A set drops repeats, so equal sizes mean that no two languages share a name.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size()) << "every language its own name";
  }

  QComboBox combo;
  s_LanguageFile = QStringLiteral("German.ini");
  ShowRegionLanguages(&combo);
  combo.setCurrentIndex(int(LanguageCode.indexOf(QStringLiteral("FR"))));
  EXPECT_EQ(combo.currentText(), QStringLiteral("Französisch"));
  s_LanguageFile = QStringLiteral("Japanese.ini");
  // The same box is filled a second time. The selected position stays, so "Französisch" turns into
  // its Japanese name, and a count of 12 shows that the entries were renamed and not added again.
  ShowRegionLanguages(&combo);
  EXPECT_EQ(combo.currentText(), QStringLiteral("フランス語"));
  EXPECT_EQ(combo.count(), 12);
  s_LanguageFile = oldFile;
}

}  // namespace

#include "LanguageLoaderTest.moc"
