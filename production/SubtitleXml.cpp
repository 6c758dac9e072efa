/*
 * Builds the control file for the text subtitles as a list of lines and saves such a list to disk.
 * Only the television standard, the font and the file names vary; alignment and margins are fixed.
 */
#include "production/SubtitleXml.h"

#include <QSaveFile>

#include "authoring/SubRipFile.h"
#include "frame/XmlEscape.h"

QStringList SubtitleXmlLines(const TSubtitleXmlInput& in) {
  // One rate serves both subtitle-fps and movie-fps, and it has to agree with the picture height
  // below: 25 with 576 lines, 29.97 with 480.
  const QString rate = in.Pal ? QStringLiteral("\"25\"") : QStringLiteral("\"29.97\"");
  return {
      QStringLiteral("<subpictures>"),
      QStringLiteral("   <stream>"),
      QStringLiteral("      <textsub filename=\"") + XmlEscape(in.SubtitleCopy) + QStringLiteral("\" characterset=\"") +
          XmlEscape(SubRipWrittenCharacterSet) + QLatin1Char('"'),
      QStringLiteral("         fontsize=\"") + QString::number(in.FontSize) + QStringLiteral("\" font=\"") +
          XmlEscape(in.FontFile) + QStringLiteral("\" horizontal-alignment=\"center\""),
      QStringLiteral("         vertical-alignment=\"bottom\" left-margin=\"60\" right-margin=\"60\""),
      QStringLiteral("         top-margin=\"20\" bottom-margin=\"30\""),
      QStringLiteral("         subtitle-fps=") + rate + QStringLiteral(" movie-fps=") + rate,
      QStringLiteral("         movie-width=\"720\" movie-height=") +
          (in.Pal ? QStringLiteral("\"576\"") : QStringLiteral("\"480\"")),
      QStringLiteral("      />"),
      QStringLiteral("   </stream>"),
      QStringLiteral("</subpictures>"),
  };
}

bool SaveSubtitleXml(const QStringList& lines, const QString& fileName) {
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) return false;
  const QByteArray text = (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
  // QSaveFile puts the new file in place only on commit. A short write returns before that, so an
  // earlier file under this name stays as it was.
  return file.write(text) == text.size() && file.commit();
}
