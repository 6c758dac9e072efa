// Program entry: the splash fades in, every window is created once, the splash fades out and the
// message loop runs until the program is ended.
#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <exception>
#include <vector>

#include "app/CommandLine.h"
#include "app/ProductionWindows.h"
#include "app/TaskWindows.h"
#include "authoring/Kvr_VideoDVDClipPropertyForm.h"
#include "authoring/Kvr_VideoDVDSetupChapterForm.h"
#include "authoring/Kvr_VideoDVDSetupDVDMenuForm.h"
#include "authoring/Kvr_VideoDVDSetupSourceClipsForm.h"
#include "authoring/Kvr_VideoDVDSubtitlePropertyForm.h"
#include "authoring/Kvr_VideoDVDTextPropertyForm.h"
#include "frame/About.h"
#include "frame/Burnpubfunction.h"
#include "frame/LanguageLoader.h"
#include "frame/Kvr_VideoDVDAuthorForm.h"
#include "frame/RunScope.h"
#include "frame/StarUp.h"
#include "frame/TKvr_VideoDVDSelectForm.h"
#include "frame/TerminationSignals.h"
#include "platform/forms/IniFile.h"
#include "platform/skin/Skin.h"
#include "platform/win/AppPaths.h"
#include "platform/win/MessageBox.h"
#include "platform/win/PartFiles.h"
#include "platform/win/SingleInstance.h"
#include "production/Kvr_VideoDVDConvertProcessForm.h"
#include "production/Kvr_VideoDVDDiscBuilderForm.h"
#include "production/Kvr_VideoDVDSetupDiscBurnerForm.h"
#include "production/TKvr_VideoDVDDiscBurningProcessForm.h"

namespace {

// The standard exception box: the exception's message, or none for what is not an exception object.
void ShowException(std::exception_ptr error) {
  QString message;
  try {
    std::rethrow_exception(error);
  } catch (const EIniFileException& e) {
    message = e.Message;
  } catch (const std::exception& e) {
    message = QString::fromLocal8Bit(e.what());
  } catch (...) {
  }
  ShowMessageBox(TMsgDlgType::mtError, message);
}

// An exception that reaches the message loop is shown, and the loop goes on.
class TApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const EProgramHalt&) {
      throw;
    } catch (...) {
      ShowException(std::current_exception());
      return false;
    }
  }
};

// The windows in creation order, destroyed in reverse when the program ends.
std::vector<QWidget*> g_windows;

template <class T>
void CreateForm(T*& instance) {
  instance = new T(nullptr);
  g_windows.push_back(instance);
}

bool g_quitRequested = false;

}  // namespace

int main(int argc, char** argv) {
  // Answered before the application object exists: no display is needed for them.
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const TCommandLineAnswer commandLine = ReadCommandLine(arguments);
  if (!commandLine.Run) {
    std::fputs(commandLine.Text.toLocal8Bit().constData(), commandLine.ToError ? stderr : stdout);
    return commandLine.ExitCode;
  }

  TApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kelvaro"));
  // The desktop entry's name: desktops match the windows to its icon and name.
  QGuiApplication::setDesktopFileName(QStringLiteral("com.orvanta.Kelvaro"));
  // Windows come and go while a task runs with the main window hidden: only an explicit end quits.
  QApplication::setQuitOnLastWindowClosed(false);
  ApplySkin(app);
  QApplication::setWindowIcon(QIcon(ProgramFolder() + QStringLiteral("Skin/Icon.png")));
  NameRunLogInErrorBoxes();

  int exitCode = 0;
  TSingleInstanceLock instanceLock;
  try {
    // The splash and the boxes before the main window speak the language start-up will choose.
    s_LanguageFile = StartLanguageFile();
    ApplyQtTranslation();
    if (!instanceLock.Acquire(DataFolder())) {
      ShowMessageBox(TMsgDlgType::mtError, GetLangText(300).arg(DataFolder()));
      return 1;
    }
    QuitOnTerminationSignals([] {
      g_quitRequested = true;
      TerminateApplication();
    });

    // Settings that cannot be saved do not stop the program: they last as long as it runs.
    const bool settingsKept = TIniFile::CanWrite(ConfigFileName());
    if (!settingsKept) TIniFile::KeepChangesInMemory(ConfigFileName());
    // What a killed run left half written in the working folder goes; a running copy's files stay.
    const QString workFolder = TIniFile(ConfigFileName()).ReadString(QStringLiteral("Config"), QStringLiteral("Working Folder"), DVDFOLDER);
    if (workFolder != DVDFOLDER && workFolder != NOFOLDER) RemoveOrphanPartFiles(workFolder);

    Form1 = new TForm1(nullptr);
    Form1->show();
    Form1->repaint();
    Form1->FadeSplash();

    CreateForm(Kvr_Video_DVD_Author_Form);
    CreateForm(Kvr_Video_DVD_Text_Property_Form);
    CreateForm(Kvr_Video_DVD_Disc_Builder_Form);
    CreateForm(Kvr_Video_DVD_Disc_Burning_Process_Form);
    CreateForm(Kvr_Video_DVD_Setup_Source_Clips_Form);
    CreateForm(Kvr_Video_DVD_Setup_DVD_Menu_Form);
    CreateForm(Kvr_Video_DVD_Setup_Disc_Burner_Form);
    CreateForm(Kvr_Video_DVD_Convert_Process_Form);
    CreateForm(Kvr_Video_DVD_Clip_Property_Form);
    CreateForm(Kvr_Video_DVD_Select_Form);
    CreateForm(Form_About);
    CreateForm(Kvr_Video_DVD_Subtitle_Property_Form);
    CreateForm(Kvr_Video_DVD_Setup_Chapter_Form);
    static TProgramTaskWindows taskWindows;
    SetTaskWindows(&taskWindows);
    static TProgramProductionWindows productionWindows;
    SetProductionWindows(&productionWindows);

    Form1->FadeSplash();
    delete Form1;
    Form1 = nullptr;
    if (!settingsKept && !g_quitRequested) ShowMessageBox(TMsgDlgType::mtWarning, GetLangText(408).arg(ConfigFileName()));

    if (!g_quitRequested) {
      Kvr_Video_DVD_Author_Form->show();
      app.exec();
    }
    // Every normal end: exit button, the window manager's close, SIGTERM and SIGINT.
    TKvr_Video_DVD_Author_Form::EmptyWorkFolders();
  } catch (const EProgramHalt& halt) {
    exitCode = halt.ExitCode;
  } catch (...) {
    ShowException(std::current_exception());
    exitCode = 1;
  }
  delete Form1;
  for (auto it = g_windows.rbegin(); it != g_windows.rend(); ++it) delete *it;
  g_windows.clear();
  return exitCode;
}
