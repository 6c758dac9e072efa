#pragma once
// The main window: the four tasks, their descriptions, the help menu with the interface languages,
// the about box, home page, minimise and exit.

#include <QString>
#include <memory>
#include <stdexcept>

#include "platform/forms/Form.h"
#include "platform/forms/Messages.h"

class QMouseEvent;
class TImage;
class TLabel;
class TMenuItem;
class TActiveWindowInhibition;
class TsuiImageButton;
class TsuiPopupMenu;
class TsuiSkinForm;

// Ends start-up without the exception box: what went wrong has already been shown.
class EProgramHalt : public std::runtime_error {
 public:
  explicit EProgramHalt(int exitCode) : std::runtime_error("program halted"), ExitCode(exitCode) {}
  int ExitCode;
};

// One interface language of the help menu; its caption is the language's own name (UTF-8).
struct TInterfaceLanguage {
  const char* MenuItem;
  const char* Caption;
  const char* FileName;
  const char* RegistryWord;
  const char* LocaleLanguage;  // the language part of a POSIX locale name
};
extern const TInterfaceLanguage InterfaceLanguages[7];

// The interface language of the desktop (LC_ALL, LC_MESSAGES, LANG: the first one set), as an
// index of InterfaceLanguages; English when none matches.
int DesktopInterfaceLanguage();

// The language file start-up runs with, before the main window is made: the one Config.ini names
// when it is shipped, else the desktop's. Nothing is saved.
QString StartLanguageFile();

// Qt's own texts (the buttons of message boxes, file dialogs) in the language of s_LanguageFile.
void ApplyQtTranslation();

// The windows of the task chains belong to the authoring and production libraries, which build on
// this one: the program hands them to the main window through this interface at start-up.
class TTaskWindows {
 public:
  virtual ~TTaskWindows() = default;

  // Clip list window.
  virtual bool PrepareSourceClipsForm(bool keep, int target) = 0;
  virtual int ShowSourceClipsForm() = 0;
  virtual int SourceClipsSelectedClip() const = 0;
  virtual void SetSourceClipsSelectedClip(int clip) = 0;
  virtual int SourceClipsCloseReason() const = 0;
  virtual bool SourceClipsChapterChecked() const = 0;
  virtual double SourceClipsChapterInterval() const = 0;
  virtual int SourceClipsProgressPosition() const = 0;

  // DVD menu designer.
  virtual bool PrepareMenuForm(bool builderMode) = 0;
  virtual int ShowMenuForm() = 0;
  virtual int MenuSelectedClip() const = 0;
  virtual void SetMenuSelectedClip(int clip) = 0;
  virtual void SetMenuProgressPosition(int position) = 0;
  virtual void EnableMenuTimer() = 0;
  virtual void SetMenuChapterInterval(double seconds) = 0;

  // Burn-existing-files setup window.
  virtual void SetTargetType(int target) = 0;
  virtual int ShowDiscBurnerForm() = 0;
};

// The chains' windows, or none (the tasks then end after the target choice). Not owned.
void SetTaskWindows(TTaskWindows* windows);
TTaskWindows* TaskWindows();

class TKvr_Video_DVD_Author_Form : public TForm {
  Q_OBJECT

 public:
  explicit TKvr_Video_DVD_Author_Form(QWidget* owner = nullptr);
  ~TKvr_Video_DVD_Author_Form() override;

  TsuiSkinForm* suiSkinForm1;
  TsuiImageButton* Button_VideoDVDDiscBuilder;
  TsuiImageButton* Button_ConvertVideoCliptovob;
  TsuiImageButton* Button_DVDMenuCreator;
  TsuiImageButton* Button_DiscBurner;
  TsuiImageButton* Button_About;
  TsuiImageButton* Button_Home;
  TsuiImageButton* Button_Help;
  TsuiImageButton* Button_Min;
  TsuiImageButton* Button_Exit;
  TImage* ImageA;
  TImage* ImageB;
  TImage* ImageC;
  TImage* ImageD;
  TLabel* Label1;
  // The task buttons' names, drawn over their pictures in the user's language.
  TLabel* TaskCaptions[4] = {};
  TsuiPopupMenu* suiPopupMenu1;
  TMenuItem* KvrDVDAuthorHelp1;
  TMenuItem* N1;
  TMenuItem* DownloadCodecs1;
  TMenuItem* N2;
  TMenuItem* English1;
  TMenuItem* Chinese1;
  TMenuItem* France1;
  TMenuItem* German1;
  TMenuItem* Italy1;
  TMenuItem* Japanese1;
  TMenuItem* Spain1;

  // Which description shows: 0 none, 1 .. 4 the task buttons.
  int TaskDescriptionState = 0;

  void ShowTaskDescription(int state);
  void SaveLanguageChoice(const QString& fileName);
  void AppMessageHook(TMessage& msg, bool& handled);
  // Empties "RES" and "Snapshot" (their files; sub-folders stay).
  static void EmptyWorkFolders();

  void Button_ExitClick();
  void Button_MinClick();
  void Button_AboutClick();
  void Button_HomeClick();
  void Button_HelpClick();
  void KvrDVDAuthorHelp1Click();
  void DownloadCodecs1Click();
  void English1Click();
  void Chinese1Click();
  void France1Click();
  void German1Click();
  void Italy1Click();
  void Japanese1Click();
  void Spain1Click();
  void Button_VideoDVDDiscBuilderMouseMove(QMouseEvent* event);
  void Button_ConvertVideoCliptovobMouseMove(QMouseEvent* event);
  void Button_DVDMenuCreatorMouseMove(QMouseEvent* event);
  void Button_DiscBurnerMouseMove(QMouseEvent* event);
  void suiSkinForm1MouseMove(QMouseEvent* event);

  void Button_VideoDVDDiscBuilderClick();
  void Button_ConvertVideoCliptovobClick();
  void Button_DVDMenuCreatorClick();
  void Button_DiscBurnerClick();

 protected:
  void FormCreate();
  void FormClose(TCloseAction& action) override;

 private:
  void ChooseInterfaceLanguage();
  void LanguageItemClick(int index);
  // The window's own texts in the current language: hints and help menu items.
  void ApplyLanguage();
  TMenuItem* LanguageItem(int index) const;
  // Asks for the target of a task with the main window hidden; 0 when none was chosen.
  int SelectTarget(int mode);
  void HoverTask(int task);

  std::unique_ptr<TActiveWindowInhibition> FScreenSaver;
};

extern TKvr_Video_DVD_Author_Form* Kvr_Video_DVD_Author_Form;

// Ends the message loop; the program then ends normally.
void TerminateApplication();
