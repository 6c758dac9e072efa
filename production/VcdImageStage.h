#pragma once
// The VideoCD control file of an SVCD or VCD run, and the names of its cue/bin image.

#include <QString>
#include <QStringList>

// The volume name lower-cased, cut to its first 10 characters, trimmed of blanks at both ends.
QString VcdVolumeId(const QString& volumeName);
// The base name of the image files from a volume id: a name that stays inside its folder ("/" and
// control characters become "_"; an empty name or one of dots only becomes "disc").
QString VcdImageBaseName(const QString& volumeId);
// The lines of the control file for target 2 (SVCD) or 3 (VCD), the MPEG files in disc order.
QStringList VcdXmlLines(int target, const QString& volumeId, const QStringList& mpegFiles);
// Writes the lines, each ended by CR LF, as UTF-8; an existing file is replaced.
bool SaveVcdXml(const QString& path, const QStringList& lines);
// "RES" + "Author.xml".
QString VcdControlFilePath();
