/*
 * Runs TIniFile on real files inside a TestFolder and checks both what it returns and the exact
 * bytes it leaves behind. The read suites share one sample text and pair each key with a default
 * and an expected result, so a fallback can be told from a parsed value. The write tests compare
 * the whole file, since a change to one key must leave the other lines as they were. The remaining
 * tests cover failed writes, paths that are no regular file, and files changed on disk between two
 * reads through the same object.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <future>
#include <fcntl.h>
#include <unistd.h>

#include "platform/forms/IniFile.h"
#include "tests/fixtures/main/ScopedEnvironment.h"

namespace {

// Shared input of the read tests, where blanks at line ends and around "=" are part of what is
// tested. "Decimal" stands in both sections with different values (42 and 7), so a lookup that
// ignored the section would be caught. A changed value here needs the expected results in the case
// tables changed with it.
const QByteArray kSample =
    "; settings written by hand\n"
    "[Config]\n"
    "Working Folder =  /data/DVDTemp/  \n"
    "Quoted=\"  padded  \"\n"
    "Single='one'\n"
    "Unbalanced=\"left only\n"
    "TwoPairs=\"\"inner\"\"\n"
    "Empty=\n"
    "Spaces=   \n"
    "Decimal=42\n"
    "Negative=-17\n"
    "Dollar=$1F\n"
    "Hex=0x10\n"
    "HexUpper=0XFF\n"
    "AllBits=$FFFFFFFF\n"
    "Padded=  12  \n"
    "Trailing=12abc\n"
    "Word=PAL\n"
    "Huge=99999999999\n"
    "Zero=0\n"
    "Two=2\n"
    "; a comment line = not a key\n"
    "[Other]\n"
    "Decimal=7\n";

// One lookup in kSample. The pointers refer to string literals, so a case owns nothing and can be
// copied freely by the test framework.
struct ReadCase {
  const char* Section;
  const char* Key;
  const char* Default;
  const char* Expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReadCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.Section << "/" << c.Key; }

class IniFileRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniFileRead, ReadString) {
  TestFolder dir;
  TIniFile ini(dir.Write(QStringLiteral("a.ini"), kSample));
  const ReadCase& c = GetParam();
  // The std::string on the left makes this a comparison of text; two char pointers would be
  // compared by address.
  EXPECT_EQ(ini.ReadString(QLatin1String(c.Section), QLatin1String(c.Key), QLatin1String(c.Default)).toStdString(),
            c.Expected);
}

// TwoPairs holds ""inner"" and loses just its outer quotes, leaving "inner" still quoted, while
// Unbalanced keeps its lone quote because there is no pair to remove. The last case asks for the
// text before "=" in a comment line: a parser that split each line at "=" would answer "not a key"
// in place of the default.
INSTANTIATE_TEST_SUITE_P(
    Rules, IniFileRead,
    ::testing::Values(ReadCase{"Config", "Working Folder", "-", "/data/DVDTemp/"},   // trimmed both sides
                      ReadCase{"CONFIG", "working folder", "-", "/data/DVDTemp/"},   // names without case
                      ReadCase{"config", "QUOTED", "-", "  padded  "},               // quotes keep inner blanks
                      ReadCase{"Config", "Single", "-", "one"},
                      ReadCase{"Config", "Unbalanced", "-", "\"left only"},
                      ReadCase{"Config", "TwoPairs", "-", "\"inner\""},              // only one pair goes
                      ReadCase{"Config", "Empty", "default", ""},                    // empty is not missing
                      ReadCase{"Config", "Spaces", "default", ""},
                      ReadCase{"Config", "Missing", "default", "default"},
                      ReadCase{"Nowhere", "Decimal", "default", "default"},
                      ReadCase{"Other", "Decimal", "-", "7"},                        // sections kept apart
                      ReadCase{"Config", "; a comment line", "default", "default"}));

// Needs no section, as the test reads from "Config" throughout. The default is 5 in each case and
// no number in the sample parses to 5, so a result of 5 means the value was refused or absent.
struct IntCase {
  const char* Key;
  int Default;
  int Expected;
};

void PrintTo(const IntCase& c, std::ostream* os) { *os << c.Key; }

class IniFileInteger : public ::testing::TestWithParam<IntCase> {};

TEST_P(IniFileInteger, ReadInteger) {
  TestFolder dir;
  TIniFile ini(dir.Write(QStringLiteral("a.ini"), kSample));
  const IntCase& c = GetParam();
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("Config"), QLatin1String(c.Key), c.Default), c.Expected) << c.Key;
}

// Both "$" and "0x" introduce hexadecimal: $1F is 1*16+15 = 31 and 0XFF is 255. $FFFFFFFF sets all
// 32 bits and comes back as -1 instead of failing as too large, whereas the decimal 99999999999
// does not fit and gives the default. Text after the digits spoils the whole value, so "12abc"
// gives 5, not 12.
INSTANTIATE_TEST_SUITE_P(Rules, IniFileInteger,
                         ::testing::Values(IntCase{"Decimal", 5, 42}, IntCase{"Negative", 5, -17},
                                           IntCase{"Dollar", 5, 31}, IntCase{"Hex", 5, 16},
                                           IntCase{"HexUpper", 5, 255}, IntCase{"AllBits", 5, -1},
                                           IntCase{"Padded", 5, 12}, IntCase{"Trailing", 5, 5},
                                           IntCase{"Word", 5, 5}, IntCase{"Huge", 5, 5}, IntCase{"Empty", 5, 5},
                                           IntCase{"Missing", 5, 5}));

// For the numeric keys the default is the opposite of the expected answer, so a default returned
// by mistake fails. "Word" is read with both defaults to show that the result follows the default.
TEST(IniFile, YesNoIsAnIntegerNotZero) {
  TestFolder dir;
  TIniFile ini(dir.Write(QStringLiteral("a.ini"), kSample));
  const QString s = QStringLiteral("Config");
  EXPECT_FALSE(ini.ReadBool(s, QStringLiteral("Zero"), true));
  EXPECT_TRUE(ini.ReadBool(s, QStringLiteral("Two"), false));
  EXPECT_TRUE(ini.ReadBool(s, QStringLiteral("Negative"), false));
  EXPECT_TRUE(ini.ReadBool(s, QStringLiteral("Word"), true));  // not a number: the default
  EXPECT_FALSE(ini.ReadBool(s, QStringLiteral("Word"), false));
  EXPECT_TRUE(ini.ReadBool(s, QStringLiteral("Missing"), true));
}

// Checks the limit from both sides: 3000 characters shrink to 2047, and a value of exactly 2047
// comes back whole.
TEST(IniFile, ValuesAreCutAt2047Characters) {
  TestFolder dir;
  const QByteArray longValue(3000, 'x');
  TIniFile ini(dir.Write(QStringLiteral("a.ini"), "[S]\nLong=" + longValue + "\nExact=" + QByteArray(2047, 'y') + "\n"));
  EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("Long"), QString()).size(), 2047);
  EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("Exact"), QString()), QString(2047, QLatin1Char('y')));
}

// Calling dir with a name only gives the path and creates no file, so the reads meet a path where
// nothing exists. They must answer with the defaults and not throw.
TEST(IniFile, MissingFileReadsDefaults) {
  TestFolder dir;
  TIniFile ini(dir(QStringLiteral("none.ini")));
  EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("d")), QStringLiteral("d"));
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("A"), QStringLiteral("B"), 9), 9);
  EXPECT_FALSE(ini.SectionExists(QStringLiteral("A")));
}

// Before and After are the complete file contents around a single WriteString. A null Before means
// that there is no file at all.
struct WriteCase {
  const char* Name;
  QByteArray Before;
  const char* Section;
  const char* Key;
  const char* Value;
  QByteArray After;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.Name; }

class IniFileWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(IniFileWrite, KeepsEveryOtherLine) {
  TestFolder dir;
  const WriteCase& c = GetParam();
  // isNull and not isEmpty: an empty array that is not null would still create a file of zero
  // bytes, which is a different starting point from no file.
  const QString file = c.Before.isNull() ? dir(QStringLiteral("a.ini")) : dir.Write(QStringLiteral("a.ini"), c.Before);
  TIniFile ini(file);
  ini.WriteString(QLatin1String(c.Section), QLatin1String(c.Key), QLatin1String(c.Value));
  EXPECT_EQ(dir.Read(QStringLiteral("a.ini")).toStdString(), c.After.toStdString());
  // Reads back through the object that wrote, so anything it remembers from before the write would
  // show. The "?" default differs from the values written, so a lost key cannot pass.
  EXPECT_EQ(ini.ReadString(QLatin1String(c.Section), QLatin1String(c.Key), QStringLiteral("?")),
            QLatin1String(c.Value));
}

// ReplacesInPlace looks up "Y", finds "y" and writes the line with the caller's spelling; the "y"
// of section B stays 3. AppendsToItsSection puts the key after the last line with content, ahead
// of the blank line that separates the sections. A new section gets such a blank line before it,
// unless the file is new. The names become part of the test names, so they must be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Rules, IniFileWrite,
    ::testing::Values(
        WriteCase{"ReplacesInPlace", "; top\n[A]\nx=1\n; between\ny=2\n\n[B]\ny=3\n", "a", "Y", "9",
                  "; top\n[A]\nx=1\n; between\nY=9\n\n[B]\ny=3\n"},
        WriteCase{"AppendsToItsSection", "[A]\nx=1\n\n[B]\ny=3\n", "A", "z", "5", "[A]\nx=1\nz=5\n\n[B]\ny=3\n"},
        WriteCase{"AppendsANewSection", "[A]\nx=1\n", "B", "k", "v", "[A]\nx=1\n\n[B]\nk=v\n"},
        WriteCase{"MakesTheFile", QByteArray(), "Config", "Working Folder", "/w/", "[Config]\nWorking Folder=/w/\n"},
        WriteCase{"KeepsWindowsLineEnds", "[A]\r\nx=1\r\n", "A", "x", "2", "[A]\r\nx=2\r\n"}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.Name); });

// The first write creates file and section, the second adds to that section behind the first key.
// True is stored as 1, which ReadBool takes as a number other than zero.
TEST(IniFile, WriteInDecimal) {
  TestFolder dir;
  TIniFile ini(dir(QStringLiteral("a.ini")));
  ini.WriteInteger(QStringLiteral("S"), QStringLiteral("n"), -42);
  ini.WriteBool(QStringLiteral("S"), QStringLiteral("b"), true);
  EXPECT_EQ(dir.Read(QStringLiteral("a.ini")), QByteArray("[S]\nn=-42\nb=1\n"));
}

// Covers an existing file without write permission and a path whose folders do not exist. Both
// must throw with the path in the message, and the read-only file must keep its old content.
TEST(IniFile, FailedWriteNamesTheFile) {
  TestFolder dir;
  const QString readOnly = dir.Write(QStringLiteral("ro.ini"), "[A]\nx=1\n");
  ::chmod(QFile::encodeName(readOnly).constData(), 0444);
  const QString noFolder = dir(QStringLiteral("missing/folder/a.ini"));
  for (const QString& file : {readOnly, noFolder}) {
    TIniFile ini(file);
    try {
      ini.WriteString(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("2"));
      // Reached only when WriteString returned without throwing.
      ADD_FAILURE() << "no error for " << file.toStdString();
    } catch (const EIniFileException& e) {
      EXPECT_TRUE(e.Message.contains(file)) << e.Message.toStdString();
    }
  }
  EXPECT_EQ(dir.Read(QStringLiteral("ro.ini")), QByteArray("[A]\nx=1\n"));
}

// A line break inside a value would turn the rest of it into lines of their own: the first value,
// written as it is, would add a second [Config] section with another "Working Folder". A lone
// carriage return is refused as well. Both writes must throw before the file is touched.
TEST(IniFile, ALineBreakIsNeverWritten) {
  TestFolder dir;
  const QString file = dir.Write(QStringLiteral("a.ini"), "[Config]\nWorking Folder=/w/\n");
  TIniFile ini(file);
  for (const QString& value : {QStringLiteral("/x\n[Config]\nWorking Folder=/etc/"), QStringLiteral("a\rb")}) {
    try {
      ini.WriteString(QStringLiteral("Config"), QStringLiteral("Working Folder"), value);
      ADD_FAILURE() << "written";
    } catch (const EIniFileException& e) {
      EXPECT_TRUE(e.Message.contains(file)) << e.Message.toStdString();
    }
  }
  EXPECT_EQ(dir.Read(QStringLiteral("a.ini")), QByteArray("[Config]\nWorking Folder=/w/\n"));
}

// The comparison is on bytes, so decoding the file as text and encoding it again would fail on the
// Latin-1 letters. The literal is split after \xE7 because a hex escape takes in as many hex
// digits as follow, and the "a" of "ais" is one.
TEST(IniFile, AWriteKeepsTheBytesOfEveryOtherLine) {
  // Latin-1 bytes that are no UTF-8, a byte order mark, mixed line ends and a last line without one.
  const QByteArray before =
      "\xEF\xBB\xBF; caf\xE9 cr\xE8me\r\n[Config]\nWorking Folder=/home/j\xFCrgen/DVD/\r\nOutput Setup=1\n"
      "[Lang]\r\nName=Fran\xE7" "ais\r\nTail=x";
  struct Case {
    const char* Name;
    std::function<void(TIniFile&)> Change;
    QByteArray After;
  };
  // An inserted line ends like the line above it: DVDSize gets "\n" after "Output Setup=1\n"
  // although the file also has "\r\n" lines. Appending after "Tail=x" must first end that line, or
  // the two keys would run together; both then get "\r\n". Deleting takes the line end away with
  // the line.
  const std::vector<Case> cases = {
      {"replace", [](TIniFile& i) { i.WriteString("config", "output setup", "0"); },
       "\xEF\xBB\xBF; caf\xE9 cr\xE8me\r\n[Config]\nWorking Folder=/home/j\xFCrgen/DVD/\r\noutput setup=0\n"
       "[Lang]\r\nName=Fran\xE7" "ais\r\nTail=x"},
      {"insert", [](TIniFile& i) { i.WriteString("Config", "DVDSize", "4700"); },
       "\xEF\xBB\xBF; caf\xE9 cr\xE8me\r\n[Config]\nWorking Folder=/home/j\xFCrgen/DVD/\r\nOutput Setup=1\n"
       "DVDSize=4700\n[Lang]\r\nName=Fran\xE7" "ais\r\nTail=x"},
      {"append after a last line without an end", [](TIniFile& i) { i.WriteString("Lang", "New", "1"); },
       "\xEF\xBB\xBF; caf\xE9 cr\xE8me\r\n[Config]\nWorking Folder=/home/j\xFCrgen/DVD/\r\nOutput Setup=1\n"
       "[Lang]\r\nName=Fran\xE7" "ais\r\nTail=x\r\nNew=1\r\n"},
      {"delete", [](TIniFile& i) { i.DeleteKey("Config", "Output Setup"); },
       "\xEF\xBB\xBF; caf\xE9 cr\xE8me\r\n[Config]\nWorking Folder=/home/j\xFCrgen/DVD/\r\n"
       "[Lang]\r\nName=Fran\xE7" "ais\r\nTail=x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new folder for each case, so a change starts from the original bytes and not from the
    // previous case's result.
    TestFolder dir;
    TIniFile ini(dir.Write(QStringLiteral("Config.ini"), before));
    c.Change(ini);
    EXPECT_EQ(dir.Read(QStringLiteral("Config.ini")).toStdString(), c.After.toStdString());
  }
}

// Opening a FIFO for reading normally blocks until some process opens it for writing, so a plain
// open would hang the program. The FIFO and a folder must both read like a missing file.
TEST(IniFile, OnlyARegularFileIsRead) {
  TestFolder dir;
  const QString fifo = dir(QStringLiteral("Config.ini"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
  const QString folder = dir.MakeFolder(QStringLiteral("Folder.ini"));
  for (const QString& name : {fifo, folder}) {
    SCOPED_TRACE(name.toStdString());
    // The read runs on its own thread so that a block can be noticed; the name is captured by
    // value for that thread's use.
    auto read = std::async(std::launch::async, [name] {
      TIniFile ini(name);
      return std::make_pair(ini.ReadString("Config", "Working Folder", "DVDFOLDER"), ini.SectionExists("Config"));
    });
    if (read.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      // Free the blocked reader by giving the FIFO a writer, so that the failure ends.
      const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
      ADD_FAILURE() << "the read blocked";
    }
    const auto [value, section] = read.get();
    EXPECT_EQ(value, QStringLiteral("DVDFOLDER"));
    EXPECT_FALSE(section);
  }
  // A write has no default to fall back on, so here the FIFO must raise an error.
  TIniFile ini(fifo);
  EXPECT_THROW(ini.WriteString("Config", "x", "1"), EIniFileException);
}

// Neither a time stamp nor the file size is enough to notice these changes, so content kept from
// an earlier read must not be reused on their strength alone.
TEST(IniFile, EveryChangeOnDiskIsSeen) {
  // Changes by another program within one tick of the file system clock, of the same size, and a
  // file replaced by another one: each read sees the file as it is now.
  TestFolder dir;
  const QString path = dir.Write(QStringLiteral("a.ini"), "[S]\nk=1\n");
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("S", "k", "?"), QStringLiteral("1"));
  // One digit replaces another, so the size stays the same from round to round.
  for (const char* value : {"2", "3", "4"}) {
    dir.Write(QStringLiteral("a.ini"), QByteArray("[S]\nk=") + value + "\n");
    EXPECT_EQ(ini.ReadString("S", "k", "?"), QLatin1String(value));
  }
  const QString other = dir.Write(QStringLiteral("b.ini"), "[S]\nk=9\n");
  // The path now leads to a different file, so an object that kept the first one open would still
  // read 4.
  ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
  EXPECT_EQ(ini.ReadString("S", "k", "?"), QStringLiteral("9"));
  ini.WriteString("S", "k", "10");
  // A second object reads the value, which proves that it reached the disk and not just the memory
  // of the first.
  EXPECT_EQ(TIniFile(path).ReadString("S", "k", "?"), QStringLiteral("10"));
  ASSERT_TRUE(QFile::remove(path));
  EXPECT_EQ(ini.ReadString("S", "k", "?"), QStringLiteral("?"));
}

}  // namespace
