/*
 * Turns the bytes of a subtitle file into checked lines, and lines back into UTF-8. Read hands the
 * bytes to Decode, brings the line ends to LF and passes the lines to Check; a step that fails
 * ends this path early. A fault travels as a kind and a line number, which FaultText turns into
 * the message. WriteUtf8 writes the lines it is given without looking at the fault.
 */
#include "authoring/SubRipFile.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <cerrno>
#include <optional>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include "frame/LanguageLoader.h"

namespace {

// The line (from 1) that holds byte offset of data; lines end at CR, LF or CR LF.
int LineOfOffset(const QByteArray& data, qsizetype offset) {
  int line = 1;
  for (qsizetype i = 0; i < offset && i < data.size(); ++i) {
    if (data[i] == '\n' || (data[i] == '\r' && (i + 1 >= data.size() || data[i + 1] != '\n'))) ++line;
  }
  return line;
}

// Unlike the byte version this loop has no bound of its own, so at must not exceed text.size().
int LineOfCharacter(const QString& text, qsizetype at) {
  int line = 1;
  for (qsizetype i = 0; i < at; ++i)
    if (text[i] == QLatin1Char('\n') || (text[i] == QLatin1Char('\r') && (i + 1 >= text.size() || text[i + 1] != QLatin1Char('\n'))))
      ++line;
  return line;
}

// Legacy text through iconv; on a byte that is no text, nothing and its offset.
std::optional<QString> DecodeLegacy(const QByteArray& data, const QString& charset, qsizetype* badOffset) {
  *badOffset = 0;
  iconv_t cd = ::iconv_open("UTF-8", charset.toLatin1().constData());
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  QByteArray out(data.size() * 4 + 16, Qt::Uninitialized);
  char* in = const_cast<char*>(data.constData());
  size_t inLeft = static_cast<size_t>(data.size());
  char* put = out.data();
  size_t outLeft = static_cast<size_t>(out.size());
  const size_t rc = ::iconv(cd, &in, &inLeft, &put, &outLeft);
  ::iconv_close(cd);
  // On a bad or cut-off sequence iconv leaves in at its first byte, so the distance from the start
  // is the offset to report.
  if (rc == static_cast<size_t>(-1) || inLeft != 0) {
    *badOffset = in - data.constData();
    return std::nullopt;
  }
  out.truncate(put - out.data());
  QStringDecoder utf8(QStringConverter::Utf8);
  QString text = utf8(out);
  if (utf8.hasError()) return std::nullopt;
  return text;
}

// Control characters other than tab and the line ends are no subtitle text: they are what bytes of
// another encoding become when read as Latin-1 or UTF-8 (UTF-16 without its mark gives NULs).
qsizetype FirstControl(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    // The upper range catches a wrong code page: the CP1252 quote 0x93 read as ISO-8859-1 becomes
    // U+0093 and is refused.
    if ((c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || (c >= 0x7F && c <= 0x9F)) return i;
  }
  return -1;
}

// Text may be partial or hold replacement characters when BadLine is set; use it only at 0.
struct Decoded {
  QString Text;
  int BadLine = 0;  // 0: decoded
};

Decoded Decode(const QByteArray& data, const QString& legacyCharset) {
  Decoded d;
  const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(data);
  if (marked) {
    // A byte order mark names the encoding; text it cannot hold is bad at the first replacement.
    QStringDecoder decoder(*marked);
    d.Text = decoder(data);
    // A mark left in would not match the ^\s* of the time pattern if the file opens with a time
    // line.
    if (!d.Text.isEmpty() && d.Text.front() == QChar(0xFEFF)) d.Text.remove(0, 1);
    if (decoder.hasError()) {
      const qsizetype at = d.Text.indexOf(QChar(QChar::ReplacementCharacter));
      // An error that left no replacement character is placed at the end of the text.
      d.BadLine = LineOfCharacter(d.Text, at < 0 ? d.Text.size() : at);
    }
  } else {
    // UTF-8 is tried first because a single-byte charset would take its bytes without complaint:
    // C3 A9, an é, would turn into "Ã©".
    QStringDecoder utf8(QStringConverter::Utf8);
    d.Text = utf8(data);
    if (utf8.hasError()) {
      qsizetype bad = 0;
      const std::optional<QString> legacy =
          DecodeLegacy(data, legacyCharset.isEmpty() ? QStringLiteral("ISO-8859-1") : legacyCharset, &bad);
      if (legacy) {
        d.Text = *legacy;
      } else {
        d.BadLine = LineOfOffset(data, bad);
        return d;
      }
    }
  }
  if (!d.BadLine) {
    const qsizetype control = FirstControl(d.Text);
    if (control >= 0) d.BadLine = LineOfCharacter(d.Text, control);
  }
  return d;
}

struct Time {
  qint64 Ms = 0;
  bool InRange = true;
};

}  // namespace

TSubRipText TSubRipFile::Read(const QString& path, const QString& legacyCharset) {
  // The defaults already describe an unreadable file, so the early returns before decoding hand
  // result back untouched.
  TSubRipText result;
  if (path.isEmpty()) return result;
  // Regular files only: a FIFO must not block the window.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return result;
  struct stat st {};
  // Asking the open descriptor, not the path, checks the very file that is read below, even if the
  // path is replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > MaxFileBytes) {
    ::close(fd);
    return result;
  }
  // Once open succeeds the QFile owns the descriptor and closes it; after a failed open it must be
  // closed by hand.
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return result;
  }
  // One byte past the limit is asked for, so a file that grew after fstat is noticed instead of
  // being cut.
  const QByteArray data = file.read(MaxFileBytes + 1);
  if (file.error() != QFileDevice::NoError || data.size() > MaxFileBytes) return result;
  const Decoded decoded = Decode(data, legacyCharset);
  // Read is true from here on, also for BadBytes, which leaves Lines empty; callers need Fault as
  // well.
  result.Read = true;
  if (decoded.BadLine) {
    result.Fault = TSubRipFault::BadBytes;
    result.FaultLine = decoded.BadLine;
    return result;
  }
  QString text = decoded.Text;
  // CR LF must go first: replacing single CRs before it would make two LFs, and the blank line
  // between would part a cue number from its time line.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  result.Lines = text.split(QLatin1Char('\n'));
  // A final line break ends the last line; it starts no empty one.
  if (text.endsWith(QLatin1Char('\n'))) result.Lines.removeLast();
  result.Fault = Check(result.Lines, &result.FaultLine);
  return result;
}

TSubRipFault TSubRipFile::Check(const QStringList& lines, int* faultLine) {
  // Groups 1 to 4 are the start's hours, minutes, seconds and milliseconds, 5 to 8 the end's;
  // time() relies on this numbering. Other text may follow after a space.
  static const QRegularExpression timeLine(QStringLiteral(
      R"(^\s*(\d{1,3}):(\d{1,2}):(\d{1,2})[,.](\d{1,3})\s*-->\s*(\d{1,3}):(\d{1,2}):(\d{1,2})[,.](\d{1,3})(\s.*)?$)"));
  auto fault = [faultLine](TSubRipFault f, int index) {
    *faultLine = index + 1;
    return f;
  };
  *faultLine = 0;
  const int count = static_cast<int>(lines.size());
  // Long lines first: no pattern is run over a line that no subtitle has.
  for (int i = 0; i < count; ++i)
    if (lines[i].size() > MaxLineCharacters) return fault(TSubRipFault::LineTooLong, i);
  int cues = 0;
  int i = 0;
  // Each pass takes one block of non-blank lines, from first up to but not including end, as one
  // cue. A blank line inside a cue's text therefore starts a new block, which needs its own time
  // line.
  while (true) {
    while (i < count && lines[i].trimmed().isEmpty()) ++i;
    if (i >= count) break;
    const int first = i;
    int end = first;
    while (end < count && !lines[end].trimmed().isEmpty()) ++end;
    // The time line opens the cue, or follows its number (or whatever stands in for one).
    int at = -1;
    for (int t = first; t < std::min(end, first + 2) && at < 0; ++t)
      if (timeLine.match(lines[t]).hasMatch()) at = t;
    if (at < 0) {
      // Names the line most likely meant as the time line: after "7", the line "00:00:01 -->
      // 00:00:04" lacks its milliseconds and is reported rather than the number.
      int shown = first;
      for (int t = first; t < std::min(end, first + 2); ++t)
        if (lines[t].contains(QStringLiteral("-->"))) shown = t;
      return fault(TSubRipFault::NoTimeLine, shown);
    }
    const QRegularExpressionMatch m = timeLine.match(lines[at]);
    auto time = [&m](int from) {
      const int h = m.captured(from).toInt(), min = m.captured(from + 1).toInt(), s = m.captured(from + 2).toInt();
      const QString msText = m.captured(from + 3);
      // 00:01:02,500 gives ((0 * 60 + 1) * 60 + 2) * 1000 + 500 = 62500.
      return Time{((h * 60LL + min) * 60 + s) * 1000 + msText.toInt(), min < 60 && s < 60};
    };
    const Time start = time(1), stop = time(5);
    if (!start.InRange || !stop.InRange) return fault(TSubRipFault::TimeOutOfRange, at);
    // Equal times pass; only an end before its start is a fault.
    if (stop.Ms < start.Ms) return fault(TSubRipFault::EndsBeforeStart, at);
    ++cues;
    i = end;
  }
  if (cues == 0) return fault(TSubRipFault::NoTimeLine, 0);
  return TSubRipFault::None;
}

QString TSubRipFile::FaultText(const TSubRipText& text) {
  const QString line = QString::number(text.FaultLine);
  QString detail;
  switch (text.Fault) {
    case TSubRipFault::None:
    case TSubRipFault::Unreadable: break;
    case TSubRipFault::NoTimeLine: detail = GetLangText(400).arg(line); break;
    case TSubRipFault::TimeOutOfRange: detail = GetLangText(401).arg(line); break;
    case TSubRipFault::EndsBeforeStart: detail = GetLangText(402).arg(line); break;
    case TSubRipFault::BadBytes: detail = GetLangText(403).arg(line); break;
    // Chained arg calls fill the lowest marker first: the line number, then the limit.
    case TSubRipFault::LineTooLong: detail = GetLangText(404).arg(line).arg(MaxLineCharacters); break;
  }
  return detail.isEmpty() ? GetLangText(127) : GetLangText(127) + QLatin1Char('\n') + detail;
}

bool TSubRipFile::WriteUtf8(const TSubRipText& text, const QString& target) {
  // QSaveFile replaces the target only in commit, so a short write or an error leaves an existing
  // file as it was.
  QSaveFile file(target);
  if (!file.open(QIODevice::WriteOnly)) return false;
  QByteArray data;
  for (const QString& line : text.Lines) data += line.toUtf8() + '\n';
  return file.write(data) == data.size() && file.commit();
}
