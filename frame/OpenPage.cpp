/*
 * Passes the page to ShellOpen with a failure callback that keeps its own copy of the name, so the
 * error text never depends on the caller's string.
 */
#include "frame/OpenPage.h"

#include "frame/LanguageLoader.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Shell.h"

void OpenPage(const QString& fileOrUrl) {
  ShellOpen(fileOrUrl, [fileOrUrl](TShellOpenFailure failure) {
    QString text = GetLangText(556) + QLatin1Char('\n') + fileOrUrl;
    if (failure == TShellOpenFailure::OpenerMissing) text += QStringLiteral("\n\n") + GetLangText(557);
    ShowMessageBox(TMsgDlgType::mtError, text);
  });
}
