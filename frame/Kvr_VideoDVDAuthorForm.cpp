/*
 * Builds the main window, settles the interface language and runs the four tasks. The constructor
 * creates and wires the controls, chooses the language and ends with FormCreate. The text lookups
 * read the file named by s_LanguageFile, so that variable has to be set before texts are fetched.
 * Mouse moves go through HoverTask to ShowTaskDescription, which remembers in TaskDescriptionState
 * what is on show. A task click hides the window for its duration, asks for a target where the
 * task needs one, and then drives the windows behind TTaskWindows.
 */
#include "frame/Kvr_VideoDVDAuthorForm.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <string_view>
#include <QRegularExpression>
#include <QScreen>

#include "frame/Burnpubfunction.h"
#include "frame/LanguageLoader.h"
#include "frame/OpenPage.h"
#include "frame/ProductInfo.h"
#include "frame/ScreenSaverInhibitor.h"
#include "frame/TKvr_VideoDVDSelectForm.h"
#include "frame/About.h"
#include "platform/forms/Controls.h"
#include "platform/forms/IniFile.h"
#include "platform/skin/SkinControls.h"
#include "platform/skin/SkinPictures.h"
#include "platform/win/AppPaths.h"
#include "platform/win/FloatControl.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Registry.h"

TKvr_Video_DVD_Author_Form* Kvr_Video_DVD_Author_Form = nullptr;

// The row number is used as the language index throughout: the constructor's pointer table,
// LanguageItem, the seven click handlers and EnglishIndex all rely on this order. Moving or
// inserting a row means changing those places together.
const TInterfaceLanguage InterfaceLanguages[7] = {
    {"English1", "English", "English.ini", "English", "en"},
    {"Chinese1", "简体中文", "ChineseSC.ini", "Chinese", "zh"},
    {"France1", "Français", "France.ini", "France", "fr"},
    {"German1", "Deutsch", "German.ini", "German", "de"},
    {"Italy1", "Italiano", "Italy.ini", "Italy", "it"},
    {"Japanese1", "日本語", "Japanese.ini", "Japanese", "ja"},
    {"Spain1", "Español", "Spain.ini", "Spaish", "es"},
};

// The first variable that is not empty decides alone, even when it names no shipped language:
// LC_ALL=C with LANG=de_DE gives English, because LANG is then not looked at. "de_AT.UTF-8" yields
// the language "de" and index 3, since the territory counts for Chinese only.
int DesktopInterfaceLanguage() {
  QString locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    locale = qEnvironmentVariable(name);
    if (!locale.isEmpty()) break;
  }
  // language[_territory][.codeset][@modifier]
  static const QRegularExpression form(QStringLiteral("^([a-zA-Z]{2,3})(?:_([a-zA-Z]{2}))?(?:[.@].*)?$"));
  const QRegularExpressionMatch m = form.match(locale);
  // "C" and "POSIX" end here, being too short and too long for the language part, and so does an
  // empty string when none of the variables is set.
  if (!m.hasMatch()) return 0;
  const QString language = m.captured(1).toLower();
  const QString territory = m.captured(2).toUpper();
  // Only the simplified script is shipped: Taiwan, Hong Kong and Macau write traditional Chinese.
  if (language == QLatin1String("zh") && (territory == "TW" || territory == "HK" || territory == "MO")) return 0;
  for (int i = 0; i < 7; ++i)
    if (language == QLatin1String(InterfaceLanguages[i].LocaleLanguage)) return i;
  return 0;
}

// Keeps at most one translator installed, held in the static pointer because installTranslator
// does not take ownership. English needs none, as Qt's built-in texts are English already.
void ApplyQtTranslation() {
  static QTranslator* installed = nullptr;
  // The old translator has to go first: a switch from German to English installs nothing new, so
  // the German texts would otherwise stay.
  if (installed) {
    QCoreApplication::removeTranslator(installed);
    delete installed;
    installed = nullptr;
  }
  for (const TInterfaceLanguage& language : InterfaceLanguages) {
    // LocaleLanguage is a plain char pointer; the string_view makes this compare the characters
    // and not the addresses.
    if (s_LanguageFile != QLatin1String(language.FileName) || language.LocaleLanguage == std::string_view("en")) continue;
    // Qt names its simplified Chinese file by the territory.
    const QString name = QStringLiteral("qtbase_") +
                         (language.LocaleLanguage == std::string_view("zh") ? QStringLiteral("zh_CN")
                                                                            : QString::fromLatin1(language.LocaleLanguage));
    auto* translator = new QTranslator;
    // When the translation can't be loaded or installed, the object is deleted and Qt's texts
    // simply remain English.
    if (translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(translator)) {
      installed = translator;
    } else {
      delete translator;
    }
  }
}

// The configured name counts only if it equals a FileName of the table, otherwise the desktop's
// language stands. The existence test comes last and falls back to English, not to the desktop:
// with "German.ini" configured but absent from Lang, the result is "English.ini" even on a French
// desktop.
QString StartLanguageFile() {
  const QString configured = TIniFile(ConfigFileName()).ReadString(QStringLiteral("Language"),
                                                                   QStringLiteral("DefaultLanguageFile"), QString());
  QString file = QString::fromLatin1(InterfaceLanguages[DesktopInterfaceLanguage()].FileName);
  for (const TInterfaceLanguage& language : InterfaceLanguages)
    if (configured == QLatin1String(language.FileName)) file = configured;
  return QFileInfo(ProgramFolder() + QStringLiteral("Lang/") + file).isFile() ? file : QStringLiteral("English.ini");
}

// The call returns to its caller, since exit only tells the event loop to leave; statements after
// it still run.
void TerminateApplication() { QCoreApplication::exit(0); }

namespace {

// Stays null until SetTaskWindows is called, so the task handlers test it before use.
TTaskWindows* g_taskWindows = nullptr;

constexpr int EnglishIndex = 0;
// Has to equal the FileName of the row at EnglishIndex. ShowTaskDescription compares
// s_LanguageFile with it to decide between the pictures and the text label.
const QString EnglishFile = QStringLiteral("English.ini");
const QString LanguageSection = QStringLiteral("Language");
const QString LanguageKey = QStringLiteral("DefaultLanguageFile");
const QString RegistryKey = QStringLiteral("\\Software\\Orvanta\\Kelvaro");

// The main window hides while a task's windows are up, and comes back however the task ends.
class TTaskScope {
 public:
  // Declared as the first local of a task handler, so it is destroyed last and the window returns
  // after the early returns too.
  explicit TTaskScope(QWidget* window) : FWindow(window) { FWindow->hide(); }
  ~TTaskScope() { FWindow->show(); }
  // A copy would bring the window back as soon as the first of the two objects was destroyed, in
  // the middle of the task.
  TTaskScope(const TTaskScope&) = delete;
  TTaskScope& operator=(const TTaskScope&) = delete;

 private:
  QWidget* FWindow;
};

}  // namespace

void SetTaskWindows(TTaskWindows* windows) { g_taskWindows = windows; }
TTaskWindows* TaskWindows() { return g_taskWindows; }

// Throws EProgramHalt if the application folders can't be made. The destructor of this class does
// not run in that case, which leaves nothing behind because the message hook is set only later, in
// FormCreate.
TKvr_Video_DVD_Author_Form::TKvr_Video_DVD_Author_Form(QWidget* owner) : TForm(owner) {
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
  setWindowTitle(ProductInfo::Name);
  // The controls below are placed by fixed coordinates, so the window must keep this size.
  setFixedSize(360, 350);

  suiSkinForm1 = Make<TsuiSkinForm>(QStringLiteral("suiSkinForm1"), this);
  suiSkinForm1->SetCaption(ProductInfo::Name);
  suiSkinForm1->SetBackground(SkinPicture(QStringLiteral("MainBackground.png")));
  suiSkinForm1->OnMouseMove = [this](QMouseEvent* e) { suiSkinForm1MouseMove(e); };
  QWidget* frame = suiSkinForm1;

  auto button = [this, frame](const QString& name) { return Make<TsuiImageButton>(name, frame); };
  Button_VideoDVDDiscBuilder = PlaceImageButton(button(QStringLiteral("Button_VideoDVDDiscBuilder")),
                                           QRect(16, 42, 158, 100), QStringLiteral("TaskMakeDisc.png"), 3);
  Button_ConvertVideoCliptovob = PlaceImageButton(button(QStringLiteral("Button_ConvertVideoCliptovob")),
                                             QRect(186, 42, 158, 100), QStringLiteral("TaskConvert.png"), 3);
  Button_DVDMenuCreator = PlaceImageButton(button(QStringLiteral("Button_DVDMenuCreator")), QRect(16, 148, 158, 100),
                                      QStringLiteral("TaskMenuCreator.png"), 3);
  Button_DiscBurner = PlaceImageButton(button(QStringLiteral("Button_DiscBurner")), QRect(186, 148, 158, 100),
                                  QStringLiteral("TaskBurner.png"), 3);
  // The position in this array ties a button to its caption: button i gets TaskCaptions[i], which
  // ApplyLanguage fills with text 380 + i.
  TsuiImageButton* const tasks[4] = {Button_VideoDVDDiscBuilder, Button_ConvertVideoCliptovob, Button_DVDMenuCreator,
                                     Button_DiscBurner};
  for (int i = 0; i < 4; ++i) {
    // The button is the parent, so the geometry below is relative to the button and the caption
    // moves and hides with it.
    TLabel* caption = Make<TLabel>(QStringLiteral("Label_Task%1").arg(i + 1), tasks[i]);
    caption->setGeometry(4, 68, 150, 22);
    caption->setAlignment(Qt::AlignCenter);
    // Lets clicks and moves over the caption reach the button, which starts the task and shows its
    // description.
    caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    caption->setStyleSheet(QStringLiteral("TLabel { background: transparent; color: #1d4e89; }"));
    QFont bold(QStringLiteral("Liberation Sans"));
    bold.setPixelSize(13);
    bold.setBold(true);
    caption->setFont(bold);
    // No text is set here; the pointer is kept so that ApplyLanguage can write the name now and
    // after each change of language.
    TaskCaptions[i] = caption;
  }
  // ApplyLanguage sets the hints of the five small buttons from texts 304 to 308 before the
  // constructor ends.
  Button_About = PlaceImageButton(button(QStringLiteral("Button_About")), QRect(232, 5, 20, 20),
                             QStringLiteral("MainAbout.png"), 3, QStringLiteral("About"));
  Button_Home = PlaceImageButton(button(QStringLiteral("Button_Home")), QRect(256, 5, 20, 20),
                            QStringLiteral("MainHome.png"), 3, QStringLiteral("Home Page"));
  Button_Help = PlaceImageButton(button(QStringLiteral("Button_Help")), QRect(280, 5, 20, 20),
                            QStringLiteral("MainHelp.png"), 3, QStringLiteral("Help"));
  Button_Min = PlaceImageButton(button(QStringLiteral("Button_Min")), QRect(310, 5, 20, 20), QStringLiteral("MainMin.png"),
                           3, QStringLiteral("Minimiaze"));
  Button_Exit = PlaceImageButton(button(QStringLiteral("Button_Exit")), QRect(334, 5, 20, 20),
                            QStringLiteral("MainExit.png"), 3, QStringLiteral("Close"));

  const QString descriptions[4] = {QStringLiteral("DescMakeDisc.png"), QStringLiteral("DescConvert.png"),
                                   QStringLiteral("DescMenuCreator.png"), QStringLiteral("DescBurner.png")};
  // Pointers to the members let one loop create the pictures and fill ImageA to ImageD. Picture i
  // belongs to description state i + 1.
  TImage** images[4] = {&ImageA, &ImageB, &ImageC, &ImageD};
  const QString imageNames[4] = {QStringLiteral("ImageA"), QStringLiteral("ImageB"), QStringLiteral("ImageC"),
                                 QStringLiteral("ImageD")};
  for (int i = 0; i < 4; ++i) {
    TImage* image = Make<TImage>(imageNames[i], frame);
    image->setGeometry(22, 260, 317, 48);
    image->SetPicture(SkinPicture(descriptions[i]));
    // The picture takes the mouse itself, as the background does not lie under it.
    image->setAttribute(Qt::WA_NoMousePropagation);
    // Hidden until ShowTaskDescription picks one; all four lie at the same place.
    image->hide();
    *images[i] = image;
  }
  Label1 = Make<TLabel>(QStringLiteral("Label1"), frame);
  // This area encloses that of the pictures, so the label and a picture must not be visible
  // together.
  Label1->setGeometry(16, 256, 327, 81);
  Label1->setWordWrap(true);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Label1->setAttribute(Qt::WA_TranslucentBackground);
  // A move passed on to the skin form would end in HoverTask(0) and hide the text while it is
  // being read.
  Label1->setAttribute(Qt::WA_NoMousePropagation);
  Label1->setStyleSheet(QStringLiteral("TLabel { background: transparent; color: #1b2a3a; padding: 6px 8px; }"));
  Label1->hide();

  suiPopupMenu1 = Make<TsuiPopupMenu>(QStringLiteral("suiPopupMenu1"), this);
  // Appends to the menu at once, so the order of the calls below is the order of the entries.
  auto item = [this](const QString& name, const QString& caption) {
    TMenuItem* menuItem = Make<TMenuItem>(name, caption, suiPopupMenu1);
    suiPopupMenu1->addAction(menuItem);
    return menuItem;
  };
  KvrDVDAuthorHelp1 = item(QStringLiteral("KvrDVDAuthorHelp1"), QStringLiteral("Kelvaro Help"));
  N1 = item(QStringLiteral("N1"), QString());
  N1->setSeparator(true);
  DownloadCodecs1 = item(QStringLiteral("DownloadCodecs1"), QStringLiteral("Download Codecs"));
  N2 = item(QStringLiteral("N2"), QString());
  N2->setSeparator(true);
  // Same order as InterfaceLanguages: entry 3 gives German1 the name and caption of row 3. The
  // items are only made checkable here; the tick is set when the language is chosen.
  TMenuItem** languages[7] = {&English1, &Chinese1, &France1, &German1, &Italy1, &Japanese1, &Spain1};
  for (int i = 0; i < 7; ++i) {
    *languages[i] = item(QString::fromLatin1(InterfaceLanguages[i].MenuItem),
                         QString::fromUtf8(InterfaceLanguages[i].Caption));
    (*languages[i])->setCheckable(true);
  }

  // Passing this as the context object ends the connections together with the window, so no lambda
  // runs on a destroyed object.
  connect(Button_Exit, &QAbstractButton::clicked, this, [this] { Button_ExitClick(); });
  connect(Button_Min, &QAbstractButton::clicked, this, [this] { Button_MinClick(); });
  connect(Button_About, &QAbstractButton::clicked, this, [this] { Button_AboutClick(); });
  connect(Button_Home, &QAbstractButton::clicked, this, [this] { Button_HomeClick(); });
  connect(Button_Help, &QAbstractButton::clicked, this, [this] { Button_HelpClick(); });
  connect(Button_VideoDVDDiscBuilder, &QAbstractButton::clicked, this, [this] { Button_VideoDVDDiscBuilderClick(); });
  connect(Button_ConvertVideoCliptovob, &QAbstractButton::clicked, this,
          [this] { Button_ConvertVideoCliptovobClick(); });
  connect(Button_DVDMenuCreator, &QAbstractButton::clicked, this, [this] { Button_DVDMenuCreatorClick(); });
  connect(Button_DiscBurner, &QAbstractButton::clicked, this, [this] { Button_DiscBurnerClick(); });
  // Each task button reports its own number from 1 to 4, while the skin form's handler, set above,
  // reports 0 for the background.
  Button_VideoDVDDiscBuilder->OnMouseMove = [this](QMouseEvent* e) { Button_VideoDVDDiscBuilderMouseMove(e); };
  Button_ConvertVideoCliptovob->OnMouseMove = [this](QMouseEvent* e) { Button_ConvertVideoCliptovobMouseMove(e); };
  Button_DVDMenuCreator->OnMouseMove = [this](QMouseEvent* e) { Button_DVDMenuCreatorMouseMove(e); };
  Button_DiscBurner->OnMouseMove = [this](QMouseEvent* e) { Button_DiscBurnerMouseMove(e); };
  KvrDVDAuthorHelp1->OnClick = [this] { KvrDVDAuthorHelp1Click(); };
  DownloadCodecs1->OnClick = [this] { DownloadCodecs1Click(); };
  English1->OnClick = [this] { English1Click(); };
  Chinese1->OnClick = [this] { Chinese1Click(); };
  France1->OnClick = [this] { France1Click(); };
  German1->OnClick = [this] { German1Click(); };
  Italy1->OnClick = [this] { Italy1Click(); };
  Japanese1->OnClick = [this] { Japanese1Click(); };
  Spain1->OnClick = [this] { Spain1Click(); };

  // The window's own centre is subtracted to get the top left corner. With 1920 x 1040 available
  // from the origin, (959, 519) minus (179, 174) moves the window to (780, 345). Without a primary
  // screen the position is left alone.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());

  MaskFPUExceptions();
  // The boxes of start-up speak the language start-up will choose.
  s_LanguageFile = StartLanguageFile();
  // Has to follow the assignment of s_LanguageFile and precede the folder check, so that the
  // buttons of a message box match its text.
  ApplyQtTranslation();
  // The error is shown here and the exception only stops the start; FormCreate is not reached.
  if (!CreateAppFolders()) {
    ShowMessageBox(TMsgDlgType::mtError, GetLangText(301));
    throw EProgramHalt(1);
  }
  ReadLanguageRegions();
  // No decoder components to register: FFmpeg decodes every format inside the program.
  ChooseInterfaceLanguage();
  // Comes last because it empties folders and fetches text 303, which needs the final language.
  FormCreate();
}

// The hook holds a pointer to this window and must not outlive it. The body stands in this file
// because deleting the unique_ptr member needs the full type, which the header only declares.
TKvr_Video_DVD_Author_Form::~TKvr_Video_DVD_Author_Form() { SetApplicationMessageHook(nullptr); }

// The order inside is free, but the whole must run after the language choice. The inhibition
// object lives as long as the window, and its text is read this one time.
void TKvr_Video_DVD_Author_Form::FormCreate() {
  EmptyWorkFolders();
  SetApplicationMessageHook([this](TMessage& msg, bool& handled) { AppMessageHook(msg, handled); });
  FScreenSaver = std::make_unique<TActiveWindowInhibition>(ProductInfo::Name, GetLangText(303));
}

// Runs at start-up as well as at exit, so files left by a run that ended some other way are gone
// before the next work begins.
void TKvr_Video_DVD_Author_Form::EmptyWorkFolders() {
  ClearFolderFiles(ResFolder(), false);
  ClearFolderFiles(SnapshotFolder(), false);
}

// Claims the system command that starts the screen saver. The flag is assigned for each message,
// so it becomes false for all others, whatever value it came in with.
void TKvr_Video_DVD_Author_Form::AppMessageHook(TMessage& msg, bool& handled) {
  handled = msg.Msg == WM_SYSCOMMAND && msg.WParam == SC_SCREENSAVE;
}

// ---- Interface language

TMenuItem* TKvr_Video_DVD_Author_Form::LanguageItem(int index) const {
  // Must follow the row order of InterfaceLanguages. The index is not checked; callers pass 0 to
  // 6.
  TMenuItem* const items[7] = {English1, Chinese1, France1, German1, Italy1, Japanese1, Spain1};
  return items[index];
}

// Tries the saved choice, then the registry word, then the desktop. The first two go through
// LanguageItemClick and are therefore written to the ini file; the desktop's language is not. A
// saved "German.ini" gives row 3, and a saved name that is not in the table gives English.
void TKvr_Video_DVD_Author_Form::ChooseInterfaceLanguage() {
  s_LanguageFile = TIniFile(ConfigFileName()).ReadString(LanguageSection, LanguageKey, NOLANG);
  // A missing key, "0" and an empty value all count as no choice yet.
  if (s_LanguageFile == NOLANG || s_LanguageFile == QLatin1String("0") || s_LanguageFile.isEmpty()) {
    TRegistry registry(HKEY_LOCAL_MACHINE);
    // An existing key is enough to take this branch: if its word matches no row, English is chosen
    // and saved, and the desktop is not asked.
    if (registry.OpenKeyReadOnly(RegistryKey)) {
      const QString word = registry.ReadString(QStringLiteral("deflang"));
      int chosen = EnglishIndex;
      for (int i = 0; i < 7; ++i)
        if (word == QLatin1String(InterfaceLanguages[i].RegistryWord)) chosen = i;
      LanguageItemClick(chosen);
      registry.CloseKey();
    } else {
      // First start: the desktop's language, not saved, so that only the user's own choice is kept.
      int desktop = DesktopInterfaceLanguage();
      if (!QFileInfo(ProgramFolder() + QStringLiteral("Lang/") + QLatin1String(InterfaceLanguages[desktop].FileName)).isFile())
        desktop = EnglishIndex;
      // Sets the ticks directly, because LanguageItemClick would also save the choice.
      for (int i = 0; i < 7; ++i) LanguageItem(i)->SetChecked(i == desktop);
      s_LanguageFile = QString::fromLatin1(InterfaceLanguages[desktop].FileName);
    }
  } else {
    int chosen = EnglishIndex;
    for (int i = 0; i < 7; ++i)
      if (s_LanguageFile == QLatin1String(InterfaceLanguages[i].FileName)) chosen = i;
    LanguageItemClick(chosen);
  }
  // A chosen language whose file is missing runs in English; the choice itself stays saved.
  if (!QFileInfo(LanguageFilePath()).isFile()) s_LanguageFile = EnglishFile;
  // Needed even after LanguageItemClick: the line above may just have replaced the file by the
  // English one, and the desktop branch has applied nothing so far.
  ApplyLanguage();
}

// Shared by the menu and by start-up. The file name must be set before ApplyLanguage, whose texts
// are looked up through it. Index must be 0 to 6.
void TKvr_Video_DVD_Author_Form::LanguageItemClick(int index) {
  // Clears the other ticks as well, so exactly one language stays marked.
  for (int i = 0; i < 7; ++i) LanguageItem(i)->SetChecked(i == index);
  s_LanguageFile = QString::fromLatin1(InterfaceLanguages[index].FileName);
  SaveLanguageChoice(s_LanguageFile);
  ApplyLanguage();
}

// Each text is fetched by number from the current language file, so this has to run after each
// change of s_LanguageFile.
void TKvr_Video_DVD_Author_Form::ApplyLanguage() {
  const std::pair<TsuiImageButton*, int> hints[] = {
      {Button_About, 304}, {Button_Home, 305}, {Button_Help, 306}, {Button_Min, 307}, {Button_Exit, 308}};
  for (const auto& [button, text] : hints) SetHint(button, GetLangText(text), true);
  ApplyQtTranslation();
  // Button i takes text 380 + i; the menu creator, at index 2, shows text 382.
  for (int i = 0; i < 4; ++i) TaskCaptions[i]->SetCaption(GetLangText(380 + i));
  KvrDVDAuthorHelp1->setText(GetLangText(309));
  DownloadCodecs1->setText(GetLangText(310));
  // A visible description has to be rebuilt here, since HoverTask ignores a move that leaves the
  // state unchanged. Going from English to German replaces the picture by the label.
  if (TaskDescriptionState != 0) ShowTaskDescription(TaskDescriptionState);
}

// Writes the key that StartLanguageFile and ChooseInterfaceLanguage read at the next start.
void TKvr_Video_DVD_Author_Form::SaveLanguageChoice(const QString& fileName) {
  TIniFile(ConfigFileName()).WriteString(LanguageSection, LanguageKey, fileName);
}

// The numbers in these handlers are rows of InterfaceLanguages.
void TKvr_Video_DVD_Author_Form::English1Click() { LanguageItemClick(0); }
void TKvr_Video_DVD_Author_Form::Chinese1Click() { LanguageItemClick(1); }
void TKvr_Video_DVD_Author_Form::France1Click() { LanguageItemClick(2); }
void TKvr_Video_DVD_Author_Form::German1Click() { LanguageItemClick(3); }
void TKvr_Video_DVD_Author_Form::Italy1Click() { LanguageItemClick(4); }
void TKvr_Video_DVD_Author_Form::Japanese1Click() { LanguageItemClick(5); }
void TKvr_Video_DVD_Author_Form::Spain1Click() { LanguageItemClick(6); }

// ---- Task descriptions

void TKvr_Video_DVD_Author_Form::ShowTaskDescription(int state) {
  TImage* const images[4] = {ImageA, ImageB, ImageC, ImageD};
  // States 1 to 4 show one description: a ready-made picture in English, the label with a
  // translated text in other languages. State 0 clears the panel. Any other value hides everything
  // too but leaves TaskDescriptionState as it was.
  if (state >= 1 && state <= 4) {
    if (s_LanguageFile == EnglishFile) {
      // State 2 makes i == 1 visible, which is ImageB, and hides the other three.
      for (int i = 0; i < 4; ++i) images[i]->setVisible(i == state - 1);
      Label1->hide();
    } else {
      for (TImage* image : images) image->hide();
      // State 1 reads text 200 and state 4 reads text 203.
      Label1->SetCaption(GetLangText(199 + state));
      Label1->show();
    }
    TaskDescriptionState = state;
    return;
  }
  for (TImage* image : images) image->hide();
  Label1->hide();
  Label1->SetCaption(QString());
  if (state == 0) TaskDescriptionState = 0;
}

// Moves arrive in a stream while the mouse is over a button. Without this test each one would set
// the visibility again and, outside English, open the language file for the text.
void TKvr_Video_DVD_Author_Form::HoverTask(int task) {
  if (TaskDescriptionState != task) ShowTaskDescription(task);
}

void TKvr_Video_DVD_Author_Form::Button_VideoDVDDiscBuilderMouseMove(QMouseEvent*) { HoverTask(1); }
void TKvr_Video_DVD_Author_Form::Button_ConvertVideoCliptovobMouseMove(QMouseEvent*) { HoverTask(2); }
void TKvr_Video_DVD_Author_Form::Button_DVDMenuCreatorMouseMove(QMouseEvent*) { HoverTask(3); }
void TKvr_Video_DVD_Author_Form::Button_DiscBurnerMouseMove(QMouseEvent*) { HoverTask(4); }
// The background counts as task 0, so leaving a button for the bare window clears the description.
void TKvr_Video_DVD_Author_Form::suiSkinForm1MouseMove(QMouseEvent*) { HoverTask(0); }

// ---- Buttons and menu items

void TKvr_Video_DVD_Author_Form::Button_ExitClick() {
  // The folders are emptied while the program is still fully running; the request to leave the
  // event loop comes after.
  EmptyWorkFolders();
  TerminateApplication();
}

// Closed by the window manager: the program ends as through the exit button.
void TKvr_Video_DVD_Author_Form::FormClose(TCloseAction& action) {
  action = TCloseAction::caHide;
  Button_ExitClick();
}

void TKvr_Video_DVD_Author_Form::Button_MinClick() { showMinimized(); }

void TKvr_Video_DVD_Author_Form::Button_AboutClick() {
  if (Form_About) Form_About->ShowModal();
}

void TKvr_Video_DVD_Author_Form::Button_HomeClick() { OpenPage(ProductInfo::HomePage); }

void TKvr_Video_DVD_Author_Form::Button_HelpClick() { suiPopupMenu1->Popup(QCursor::pos().x(), QCursor::pos().y()); }

void TKvr_Video_DVD_Author_Form::KvrDVDAuthorHelp1Click() {
  const QString help = ProgramFolder() + ProductInfo::HelpFile;
  // Without the file on disk the click does nothing and shows no message; DownloadCodecs1Click
  // behaves the same way.
  if (QFileInfo(help).isFile()) OpenPage(help);
}

void TKvr_Video_DVD_Author_Form::DownloadCodecs1Click() {
  const QString page = ProgramFolder() + ProductInfo::CodecPage;
  if (QFileInfo(page).isFile()) OpenPage(page);
}

// ---- Tasks

int TKvr_Video_DVD_Author_Form::SelectTarget(int mode) {
  // Without the selection form the result is 0, which callers treat like a cancelled choice.
  if (!Kvr_Video_DVD_Select_Form) return 0;
  // Mode must be set before the form is shown, and Target is valid to read only after ShowModal
  // has returned.
  Kvr_Video_DVD_Select_Form->Mode = mode;
  Kvr_Video_DVD_Select_Form->ShowModal();
  return Kvr_Video_DVD_Select_Form->Target;
}

// Runs clip list and menu designer in turn until one of them ends the chain. Both are prepared
// afresh once, then the loop reopens them while carrying the selected clip back and forth.
void TKvr_Video_DVD_Author_Form::Button_VideoDVDDiscBuilderClick() {
  TTaskScope task(this);
  const int target = SelectTarget(smMakeDisc);
  TTaskWindows* w = TaskWindows();
  // The target is asked for first, so the selection form appears even when no task windows are
  // set; the task then ends here.
  if (target == 0 || !w) return;
  if (!w->PrepareSourceClipsForm(false, target) || !w->PrepareMenuForm(false)) return;
  // The designer's Back (mrRetry) brings the clip list back with the same clips and target.
  while (true) {
    // Takes over the clip selected in the designer, so that after Back the list stands on the clip
    // last worked on.
    w->SetSourceClipsSelectedClip(w->MenuSelectedClip());
    // Passing true for keep preserves the clips from the earlier round.
    w->PrepareSourceClipsForm(true, target);
    w->ShowSourceClipsForm();
    // Only close reason 1 leads on to the designer; any other ends the task and brings the main
    // window back.
    if (w->SourceClipsCloseReason() != 1) break;
    // The opposite direction: selection and progress position of the list are handed over before
    // the designer is prepared.
    w->SetMenuSelectedClip(w->SourceClipsSelectedClip());
    w->SetMenuProgressPosition(w->SourceClipsProgressPosition());
    if (!w->PrepareMenuForm(true)) break;
    // Timer and interval are touched only if automatic chapters were ticked in the list.
    if (w->SourceClipsChapterChecked()) {
      w->EnableMenuTimer();
      w->SetMenuChapterInterval(w->SourceClipsChapterInterval());
    }
    // Any result except mrRetry finishes the task.
    if (w->ShowMenuForm() != mrRetry) break;
  }
}

void TKvr_Video_DVD_Author_Form::Button_ConvertVideoCliptovobClick() {
  TTaskScope task(this);
  const int target = SelectTarget(smMakeFiles);
  TTaskWindows* w = TaskWindows();
  // The order of the tests matters: the windows are used only after a target was chosen and the
  // pointer found set. This chain stops at the clip list and has no designer step.
  if (target != 0 && w && w->PrepareSourceClipsForm(false, target)) w->ShowSourceClipsForm();
}

// The menu creator asks for no target; its chain begins with the menu designer.
void TKvr_Video_DVD_Author_Form::Button_DVDMenuCreatorClick() {
  TTaskScope task(this);
  TTaskWindows* w = TaskWindows();
  // Passes false for builderMode, whereas the loop of the disc builder passes true.
  if (w && w->PrepareMenuForm(false)) w->ShowMenuForm();
}

void TKvr_Video_DVD_Author_Form::Button_DiscBurnerClick() {
  TTaskScope task(this);
  const int target = SelectTarget(smBurnFiles);
  TTaskWindows* w = TaskWindows();
  if (target == 0 || !w) return;
  // The target must be handed over before the window opens, as ShowDiscBurnerForm takes no
  // argument for it.
  w->SetTargetType(target);
  w->ShowDiscBurnerForm();
}
