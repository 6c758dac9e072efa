// SubRip files as the subtitle multiplexer reads them: what is refused (with its line), what is
// taken however it is numbered, and the one encoding every taken file is written in.
#include <gtest/gtest.h>

#include "authoring/SubRipFile.h"
#include "tests/fixtures/main/ScopedEnvironment.h"

namespace {

const QByteArray Cue1 = "1\n00:00:01,000 --> 00:00:04,000\nFirst\n\n";
const QByteArray Cue2 = "2\n00:00:05,000 --> 00:00:06,000\nSecond\n";

QByteArray Utf16(const QString& text, bool bigEndian) {
  // The byte order mark comes first; the length is given because these bytes are not text.
  QByteArray out = bigEndian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
  // Goes by 16-bit units, so a character outside the basic plane is written as its two surrogates,
  // each in the chosen byte order.
  for (QChar c : text) {
    const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
    out.append(bigEndian ? hi : lo);
    out.append(bigEndian ? lo : hi);
  }
  return out;
}

TEST(SubRipFile, RefusesOnlyWhatTheMultiplexerCannotReadAndNamesTheLine) {
  struct Case {
    const char* what;
    QByteArray data;
    const char* charset;
    TSubRipFault fault;
    // Counted from 1; 0 goes with no fault.
    int line;
  };
  const Case cases[] = {
      {"standard", Cue1 + Cue2, "CP1252", TSubRipFault::None, 0},
      {"repeated numbers", Cue1 + "1\n00:00:05,000 --> 00:00:06,000\nb\n\n1\n00:00:07,000 --> 00:00:08,000\nc\n",
       "CP1252", TSubRipFault::None, 0},
      {"no numbers", "00:00:01,000 --> 00:00:02,000\na\n\n00:00:03,000 --> 00:00:04,000\nb\n", "CP1252",
       TSubRipFault::None, 0},
      {"numbers going back and words", "7\n00:00:01,000 --> 00:00:02,000\na\n\nthree\n00:00:03,000 --> 00:00:04,000\nb\n",
       "CP1252", TSubRipFault::None, 0},
      {"CR LF, CR and blank lines around", "\r\n\r\n1\r00:00:01.000 --> 00:00:02.000 X1:10 X2:20\r\ntext\r\n\r\n",
       "CP1252", TSubRipFault::None, 0},
      {"a cue of no length", "1\n00:00:02,000 --> 00:00:02,000\na\n", "CP1252", TSubRipFault::None, 0},
      {"59 minutes 59 seconds", "1\n00:59:59,999 --> 01:00:00,000\na\n", "CP1252", TSubRipFault::None, 0},
      {"minutes past 59", Cue1 + "2\n00:99:99,000 --> 01:00:00,000\nb\n", "CP1252", TSubRipFault::TimeOutOfRange, 6},
      {"seconds past 59", "1\n00:00:01,000 --> 00:00:60,000\nb\n", "CP1252", TSubRipFault::TimeOutOfRange, 2},
      {"ends before it starts", Cue1 + "2\n00:00:09,000 --> 00:00:08,500\nb\n", "CP1252",
       TSubRipFault::EndsBeforeStart, 6},
      {"a malformed time line", Cue1 + "2\n00:00:05 -> 00:00:06\nb\n", "CP1252", TSubRipFault::NoTimeLine, 5},
      {"a broken arrow line", Cue1 + "2\n00:00:05,000 --> soon\nb\n", "CP1252", TSubRipFault::NoTimeLine, 6},
      {"a cue with no time line", Cue1 + "2\nhello\nthere\n", "CP1252", TSubRipFault::NoTimeLine, 5},
      {"a number at the end", Cue1 + "2\n", "CP1252", TSubRipFault::NoTimeLine, 5},
      {"no cue at all", "\n\n", "CP1252", TSubRipFault::NoTimeLine, 1},
      {"empty", "", "CP1252", TSubRipFault::NoTimeLine, 1},
      {"GBK text under GBK", "1\n00:00:01,000 --> 00:00:02,000\n\xC4\xE3\xBA\xC3\n", "GBK", TSubRipFault::None, 0},
      {"bytes that are no GBK", Cue1 + "2\n00:00:05,000 --> 00:00:06,000\nok\n\xFF\xFF\n", "GBK",
       TSubRipFault::BadBytes, 8},
      {"bytes CP1252 does not have", Cue1 + "2\n00:00:05,000 --> 00:00:06,000\n\x81\x8D\n", "CP1252",
       TSubRipFault::BadBytes, 7},
      {"a NUL byte", Cue1 + QByteArray("2\n00:00:05,000 --> 00:00:06,000\na\0b\n", 36), "CP1252",
       TSubRipFault::BadBytes, 7},
      {"UTF-16 without a mark", QByteArray("1\0\n\0", 4), "CP1252", TSubRipFault::BadBytes, 1},
      {"a line too long for any picture", Cue1 + "2\n00:00:05,000 --> 00:00:06,000\n" + QByteArray(301, 'x') + "\n",
       "CP1252", TSubRipFault::LineTooLong, 7},
      {"the longest line taken", Cue1 + "2\n00:00:05,000 --> 00:00:06,000\n" + QByteArray(300, 'x') + "\n", "CP1252",
       TSubRipFault::None, 0},
  };
  TestFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TSubRipText text = TSubRipFile::Read(folder.Write("check.srt", c.data), c.charset);
    // Read only tells that the content was obtained, so it is true for faulty files too; the
    // verdict is in Fault.
    ASSERT_TRUE(text.Read);
    EXPECT_EQ(text.Fault, c.fault);
    EXPECT_EQ(text.FaultLine, c.line);
  }
}

TEST(SubRipFile, WhatCannotBeReadIsRefusedWithoutBlocking) {
  TestFolder folder;
  QFile big(folder.Write("big.srt", Cue1));
  // One byte over the limit, behind a valid cue, so the size alone can be the reason for refusal.
  ASSERT_TRUE(big.resize(TSubRipFile::MaxFileBytes + 1));
  const QString fifo = folder("fifo.srt");
  // A named pipe with no writer: an ordinary blocking open for reading would wait for one and hang
  // the test.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
  for (const QString& path : {folder("missing.srt"), folder.MakeFolder("dir.srt"), big.fileName(), fifo}) {
    SCOPED_TRACE(path.toStdString());
    const TSubRipText text = TSubRipFile::Read(path, "CP1252");
    EXPECT_FALSE(text.Read);
    EXPECT_EQ(text.Fault, TSubRipFault::Unreadable);
  }
}

TEST(SubRipFile, EveryTakenFileIsWrittenAsUtf8) {
  const QString cue = QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nGrüße – ünïcode 你好\n");
  const QByteArray utf8 = cue.toUtf8();
  struct Case {
    const char* what;
    QByteArray data;
    const char* charset;
    QByteArray written;
  };
  // A byte order mark or valid UTF-8 goes before the charset passed in, which decides only for
  // other bytes: in CP1252, 0x96 is a dash and 0x80 the euro sign. Marks are dropped and CR LF
  // becomes LF. The letter e is written as \x65 because a plain e would be read as another digit
  // of the hex escape before it.
  const Case cases[] = {
      {"UTF-8", utf8, "CP1252", utf8},
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + utf8, "GBK", utf8},
      {"UTF-16 LE with a mark", Utf16(cue, false), "CP1252", utf8},
      {"UTF-16 BE with CR LF", Utf16(QString(cue).replace("\n", "\r\n"), true), "CP1252", utf8},
      {"CP1252", "1\r\n00:00:01,000 --> 00:00:02,000\r\nGr\xFC\xDF\x65 \x96 \x80\r\n", "CP1252",
       QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nGrüße – €\n").toUtf8()},
      {"GBK", "1\n00:00:01,000 --> 00:00:02,000\n\xC4\xE3\xBA\xC3\n", "GBK",
       QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\n你好\n").toUtf8()},
      {"CP932", "1\n00:00:01,000 --> 00:00:02,000\n\x82\xB1\x82\xF1\n", "CP932",
       QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nこん\n").toUtf8()},
  };
  TestFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TSubRipText text = TSubRipFile::Read(folder.Write("in.srt", c.data), c.charset);
    // Stops here on a fault, as the written file is only defined for text that was taken.
    ASSERT_EQ(text.Fault, TSubRipFault::None);
    ASSERT_TRUE(TSubRipFile::WriteUtf8(text, folder("out.srt")));
    // Compared as strings so that a failure prints the text.
    EXPECT_EQ(folder.Read("out.srt").toStdString(), c.written.toStdString());
  }
}

}  // namespace
