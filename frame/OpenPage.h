#pragma once
// Opens the help, the codec page or a web address with the desktop's opener; when there is no
// opener or it fails, an error box names the page that could not be opened.

#include <QString>

void OpenPage(const QString& fileOrUrl);
