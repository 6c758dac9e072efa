/*
 * Derives the names of a VideoCD image from the volume name and produces the control file that
 * describes the disc. The volume id comes first: the image's base name is made from it, and it
 * goes into the XML as well. The lines are built in memory and saved separately.
 */
#include "production/VcdImageStage.h"

#include "frame/XmlEscape.h"

#include <QFile>
#include <QSaveFile>

#include "frame/Burnpubfunction.h"
#include "frame/XmlEscape.h"

// Trimming comes after the cut, so a blank left at the end by the cut goes too: "My Family 2"
// becomes "my family". Leading blanks use up part of the ten characters.
QString VcdVolumeId(const QString& volumeName) { return volumeName.toLower().left(10).trimmed(); }

QString VcdImageBaseName(const QString& volumeId) {
  QString name;
  for (QChar c : volumeId) name += (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20) ? QLatin1Char('_') : c;
  // Starts as true, so an empty name also ends as "disc". The same rule catches "..", which would
  // otherwise name the parent folder.
  bool dotsOnly = true;
  for (QChar c : name) dotsOnly = dotsOnly && c == QLatin1Char('.');
  return dotsOnly ? QStringLiteral("disc") : name;
}

QStringList VcdXmlLines(int target, const QString& volumeId, const QStringList& mpegFiles) {
  QStringList lines;
  lines << QStringLiteral("<?xml version=\"1.0\"?>")
        << QStringLiteral("<!DOCTYPE videocd PUBLIC \"-//GNU//DTD VideoCD//EN\" "
                          "\"http://www.gnu.org/software/vcdimager/videocd.dtd\">")
        << QStringLiteral("<videocd xmlns=\"http://www.gnu.org/software/vcdimager/1.0/\"") +
               (target == 3 ? QStringLiteral(" class=\"vcd\" version=\"2.0\">")
                            : QStringLiteral(" class=\"svcd\" version=\"1.0\">"))
        << QStringLiteral(" <info>") << QStringLiteral("  <album-id/>")
        << QStringLiteral("  <volume-count>1</volume-count>") << QStringLiteral("  <volume-number>1</volume-number>")
        << QStringLiteral("  <restriction>0</restriction>") << QStringLiteral(" </info>") << QString()
        << QStringLiteral(" <pvd>")
        << QStringLiteral("  <volume-id>") + XmlEscape(volumeId) + QStringLiteral("</volume-id>")
        << QStringLiteral("  <system-id>CD-RTOS CD-BRIDGE</system-id>") << QStringLiteral("  <application-id/>")
        << QStringLiteral("  <preparer-id/>") << QStringLiteral("  <publisher-id>Kelvaro</publisher-id>")
        << QStringLiteral(" </pvd>") << QString() << QStringLiteral(" <sequence-items>");
  // Items are numbered from 1, and the playlist below refers to them by the same ids; two files
  // give seq1-movie and seq2-movie in both places. Change the pattern in both loops together.
  for (int k = 1; k <= mpegFiles.size(); ++k)
    lines << QStringLiteral("  <sequence-item src=\"%1\" id=\"seq%2-movie\"/>").arg(XmlEscape(mpegFiles[k - 1])).arg(k);
  lines << QStringLiteral(" </sequence-items>") << QStringLiteral(" <pbc>")
        << QStringLiteral("  <playlist id=\"play-movie1\">") << QStringLiteral("   <wait>0</wait>");
  for (int k = 1; k <= mpegFiles.size(); ++k) lines << QStringLiteral("   <play-item ref=\"seq%1-movie\"/>").arg(k);
  lines << QStringLiteral("  </playlist>") << QStringLiteral(" </pbc>") << QStringLiteral("</videocd>");
  return lines;
}

bool SaveVcdXml(const QString& path, const QStringList& lines) {
  // The old file goes first, so a failed save cannot leave the control file of an earlier run
  // behind to be used by mistake.
  QFile::remove(path);
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  for (const QString& line : lines) file.write(line.toUtf8() + "\r\n");
  // Single writes are not checked: QSaveFile remembers a write error, and commit then returns
  // false.
  return file.commit();
}

QString VcdControlFilePath() { return ResFolder() + QStringLiteral("Author.xml"); }
