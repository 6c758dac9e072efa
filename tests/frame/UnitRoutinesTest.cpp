/*
 * Checks the helpers that make unique and time-stamped file names and the length limit of the
 * debug trace. The running number is shared by all calls, so the name test first reads where it
 * stands.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "frame/UnitRoutines.h"

namespace {

TEST(UnitRoutines, ShortUniqueNamesCountUp) {
  struct Case {
    const char* In;
    const char* Pattern;  // %1 is the running number
  };
  const Case cases[] = {
      {"LONGFILENAME.TXT;1", "LONGFIL%1.TXT;1"},
      {"SHORT.MPG", "SHORT%1.MPG"},
      {"EIGHTCHR.C", "EIGHTCHR%1.C"},
      {"NODOTNAME", "NODOTNA%1"},
      {"A", "A0%1"},
      {"X;2", "X%1;2"},
      {"ARCHIVE.TAR.GZ", "ARCHIVE%1.GZ"},
  };
  QString first = QStringLiteral("Z.Z");
  MakeShortUniqueName(first);
  // Cuts the number out between the leading Z and the ".Z": "Z12.Z" gives 12, so the next name
  // gets 13.
  int n = first.mid(1, first.size() - 3).toInt() + 1;
  for (const Case& c : cases) {
    QString name = QString::fromLatin1(c.In);
    MakeShortUniqueName(name);
    EXPECT_EQ(name, QString::fromLatin1(c.Pattern).arg(n++)) << c.In;
  }
}

TEST(UnitRoutines, TimeStampedNamesHaveNoBlanksOrColons) {
  QString name = QStringLiteral("my clip.avi");
  MakeTimeStampedName(name, 0);
  // A one-digit day is padded, hence a possible second underscore. The blank in the file's own
  // name stays.
  static const QRegularExpression stamped(QStringLiteral("^my clip_\\w{3}_\\w{3}_[_\\d]\\d_\\d\\d_\\d\\d_\\d\\d_\\d{4}\\.avi$"));
  EXPECT_TRUE(stamped.match(name).hasMatch()) << name.toStdString();
}

TEST(UnitRoutines, DebugTraceIsBounded) {
  static QString seen;
  // A message handler is a plain function pointer, so the lambda can't capture and the text goes
  // to a static.
  const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { seen = m; });
  DebugTrace("%d:%s", 42, "x");
  EXPECT_EQ(seen, QStringLiteral("42:x"));
  const std::string longText(10000, 'a');
  DebugTrace("%s", longText.c_str());
  EXPECT_EQ(seen.size(), 4095);
  qInstallMessageHandler(previous);
}

}  // namespace
