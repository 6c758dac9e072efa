// The checks a run makes at Start: every program it will start is there (else which one, and its
// Debian package), and every name it hands the tools can be taken by them.
#include <gtest/gtest.h>

#include "frame/Burnpubfunction.h"
#include "frame/ClipRecord.h"
#include "production/StartChecks.h"
#include "tests/fixtures/main/ScopedEnvironment.h"

namespace {

// The first flag alone brings in dvdauthor and the fourth alone vcdxbuild; the second and third
// are only tried together, where they add spumux and genisoimage. QStringList equality also
// compares order, so reordering the result breaks this test.
TEST(StartChecks, EachRunNeedsItsOwnTools) {
  EXPECT_EQ(ToolsForRun(true, true, true, false), (QStringList{"dvdauthor", "spumux", "genisoimage"}));
  EXPECT_EQ(ToolsForRun(true, false, false, false), (QStringList{"dvdauthor"}));
  EXPECT_EQ(ToolsForRun(false, false, false, true), (QStringList{"vcdxbuild"}));
  EXPECT_EQ(ToolsForRun(false, false, false, false), QStringList());
  EXPECT_EQ(ToolPackage("spumux"), "dvdauthor");
  EXPECT_EQ(ToolPackage("dvdauthor"), "dvdauthor");
  EXPECT_EQ(ToolPackage("vcdxbuild"), "vcdimager");
  EXPECT_EQ(ToolPackage("genisoimage"), "genisoimage");
}

TEST(StartChecks, TheFirstMissingToolIsNamed) {
  const QStringList all{"dvdauthor", "spumux", "genisoimage", "vcdxbuild"};
  // Needs the real search path, so it has to run before PATH is replaced below.
  EXPECT_EQ(FirstMissingTool(all), QString()) << "the tools are installed with the build's dependencies";
  // A search path that holds only dvdauthor and a spumux that is no program.
  TestFolder bin;
  const QString dvdauthor = bin.Write("dvdauthor", "#!/bin/sh\n");
  // The execute bit is what makes this file count as a program; without it dvdauthor would be
  // reported first, just as spumux is.
  QFile::setPermissions(dvdauthor, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  bin.Write("spumux", "not executable");
  ScopedEnv path("PATH", bin.Path());
  // genisoimage and vcdxbuild are absent from the folder too, but spumux comes earlier in the
  // list.
  EXPECT_EQ(FirstMissingTool(all), "spumux");
  EXPECT_EQ(FirstMissingTool({"dvdauthor"}), QString());
  EXPECT_EQ(FirstMissingTool({"dvdauthor", "genisoimage"}), "genisoimage");
}

TEST(StartChecks, NamesTheToolsCannotTake) {
  struct Case {
    QString name;
    qsizetype dvd, cd;  // the place refused, -1 for none
  };
  // Places count UTF-16 units from 0, not bytes: "/home/me/" fills 0 to 8, so the Ü is at 9 and
  // the tab after "tab" at 12. Tab, line break, Ü and quote are refused for Cd only, the control
  // and replacement characters for both uses.
  const Case cases[] = {
      {"/home/me/DVD work/", -1, -1},
      {"/home/me/tab\tonly/", -1, 12},
      {"/home/me/line\nbreak/", -1, 13},
      {QString::fromUtf8("/home/me/Übersee/"), -1, 9},
      {"My \"best\" disc", -1, 3},
      {QString("bad\x01name"), 3, 3},
      {"undecodable " + QString(QChar(QChar::ReplacementCharacter)), 12, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    EXPECT_EQ(UnusableNameCharacter(c.name, TNameUse::Dvd), c.dvd);
    EXPECT_EQ(UnusableNameCharacter(c.name, TNameUse::Cd), c.cd);
  }
  // A tab would be invisible in a message, so it is given by code point; printable characters are
  // shown in quotes, even a quote itself.
  EXPECT_EQ(DescribeCharacter("a\tb", 1), "U+0009");
  EXPECT_EQ(DescribeCharacter("a\"b", 1), "\"\"\"");
  EXPECT_EQ(DescribeCharacter(QString::fromUtf8("Ü"), 0), QString::fromUtf8("\"Ü\""));
}

TEST(StartChecks, TheFirstSubtitleFileTheMultiplexerCannotReadIsFound) {
  TestFolder folder;
  // CharacterSet is global, and SubtitleLanguage selects its entry: 0 is GBK here, 1 is CP1252.
  // The checks are EXPECTs, so a failed one still reaches the restore at the end.
  const QStringList savedCharsets = CharacterSet;
  CharacterSet = {"GBK", "CP1252"};
  TClipRecord none, good, gone, gbkUnderLatin, outOfRange;
  good.SubtitleFile = folder.Write("good.srt", "00:00:01,000 --> 00:00:02,000\na\n");
  gone.SubtitleFile = folder("gone.srt");
  // GBK bytes that are no CP1252 text (0x81) but read fine under the Chinese region.
  const QByteArray gbk = "1\n00:00:01,000 --> 00:00:02,000\n\x81\x40\n";
  gbkUnderLatin.SubtitleFile = folder.Write("gbk.srt", gbk);
  gbkUnderLatin.SubtitleLanguage = 0;
  outOfRange.SubtitleFile = folder.Write("range.srt", "1\n00:61:00,000 --> 00:62:00,000\na\n");
  outOfRange.SubtitleLanguage = 1;
  TSubRipText text;
  // A clip without subtitles and one whose file does not exist are both passed over.
  EXPECT_EQ(FirstUnusableSubtitle({&none, &good, &gone, &gbkUnderLatin}, &text), -1);
  // The result is an index into the whole list, skipped clips included; the 61 minutes stand on
  // the file's second line.
  EXPECT_EQ(FirstUnusableSubtitle({&none, &good, &gone, &gbkUnderLatin, &outOfRange}, &text), 4);
  EXPECT_EQ(text.Fault, TSubRipFault::TimeOutOfRange);
  EXPECT_EQ(text.FaultLine, 2);
  // Same bytes, other character set: 0x81 now makes the file unreadable.
  gbkUnderLatin.SubtitleLanguage = 1;
  EXPECT_EQ(FirstUnusableSubtitle({&good, &gbkUnderLatin}, &text), 1);
  EXPECT_EQ(text.Fault, TSubRipFault::BadBytes);
  CharacterSet = savedCharsets;
}

}  // namespace
