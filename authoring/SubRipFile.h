#pragma once
// SubRip (.srt) files as the subtitle multiplexer reads them: decoded from the encodings a user's
// file comes in, checked for what the multiplexer cannot take, and written again in the one
// encoding the subtitle control file names.

#include <QByteArray>
#include <QString>
#include <QStringList>

// The encoding every subtitle file is converted to, and the name the control file gives it.
inline const QString SubRipWrittenCharacterSet = QStringLiteral("UTF-8");

enum class TSubRipFault {
  None,
  Unreadable,     // missing, no regular file, too large, or a read error
  NoTimeLine,     // a cue without a time line such as 00:00:01,000 --> 00:00:04,000
  TimeOutOfRange, // minutes or seconds past 59
  EndsBeforeStart,
  BadBytes,       // no text in UTF-8, UTF-16 (with its byte order mark) or the legacy code page
  LineTooLong,
};

struct TSubRipText {
  bool Read = false;  // false: missing, unreadable or too large
  QStringList Lines;
  TSubRipFault Fault = TSubRipFault::Unreadable;
  int FaultLine = 0;  // from 1; 0 for the file as a whole
};

class TSubRipFile {
 public:
  // Far above any subtitle file; a larger file is not read.
  static constexpr qint64 MaxFileBytes = 16 * 1024 * 1024;
  // Far above a line that fits on a TV picture, and within the multiplexer's line buffer in UTF-8.
  static constexpr int MaxLineCharacters = 300;

  // Reads and checks the file. Without a byte order mark the bytes are UTF-8 when they are valid
  // UTF-8, else text in legacyCharset (an iconv name such as "CP1252" or "GBK"). Lines end at CR,
  // LF or CR LF. Read is true when the file could be decoded, whatever the check found.
  static TSubRipText Read(const QString& path, const QString& legacyCharset);

  // The first fault of decoded lines: cue numbers are not looked at (the multiplexer takes them
  // repeated, out of order or missing); every cue needs a valid time line as its first or second
  // line, and the file at least one cue.
  static TSubRipFault Check(const QStringList& lines, int* faultLine);

  // The box text for a fault: text 127 and, for a fault at a line, what is wrong there.
  static QString FaultText(const TSubRipText& text);

  // Writes the lines as UTF-8 without byte order mark, each ended by LF.
  static bool WriteUtf8(const TSubRipText& text, const QString& target);
};
