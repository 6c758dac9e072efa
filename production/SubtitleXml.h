#pragma once
// The subtitle control file "subtitle.xml" that spumux reads: one text subtitle stream over the
// clip's VOB. The subtitle file it names is the program's own UTF-8 copy, so the control file
// names UTF-8 whatever the subtitle language.

#include <QString>
#include <QStringList>

struct TSubtitleXmlInput {
  QString SubtitleCopy;  // the converted copy in "RES"
  int FontSize = 24;
  QString FontFile;
  bool Pal = true;
};

QStringList SubtitleXmlLines(const TSubtitleXmlInput& in);
// Saves the lines, each ended by CR LF, in UTF-8.
bool SaveSubtitleXml(const QStringList& lines, const QString& fileName);
