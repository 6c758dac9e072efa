#pragma once
// The language loader: captions, hints, fonts and list items of a window's components from the
// interface language file, and the numbered texts. The file is read afresh at every call, so a
// change of language shows at the next show of each window and at the next message.

#include <QString>
#include <functional>
#include <initializer_list>

class QObject;
class TForm;

// The text answered for a numbered text the file lacks.
inline const QString LangTextMissing = QStringLiteral("Read Language wrong!");

// A list longer than this is cut: a mistyped ".ItemCount" must not hang the window.
constexpr int MaxLanguageItemCount = 1000;

// Program folder + "Lang/" + s_LanguageFile.
QString LanguageFilePath();

// Runs the loader of every component the window owns, matched by exact class name, with the
// window's own options, then the window's language hook when it has one.
void ApplyLanguageToForm(TForm* form, const QString& section);

void ApplyLanguageToLabel(TForm* form, QObject* component, const QString& section);
void ApplyLanguageToButton(TForm* form, QObject* component, const QString& section);
void ApplyLanguageToComboBox(TForm* form, QObject* component, const QString& section);
void ApplyLanguageToGroupBox(TForm* form, QObject* component, const QString& section);
void ApplyLanguageToCheckBox(TForm* form, QObject* component, const QString& section);
void ApplyLanguageToRadioGroup(TForm* form, QObject* component, const QString& section);

// [LangText] "STR_" + n, or LangTextMissing.
QString GetLangText(int n);

// A window whose language pass does more than its components (the target selection window
// refills its descriptions) registers what runs after the components of its section.
using TLanguagePassHook = std::function<void(TForm* form)>;
void SetLanguagePassHook(const QString& section, TLanguagePassHook hook);

class TsuiImageButton;
class TsuiSkinForm;
class TMenuItem;
class QComboBox;

// Image buttons and menu items lie outside the loader's classes. A window that wants them in the
// user's language lists them from its hook: "<name>.Caption" and "<name>.Hint" of its section
// replace what they show; a key the file lacks leaves the text as it is.
void ApplyLanguageToImageButtons(const QString& section, std::initializer_list<TsuiImageButton*> buttons);
void ApplyLanguageToMenuItems(const QString& section, std::initializer_list<TMenuItem*> items);

// The window's title bar: "<name>.Caption" of its section, when the file gives it.
void ApplyLanguageToSkinForm(const QString& section, TsuiSkinForm* skin);

// Items set by the program, renamed in place from numbered texts so that the selection stays.
void ApplyLangTextsToItems(QComboBox* combo, std::initializer_list<int> texts);

// The disc languages (RegionLanguage) as the interface language names them: [LanguageNames] by
// language code, else the region's own name. A filled list is renamed in place, keeping the
// selection; an empty one is filled.
QStringList RegionLanguageCaptions();
void ShowRegionLanguages(QComboBox* combo);
