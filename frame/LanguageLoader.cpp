/*
 * Puts the texts of the current language file into the program's windows. ApplyLanguageToForm
 * walks the components of a form, hands each to the loader for its class and finally calls the
 * hook registered for the section. A section stands for one window, and its keys are the
 * component's object name plus a suffix such as ".Caption". The loaders open the file named by
 * s_LanguageFile anew, so a changed language takes effect at the next pass.
 */
#include "frame/LanguageLoader.h"

#include <QComboBox>
#include <QHash>
#include <QWidget>

#include "frame/Burnpubfunction.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/IniFile.h"
#include "platform/skin/SkinControls.h"
#include "platform/win/AppPaths.h"

namespace {

const QString MainSection = QStringLiteral("Main");
// Marks a missing FontName key; a component with this very name gets the default font as well.
const QString NoFontName = QStringLiteral("NoName");

// How one window's pass differs from the common one.
struct TLanguageOptions {
  bool SkipDriveCombos = false;     // "suiComboBox_WriteSpeed" and "suiComboBox_Drive" stay as they are
  bool KeepComboSelection = false;  // a refilled combo box selects its former index instead of item 0
  bool RadioGroups = false;         // radio groups are handled too
};

// Sections are compared by their exact name; one that is not listed gets the common pass with all
// three options off.
TLanguageOptions OptionsOf(const QString& section) {
  TLanguageOptions o;
  if (section == QLatin1String("TKvr_Video_DVD_Disc_Builder_Form")) {
    o.SkipDriveCombos = true;
    o.KeepComboSelection = true;
  } else if (section == QLatin1String("TKvr_Video_DVD_Disc_Burning_Process_Form")) {
    o.SkipDriveCombos = true;
  } else if (section == QLatin1String("TKvr_Video_DVD_Setup_Source_Clips_Form")) {
    o.RadioGroups = true;
  }
  return o;
}

// The table is created at the first call, so a hook can be registered at any time, even during
// static initialisation.
QHash<QString, TLanguagePassHook>& Hooks() {
  static QHash<QString, TLanguagePassHook> hooks;
  return hooks;
}

// Every key one component reads, the [Main] defaults included: read afresh for each component.
struct TComponentTexts {
  QString Caption, FontName, Hint;
  int Charset = -1, FontSize = -1;
  bool Bold = false;

  // Component values are read with markers for "missing" and then replaced by the [Main] defaults.
  // Without a FontSize key the value is -1 and becomes DefaultFontSize, or 8 if that is missing
  // too.
  TComponentTexts(const TIniFile& file, const QString& section, const QString& name) {
    const int mainCharset = file.ReadInteger(MainSection, QStringLiteral("Charset"), 1);
    const int mainSize = file.ReadInteger(MainSection, QStringLiteral("DefaultFontSize"), 8);
    const QString mainName = file.ReadString(MainSection, QStringLiteral("DefaultFontName"), QStringLiteral("MS Sans Serif"));
    FontName = file.ReadString(section, name + QStringLiteral(".FontName"), NoFontName);
    Caption = file.ReadString(section, name + QStringLiteral(".Caption"), QString());
    Charset = file.ReadInteger(section, name + QStringLiteral(".Charset"), -1);
    Bold = file.ReadBool(section, name + QStringLiteral(".Bold"), false);
    FontSize = file.ReadInteger(section, name + QStringLiteral(".FontSize"), -1);
    Hint = file.ReadString(section, name + QStringLiteral(".Hint"), QString());
    if (FontName == NoFontName) FontName = mainName;
    // Zero and negative numbers count as not given, here and for the size.
    if (Charset <= 0) Charset = mainCharset;
    if (FontSize <= 0) FontSize = mainSize;
  }

  // Font name, character set, style, size and hint; the caption is the caller's.
  void ApplyFontAndHint(QWidget* control) const {
    // Starts from the control's present font and overrides what the language file governs. Bold is
    // false without a key, so a bold style set earlier in code is lost.
    QFont f = control->font();
    f.setFamily(FontName);
    f.setBold(Bold);
    f.setItalic(false);
    f.setUnderline(false);
    f.setStrikeOut(false);
    f.setPointSize(FontSize);
    control->setFont(f);
    SetFontCharset(control, Charset);
    // A missing hint leaves the control's present one in place.
    if (!Hint.isEmpty()) SetHint(control, Hint, true);
  }
};

// The list items 0 .. count - 1; a negative count gives none, a huge one is cut.
QStringList ReadItems(const TIniFile& file, const QString& section, const QString& name, int count) {
  QStringList items;
  const int n = qBound(0, count, MaxLanguageItemCount);
  // A missing item becomes an empty string and is not skipped, so the later items keep their
  // indexes.
  for (int i = 0; i < n; ++i) items << file.ReadString(section, name + QStringLiteral(".Item") + QString::number(i), QString());
  return items;
}

// The caption decides: without one the control keeps its font and hint too. ApplyLanguageToButton
// differs, as it applies those in any case. A component of another class is ignored.
template <class TControl>
void LoadCaption(QObject* component, const QString& section) {
  auto* control = qobject_cast<TControl*>(component);
  if (!control) return;
  const TIniFile file(LanguageFilePath());
  const TComponentTexts t(file, section, control->objectName());
  if (t.Caption.isEmpty()) return;
  control->SetCaption(t.Caption);
  t.ApplyFontAndHint(control);
}

// Compares the exact class name, so a class derived from TLabel does not match as qobject_cast
// would.
bool IsClass(const QObject* component, const char* className) {
  return qstrcmp(component->metaObject()->className(), className) == 0;
}

}  // namespace

QString LanguageFilePath() { return ProgramFolder() + QStringLiteral("Lang/") + s_LanguageFile; }

// Holds one hook for a section: a second one replaces the first, and an empty one removes it.
void SetLanguagePassHook(const QString& section, TLanguagePassHook hook) {
  if (hook) Hooks().insert(section, std::move(hook));
  else Hooks().remove(section);
}

void ApplyLanguageToLabel(TForm*, QObject* component, const QString& section) {
  LoadCaption<TLabel>(component, section);
}

void ApplyLanguageToGroupBox(TForm*, QObject* component, const QString& section) {
  LoadCaption<TsuiGroupBox>(component, section);
}

void ApplyLanguageToCheckBox(TForm*, QObject* component, const QString& section) {
  LoadCaption<TsuiCheckBox>(component, section);
}

void ApplyLanguageToButton(TForm*, QObject* component, const QString& section) {
  auto* button = qobject_cast<TsuiButton*>(component);
  if (!button) return;
  const TIniFile file(LanguageFilePath());
  const TComponentTexts t(file, section, button->objectName());
  if (!t.Caption.isEmpty()) button->SetCaption(t.Caption);
  t.ApplyFontAndHint(button);
}

void ApplyLanguageToComboBox(TForm*, QObject* component, const QString& section) {
  auto* combo = qobject_cast<TsuiComboBox*>(component);
  if (!combo) return;
  const TLanguageOptions options = OptionsOf(section);
  const QString name = combo->objectName();
  if (options.SkipDriveCombos &&
      (name == QLatin1String("suiComboBox_WriteSpeed") || name == QLatin1String("suiComboBox_Drive")))
    return;
  const TIniFile file(LanguageFilePath());
  const int count = file.ReadInteger(section, name + QStringLiteral(".ItemCount"), 0);
  // Tested before anything is cleared, so a list that the language file does not describe keeps
  // its items.
  if (count == 0) return;
  // Must be read before clear(), which loses the selection.
  const int selected = combo->currentIndex();
  combo->clear();
  const TComponentTexts t(file, section, name);
  t.ApplyFontAndHint(combo);
  combo->addItems(ReadItems(file, section, name, count));
  // The builder window gets its former index back, so a switch of language does not change the
  // user's setting; elsewhere the first item is selected.
  combo->setCurrentIndex(options.KeepComboSelection ? selected : 0);
}

// Works like the combo box loader, but restores the former selection in each case and also sets
// the caption.
void ApplyLanguageToRadioGroup(TForm*, QObject* component, const QString& section) {
  auto* group = qobject_cast<TsuiRadioGroup*>(component);
  if (!group) return;
  const TIniFile file(LanguageFilePath());
  const QString name = group->objectName();
  const int count = file.ReadInteger(section, name + QStringLiteral(".ItemCount"), 0);
  if (count == 0) return;
  const int selected = group->ItemIndex();
  group->ClearItems();
  const TComponentTexts t(file, section, name);
  if (!t.Caption.isEmpty()) group->SetCaption(t.Caption);
  t.ApplyFontAndHint(group);
  group->SetItems(ReadItems(file, section, name, count));
  group->SetItemIndex(selected);
}

void ApplyLanguageToForm(TForm* form, const QString& section) {
  if (!form) return;
  // Radio groups are translated only for the section that OptionsOf names; in other windows they
  // are passed over.
  const bool radioGroups = OptionsOf(section).RadioGroups;
  // The count is read again at every step: a loader may change the window's components.
  for (int i = 0; i < form->ComponentCount(); ++i) {
    QObject* c = form->Components(i);
    if (!c) continue;
    if (IsClass(c, "TLabel")) ApplyLanguageToLabel(form, c, section);
    else if (IsClass(c, "TsuiButton")) ApplyLanguageToButton(form, c, section);
    else if (IsClass(c, "TsuiComboBox")) ApplyLanguageToComboBox(form, c, section);
    else if (IsClass(c, "TsuiGroupBox")) ApplyLanguageToGroupBox(form, c, section);
    else if (IsClass(c, "TsuiCheckBox")) ApplyLanguageToCheckBox(form, c, section);
    else if (radioGroups && IsClass(c, "TsuiRadioGroup")) ApplyLanguageToRadioGroup(form, c, section);
  }
  const auto hook = Hooks().constFind(section);
  // Runs after the components, so a hook can override what the common pass has set.
  if (hook != Hooks().constEnd()) (*hook)(form);
}

// Number 301 reads the key STR_301. If it is missing the caller gets LangTextMissing, not an
// error.
QString GetLangText(int n) {
  const TIniFile file(LanguageFilePath());
  return file.ReadString(QStringLiteral("LangText"), QStringLiteral("STR_") + QString::number(n), LangTextMissing);
}

// Reads caption and hint only, no font keys. Null entries are skipped and missing keys leave the
// button as it is.
void ApplyLanguageToImageButtons(const QString& section, std::initializer_list<TsuiImageButton*> buttons) {
  const TIniFile file(LanguageFilePath());
  for (TsuiImageButton* b : buttons) {
    if (!b) continue;
    const QString caption = file.ReadString(section, b->objectName() + QStringLiteral(".Caption"), QString());
    if (!caption.isEmpty()) b->SetCaption(caption);
    const QString hint = file.ReadString(section, b->objectName() + QStringLiteral(".Hint"), QString());
    if (!hint.isEmpty()) SetHint(b, hint, true);
  }
}

// The item's object name is the key, so renaming an item in code cuts it off from its text.
void ApplyLanguageToMenuItems(const QString& section, std::initializer_list<TMenuItem*> items) {
  const TIniFile file(LanguageFilePath());
  for (TMenuItem* item : items) {
    if (!item) continue;
    const QString caption = file.ReadString(section, item->objectName() + QStringLiteral(".Caption"), QString());
    if (!caption.isEmpty()) item->setText(caption);
  }
}

void ApplyLanguageToSkinForm(const QString& section, TsuiSkinForm* skin) {
  if (!skin) return;
  const QString caption =
      TIniFile(LanguageFilePath()).ReadString(section, skin->objectName() + QStringLiteral(".Caption"), QString());
  if (!caption.isEmpty()) skin->SetCaption(caption);
}

// The n-th number belongs to the n-th item. Surplus numbers are ignored, surplus items keep their
// text, and the selection is untouched because items are renamed in place.
void ApplyLangTextsToItems(QComboBox* combo, std::initializer_list<int> texts) {
  if (!combo) return;
  int i = 0;
  for (int n : texts) {
    if (i < combo->count()) combo->setItemText(i, GetLangText(n));
    ++i;
  }
}

// The result has one caption for each entry of RegionLanguage, in the same order, so indexes can
// be used for both. A code "de" looks up the key DE; without a code or a key the region's own name
// is used.
QStringList RegionLanguageCaptions() {
  const TIniFile file(LanguageFilePath());
  QStringList captions;
  for (qsizetype i = 0; i < RegionLanguage.size(); ++i) {
    const QString code = i < LanguageCode.size() ? LanguageCode[i].toUpper() : QString();
    captions << (code.isEmpty() ? RegionLanguage[i] : file.ReadString(QStringLiteral("LanguageNames"), code, RegionLanguage[i]));
  }
  return captions;
}

void ShowRegionLanguages(QComboBox* combo) {
  if (!combo) return;
  const QStringList captions = RegionLanguageCaptions();
  // A different count means the list is not filled yet or is out of step, so it is rebuilt and its
  // selection lost. With equal counts only the texts change and the selected index stays.
  if (combo->count() != captions.size()) {
    combo->clear();
    combo->addItems(captions);
    return;
  }
  for (int i = 0; i < combo->count(); ++i) combo->setItemText(i, captions[i]);
}
