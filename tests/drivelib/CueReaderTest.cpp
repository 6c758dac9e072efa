// Reading cue files and building the cue sheet and the read queue from them.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "drivelib/DrvConst.h"
#include "drivelib/DrvCueBurner.h"
#include "tests/drivelib/DrvTestSupport.h"

namespace {

// Loads cue files written to a temporary folder and checks the tables made from them. LoadCueFile
// parses the text into FFiles or leaves a reason in CueErrorText; BuildCueSheet turns the result
// into the entries of CueSheet and the stretches to read in Que, counted by CueIndex and QueIndex.
// These tables are globals shared by the tests, and each successful load replaces what the one
// before it left. The helpers make image files of a given size, wave files with chosen header
// fields and the cue file itself. The last test compares the track starts with those cdrdao finds
// in the same cue file.
class CueReaderTest : public ::testing::Test {
 protected:
  // The method is set before any load because the video CD test reads CueSheet straight after
  // LoadCueFile, without a BuildCueSheet of its own.
  CueReaderTest() { Burner.WriteMethod = wmDAO; }
  QString Path(const QString& name) const { return Dir.path() + QLatin1Char('/') + name; }
  QString Bin(const QString& name, qint64 bytes) {
    QFile f(Path(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    EXPECT_TRUE(f.resize(bytes));  // sparse: sizes are what counts here
    return Path(name);
  }
  // Each call overwrites the same disc.cue, so only the latest text exists at any time.
  QString Cue(const QString& text) { return WriteText(Path(QStringLiteral("disc.cue")), text); }
  // Writes only the header fields given here: the RIFF size, byte rate, block alignment and the
  // header of the data chunk stay zero. The header takes 50 bytes for a fmt size of 18 and 44
  // otherwise, and dataBytes bytes of 01h follow it.
  QString Wave(const QString& name, int channels, int rate, int bits, int fmtSize, int dataBytes) {
    QByteArray h(fmtSize == 18 ? 50 : 44, 0);
    // RIFF numbers are little-endian, so the lowest byte goes first.
    const auto put32 = [&](int at, quint32 v) { for (int i = 0; i < 4; ++i) h[at + i] = char(v >> (8 * i)); };
    const auto put16 = [&](int at, quint16 v) { h[at] = char(v); h[at + 1] = char(v >> 8); };
    h.replace(0, 4, "RIFF");
    h.replace(8, 4, "WAVE");
    h.replace(12, 4, "fmt ");
    put32(16, fmtSize);
    put16(20, 1);
    put16(22, channels);
    put32(24, rate);
    put16(34, bits);
    QFile f(Path(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(h);
    f.write(QByteArray(dataBytes, '\x01'));
    return Path(name);
  }
  QTemporaryDir Dir;
  TCueBurner Burner;
};

using Entry = std::array<std::uint8_t, 8>;

TEST_F(CueReaderTest, TheTwoTrackExample) {
  Bin(QStringLiteral("image.bin"), 54000LL * 2352);
  ASSERT_TRUE(Burner.LoadCueFile(Cue(QStringLiteral("FILE \"image.bin\" BINARY\n"
                                                    "  TRACK 01 MODE2/2352\n"
                                                    "    INDEX 01 00:00:00\n"
                                                    "  TRACK 02 MODE2/2352\n"
                                                    "    INDEX 00 10:00:00\n"
                                                    "    INDEX 01 10:02:00\n"))))
      << Burner.CueErrorText.toStdString();
  Burner.WriteMethod = wmDAO;
  ASSERT_EQ(Burner.BuildCueSheet(), 0);
  // Sheet times are two seconds later than those in the cue file, because the pause of track 1
  // comes first: index 1 of track 2 moves from 10:02:00 to 10:04:00. The lead-out is at 12:02:00,
  // as 54000 sectors last 12 minutes.
  const std::vector<Entry> expected = {
      {0x41, 0x00, 0x00, 0x24, 0, 0, 0, 0},  {0x41, 0x01, 0x00, 0x20, 0, 0, 0, 0},
      {0x41, 0x01, 0x01, 0x20, 0, 0, 2, 0},  {0x41, 0x02, 0x00, 0x20, 0, 10, 2, 0},
      {0x41, 0x02, 0x01, 0x20, 0, 10, 4, 0}, {0x41, 0xAA, 0x01, 0x24, 0, 12, 2, 0},
  };
  ASSERT_EQ(CueIndex, 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(CueSheet[i], expected[i]) << "entry " << i;
  // The first stretch is the pause of 150 sectors, which no file holds. Then come 45000 sectors of
  // track 1, the 150 sectors of track 2's index 0, and the remaining 54000 - 45150 = 8850 sectors,
  // or 20815200 bytes.
  struct Stretch { bool Silence; qint64 Offset, Length; } queue[] = {
      {true, 0, 352800}, {false, 0, 105840000}, {false, 105840000, 352800}, {false, 106192800, 20815200}};
  ASSERT_EQ(QueIndex, 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Que[i].FileName.isEmpty(), queue[i].Silence) << i;
    if (!queue[i].Silence) {
      EXPECT_EQ(Que[i].Offset, queue[i].Offset) << i;
    }
    EXPECT_EQ(Que[i].Length, queue[i].Length) << i;
    EXPECT_EQ(Que[i].TrackType, ttMode2_2352) << i;
  }
  // Index 0 belongs to the track it introduces, so track 1 ends before it, and track 2 ends only
  // after its second stretch.
  EXPECT_TRUE(Que[1].EndOfTrack);
  EXPECT_FALSE(Que[2].EndOfTrack);
  EXPECT_TRUE(Que[3].EndOfTrack);
  // The total counts the pause, (54000 + 150) x 2352, while ImageBlocks counts the image alone.
  EXPECT_EQ(Burner.TotalBytes, 127360800);
  EXPECT_EQ(Burner.ImageBlocks(), 54000);
  // A second build of the same load starts afresh.
  ASSERT_EQ(Burner.BuildCueSheet(), 0);
  EXPECT_EQ(CueIndex, 6);
  EXPECT_EQ(QueIndex, 4);
  // This conversion adds no pause: 45150 = 10 x 4500 + 2 x 75.
  EXPECT_EQ(LBA2MSFStr(45150), QStringLiteral("10:02:00"));
}

// Cue-sheet entries as MMC lays them out: CTL/ADR, TNO, index, data form, SCMS and the
// absolute time, every number in binary (track 11 is 0Bh, not the BCD 11h).
TEST_F(CueReaderTest, FlagsGapsAndBinarySheetNumbers) {
  Bin(QStringLiteral("a.bin"), 3300LL * 2352);
  QString text = QStringLiteral("FILE a.bin binary\n");
  for (int t = 1; t <= 11; ++t)
    text += QStringLiteral("TRACK %1 MODE1/2352\nFLAGS DCP PRE\nINDEX 01 %2\n")
                .arg(t, 2, 10, QLatin1Char('0'))
                .arg(LBA2MSFStr((t - 1) * 300));
  text += QStringLiteral("POSTGAP 00:01:00\n");
  ASSERT_TRUE(Burner.LoadCueFile(Cue(text))) << Burner.CueErrorText.toStdString();
  Burner.WriteMethod = wmDAO;
  ASSERT_EQ(Burner.BuildCueSheet(), 0);
  // Mode 1 with DCP and PRE: CTL/ADR 41h | 20h | 10h; lead-in and lead-out data form 14h, track
  // data 10h. Track 1 has its pause at 00:00:00 and index 1 at 00:02:00; each later track one
  // index every 300 sectors; the post-gap of 75 sectors moves the lead-out.
  std::vector<Entry> expected = {{0x71, 0x00, 0x00, 0x14, 0, 0, 0, 0}, {0x71, 0x01, 0x00, 0x10, 0, 0, 0, 0},
                                 {0x71, 0x01, 0x01, 0x10, 0, 0, 2, 0}};
  // For track 11, at is 150 + 3000 = 3150, which gives 00:42:00. A track of 300 sectors lasts four
  // seconds, so the frame field stays 0.
  for (int t = 2; t <= 11; ++t) {
    const int at = 150 + (t - 1) * 300;
    expected.push_back({0x71, std::uint8_t(t), 0x01, 0x10, 0, std::uint8_t(at / 4500), std::uint8_t(at / 75 % 60), std::uint8_t(at % 75)});
  }
  expected.push_back({0x71, 0xAA, 0x01, 0x14, 0, 0, 47, 0});  // 150 + 3300 + 75 = 3525 = 00:47:00
  ASSERT_EQ(CueIndex, int(expected.size()));
  for (int i = 0; i < CueIndex; ++i) EXPECT_EQ(CueSheet[i], expected[i]) << "entry " << i;
  // The post-gap is a stretch of its own at the end of the queue and counts in the total below.
  EXPECT_EQ(Que[QueIndex - 1].FileType, ftPostGap);
  EXPECT_EQ(Burner.TotalBytes, (150 + 3300 + 75) * 2352LL);
}

TEST_F(CueReaderTest, RefusedCueFiles) {
  Bin(QStringLiteral("ok.bin"), 1000LL * 2352);
  Bin(QStringLiteral("cut.bin"), 1000LL * 2352 + 100);
  Bin(QStringLiteral("empty.bin"), 0);
  // Indexes 0 to 100 are one more than the two digits allow. They end at sector 100 of 1000, so
  // the length of the file cannot be what is refused.
  const QString many = [] {
    QString t = QStringLiteral("FILE ok.bin BINARY\nTRACK 01 MODE2/2352\n");
    for (int i = 0; i < 101; ++i) t += QStringLiteral("INDEX %1 %2\n").arg(i).arg(LBA2MSFStr(i));
    return t;
  }();
  // One track more than the 99 a disc can have, again well inside the file: the last starts at
  // sector 495.
  const QString tracks = [] {
    QString t = QStringLiteral("FILE ok.bin BINARY\n");
    for (int i = 0; i < 100; ++i) t += QStringLiteral("TRACK %1 MODE2/2352\nINDEX 01 %2\n").arg(i + 1).arg(LBA2MSFStr(i * 5));
    return t;
  }();
  // Each text breaks one rule, and the error must name that rule. "Index past the end" asks for
  // 00:20:00, sector 1500 of a file of 1000. In "past 99 minutes" the index fits the file, and
  // only the pre-gap of 449999 sectors makes the disc too long. The cut image is 100 bytes over a
  // whole sector, which must be refused rather than rounded.
  struct Row { const char* Name; QString Text; QString Error; } rows[] = {
      {"missing bin", QStringLiteral("FILE \"none.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"), QStringLiteral("FILE NOT FOUND")},
      {"unclosed quote", QStringLiteral("FILE \"ok.bin BINARY\n"), QStringLiteral("UNEXPECTED END OF LINE")},
      {"no type", QStringLiteral("FILE ok.bin\n"), QStringLiteral("UNEXPECTED END OF LINE")},
      {"mode2/2336", QStringLiteral("FILE ok.bin BINARY\nTRACK 01 MODE2/2336\n"), QStringLiteral("INVALID FIELD \"MODE2/2336\" IN PARAMETER LIST")},
      {"cdi", QStringLiteral("FILE ok.bin BINARY\nTRACK 01 CDI/2352\n"), QStringLiteral("TRACK TYPE \"CDI/2352\" NOT SUPPORTED")},
      {"unknown command", QStringLiteral("SOMETHING else\n"), QStringLiteral("INVALID COMMAND \"SOMETHING\"")},
      {"title quote", QStringLiteral("TITLE \"half\n"), QStringLiteral("UNEXPECTED END OF LINE")},
      {"first index not at start", QStringLiteral("FILE ok.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:10\n"),
       QStringLiteral("FIRST INDEX OF FILE \"%1\" IS NOT 00:00:00").arg(Path(QStringLiteral("ok.bin")))},
      {"time not a number", QStringLiteral("FILE ok.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:0x:00\n"),
       QStringLiteral("INVALID FIELD \"00:0x:00\" IN PARAMETER LIST")},
      {"seconds out of range", QStringLiteral("FILE ok.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\nPREGAP 00:61:00\n"),
       QStringLiteral("INVALID FIELD \"00:61:00\" IN PARAMETER LIST")},
      {"index past the end", QStringLiteral("FILE ok.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\nTRACK 02 MODE2/2352\nINDEX 01 00:20:00\n"),
       QStringLiteral("FILE \"%1\" IS SHORTER THAN ITS TRACKS").arg(Path(QStringLiteral("ok.bin")))},
      {"cut image", QStringLiteral("FILE cut.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"),
       QStringLiteral("FILE \"%1\" IS NOT A WHOLE NUMBER OF SECTORS").arg(Path(QStringLiteral("cut.bin")))},
      {"past 99 minutes", QStringLiteral("FILE ok.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\nTRACK 02 MODE2/2352\n"
                                         "PREGAP 99:59:74\nINDEX 01 00:05:00\n"),
       QStringLiteral("IMAGE LONGER THAN 99:59:74")},
      {"empty image", QStringLiteral("FILE empty.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"),
       QStringLiteral("FILE \"%1\" IS SHORTER THAN ITS TRACKS").arg(Path(QStringLiteral("empty.bin")))},
      {"track without index", QStringLiteral("FILE ok.bin BINARY\nTRACK 01 MODE2/2352\n"), QStringLiteral("TRACK 1 HAS NO INDEX")},
      {"file without track", QStringLiteral("FILE ok.bin BINARY\n"),
       QStringLiteral("FILE \"%1\" HAS NO TRACK").arg(Path(QStringLiteral("ok.bin")))},
      {"mixed sector sizes", QStringLiteral("FILE ok.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:05:00\n"),
       QStringLiteral("TRACKS OF DIFFERENT SECTOR SIZES")},
      {"too many indexes", many, QStringLiteral("TOO MANY TRACKS OR INDEXES")},
      {"too many tracks", tracks, QStringLiteral("TOO MANY TRACKS OR INDEXES")},
  };
  for (const Row& row : rows) {
    // Without this, the text of the row before could pass for this row's error.
    Burner.CueErrorText.clear();
    EXPECT_FALSE(Burner.LoadCueFile(Cue(row.Text))) << row.Name;
    EXPECT_EQ(Burner.CueErrorText, row.Error) << row.Name;
  }
}

TEST_F(CueReaderTest, TooManyStretchesForTheTables) {
  // 99 tracks of 3 indexes each need more than 256 cue-sheet entries.
  Bin(QStringLiteral("big.bin"), 99LL * 3 * 10 * 2352);
  QString text = QStringLiteral("FILE big.bin BINARY\n");
  for (int t = 0; t < 99; ++t) {
    text += QStringLiteral("TRACK %1 MODE2/2352\n").arg(t + 1);
    for (int i = 0; i < 3; ++i) text += QStringLiteral("INDEX %1 %2\n").arg(i).arg(LBA2MSFStr((t * 3 + i) * 10));
  }
  EXPECT_FALSE(Burner.LoadCueFile(Cue(text)));
  EXPECT_EQ(Burner.CueErrorText, QStringLiteral("TOO MANY TRACKS OR INDEXES"));
}

TEST_F(CueReaderTest, FilesAreFoundBesideTheCue) {
  Bin(QStringLiteral("beside.bin"), 400LL * 2352);
  // The current folder is not the cue's folder, so the bare name can only be found beside the cue.
  // The folder part in the text is in Windows form and does not exist here.
  QDir::setCurrent(QDir::tempPath());
  ASSERT_TRUE(Burner.LoadCueFile(Cue(QStringLiteral(
      "FILE \"C:\\some\\where\\beside.bin\" binary\nTRACK 01 MODE2/2048\nINDEX 01 00:00:00\n"))))
      << Burner.CueErrorText.toStdString();
  ASSERT_EQ(FFiles.size(), 1u);
  EXPECT_EQ(FFiles[0]->FileName, Path(QStringLiteral("beside.bin")));
  // A track given as MODE2/2048 is kept with the type ttMode2_2352.
  EXPECT_EQ(FFiles[0]->Tracks[0].TrackType, ttMode2_2352);
  ASSERT_TRUE(Burner.LoadCueFile(Cue(QStringLiteral("FILE \"%1\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n")
                                         .arg(Path(QStringLiteral("beside.bin"))))));
  EXPECT_EQ(FFiles[0]->FileName, Path(QStringLiteral("beside.bin"))) << "used as written";
}

// Cue files as other tools write them: tabs between the fields, remarks and a catalogue number,
// names in Latin-1, a tab inside a quoted name; a relative name is the cue file's neighbour
// even when the current folder has a file of that name.
TEST_F(CueReaderTest, CueFilesOfOtherTools) {
  Bin(QStringLiteral("same.bin"), 600LL * 2352);
  // The decoy has 900 sectors and the right file 600, so the sector counts checked below also tell
  // which of the two was opened.
  QTemporaryDir elsewhere;
  {
    QFile decoy(elsewhere.path() + QStringLiteral("/same.bin"));
    ASSERT_TRUE(decoy.open(QIODevice::WriteOnly));
    ASSERT_TRUE(decoy.resize(900LL * 2352));
  }
  // The current folder belongs to the whole process, so it is put back at the end, before the
  // temporary folder it points to is removed.
  const QString before = QDir::currentPath();
  QDir::setCurrent(elsewhere.path());
  // The texts are raw bytes because the encoding matters: E9h is "é" in Latin-1 but not valid
  // UTF-8 at that place. The last row also has CR LF line ends.
  struct Row { const char* Name; QByteArray Text; QString File; } rows[] = {
      {"tabs", "FILE\t\"same.bin\"\tBINARY\n\tTRACK\t01\tMODE2/2352\n\t\tINDEX\t01\t00:00:00\n", Path(QStringLiteral("same.bin"))},
      {"remarks", "REM GENRE Video\nCATALOG 0123456789012\nFILE same.bin BINARY\nREM COMMENT \"x\"\n"
                  "TRACK 01 MODE2/2352\nINDEX 01 00:00:00\n", Path(QStringLiteral("same.bin"))},
      {"latin-1 name", "FILE \"caf\xE9.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n",
       Path(QStringLiteral("caf\u00E9.bin"))},
      {"tab in a quoted name", "FILE \"tab\tname.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n",
       Path(QStringLiteral("tab\tname.bin"))},
      {"the cue's folder first", "FILE same.bin BINARY\r\nTRACK 01 MODE2/2352\r\nINDEX 01 00:00:00\r\n", Path(QStringLiteral("same.bin"))},
  };
  Bin(QStringLiteral("caf\u00E9.bin"), 600LL * 2352);
  Bin(QStringLiteral("tab\tname.bin"), 600LL * 2352);
  for (const Row& row : rows) {
    QFile cue(Path(QStringLiteral("disc.cue")));
    ASSERT_TRUE(cue.open(QIODevice::WriteOnly | QIODevice::Truncate));
    cue.write(row.Text);
    // Closing writes out the buffered text, so that LoadCueFile sees the whole file.
    cue.close();
    ASSERT_TRUE(Burner.LoadCueFile(cue.fileName())) << row.Name << ": " << Burner.CueErrorText.toStdString();
    ASSERT_EQ(FFiles.size(), 1u) << row.Name;
    EXPECT_EQ(FFiles[0]->FileName, row.File) << row.Name;
    EXPECT_EQ(FFiles[0]->Sectors, 600) << row.Name;
    EXPECT_EQ(Burner.ImageBlocks(), 600) << row.Name;
  }
  QDir::setCurrent(before);
}

TEST_F(CueReaderTest, IndexesKeptAndDropped) {
  Bin(QStringLiteral("x.bin"), 1000LL * 2352);
  ASSERT_TRUE(Burner.LoadCueFile(Cue(QStringLiteral(
      "FILE x.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 00 00:00:00\nINDEX 01 00:00:00\n"
      "TRACK 02 MODE2/2352\nINDEX 01 00:06:00\nINDEX 02 00:05:00\nTITLE \"ignored\"\n"))));
  const TFiles& f = *FFiles[0];
  // INDEX 01 at 00:00:00 repeats the position of INDEX 00 and is kept, which gives a length of 0.
  // INDEX 02 at sector 375 lies before INDEX 01 at 450 and is dropped. The lengths are then 0, 450
  // and 1000 - 450 = 550.
  ASSERT_EQ(f.IndexCount, 3) << "two at the start kept, an earlier one dropped";
  EXPECT_EQ(f.IndexLength[0], 0);
  EXPECT_EQ(f.IndexLength[1], 450);
  EXPECT_EQ(f.IndexLength[2], 550);
}

TEST_F(CueReaderTest, FileRecordsAndWaveFiles) {
  Bin(QStringLiteral("one.bin"), 1);
  Bin(QStringLiteral("exact.bin"), 2352);
  Bin(QStringLiteral("more.bin"), 2353);
  struct Row { const char* Name; qint64 Sectors; } sizes[] = {{"one.bin", 1}, {"exact.bin", 1}, {"more.bin", 2}};
  for (const auto& row : sizes) {
    // Empties the list, so that FFiles[0] is the file added in this pass.
    Burner.ClearAll();
    ASSERT_TRUE(Burner.AddFile(Path(QString::fromLatin1(row.Name)), ftBinary));
    EXPECT_EQ(FFiles[0]->Sectors, row.Sectors) << row.Name;
  }
  EXPECT_FALSE(Burner.AddFile(Path(QStringLiteral("absent.bin")), ftBinary));

  std::int32_t offset = 0;
  const QString good = Wave(QStringLiteral("good.wav"), 2, 44100, 16, 16, 2352 * 3 + 1);
  EXPECT_TRUE(Burner.ValidWave(good));
  // The file has 44 + 7057 = 7101 bytes: (7101 - 44 - 8) / 2352 is just under 3 and rounds up to
  // 3. Without the 8 it would be just over 3 and give 4. AudioFileSize also sets offset to where
  // the sound starts.
  EXPECT_EQ(Burner.AudioFileSize(good, offset), 3) << "(size - offset - 8) / 2352, rounded up";
  EXPECT_EQ(offset, 44);
  EXPECT_EQ(Burner.AudioFileSize(Wave(QStringLiteral("ext.wav"), 2, 44100, 16, 18, 2352), offset), 1);
  EXPECT_EQ(offset, 50);
  QStringList debug;
  Burner.OnDebugMessage = [&](TSCSIDevice*, const QString& line, std::uint8_t type) {
    if (type == 4) debug << line;
  };
  // Each file differs from the good one in a single field: one channel, 48000 Hz or 8 bits.
  for (const QString& bad : {Wave(QStringLiteral("mono.wav"), 1, 44100, 16, 16, 2352),
                             Wave(QStringLiteral("48k.wav"), 2, 48000, 16, 16, 2352),
                             Wave(QStringLiteral("8bit.wav"), 2, 44100, 8, 16, 2352)}) {
    EXPECT_FALSE(Burner.ValidWave(bad)) << bad.toStdString();
    // Drops the lines collected so far, since the load must give exactly one error line of its
    // own.
    debug.clear();
    EXPECT_FALSE(Burner.LoadCueFile(Cue(QStringLiteral("FILE \"%1\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n").arg(bad))));
    EXPECT_EQ(debug, QStringList{QStringLiteral(">>> ERROR: GETTING FILE INFO \"%1\"").arg(bad)});
  }
  EXPECT_FALSE(Burner.LoadCueFile(Cue(QStringLiteral(
      "FILE exact.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nFILE exact.bin MP3\n"))));
  // The handler refers to the local list debug, while Burner lives on after the test body, so the
  // handler is removed here.
  Burner.OnDebugMessage = nullptr;

  // A wave track reads after the header and counts from index 1.
  ASSERT_TRUE(Burner.LoadCueFile(Cue(QStringLiteral("FILE good.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"))));
  Burner.WriteMethod = wmDAO;
  ASSERT_EQ(Burner.BuildCueSheet(), 0);
  EXPECT_EQ(Que[0].FileType, ftWave);
  // Que[0] is the pause before the track, so the sound is the second stretch. It starts behind the
  // 44 bytes of header and takes whole sectors: 7056 of the 7057 bytes.
  EXPECT_EQ(Que[1].Offset, 44);
  EXPECT_EQ(Que[1].Length, 3 * 2352);
  // An audio track has no data bit in its control field, so CTL/ADR is 01h instead of 41h. Its
  // data form is 00h, and that of the lead-in is 01h.
  EXPECT_EQ(CueSheet[2][0], 0x01);
  EXPECT_EQ(CueSheet[2][3], 0x00);
  EXPECT_EQ(CueSheet[0][3], 0x01);
}

TEST_F(CueReaderTest, AVideoCdMadeByVcdxbuild) {
  for (bool svcd : {false, true}) {
    const VideoCdImage& image = MadeVideoCd(svcd);
    ASSERT_FALSE(image.Data.isEmpty());
    ASSERT_TRUE(Burner.LoadCueFile(image.Cue)) << Burner.CueErrorText.toStdString();
    const std::int64_t sectors = image.Data.size() / 2352;
    EXPECT_EQ(Burner.ImageBlocks(), sectors);
    // cdrdao reads the same cue file on its own: the tracks must start where it says.
    QString toc;
    // Needs cdrdao on the machine; the test fails if the program cannot be run.
    ASSERT_TRUE(RunProgram(QStringLiteral("cdrdao"), {QStringLiteral("show-toc"), image.Cue}, QFileInfo(image.Cue).absolutePath(), &toc));
    QList<int> starts;
    // Takes the sector number in brackets after each START time, so no time has to be converted on
    // this side.
    static const QRegularExpression start(QStringLiteral("START\\s+\\d+:\\d+:\\d+\\(\\s*(\\d+)\\)"));
    for (auto it = start.globalMatch(toc); it.hasNext();) starts << it.next().captured(1).toInt();
    QList<int> ours;
    // Leaves out the first and last entries, the lead-in and lead-out, and takes the index 1
    // entries only. The time is turned back into a sector of the image: 00:02:00 is 150 - 150 = 0.
    for (int i = 1; i < CueIndex - 1; ++i)
      if (CueSheet[i][2] == 0x01) ours << CueSheet[i][5] * 4500 + CueSheet[i][6] * 75 + CueSheet[i][7] - 150;
    EXPECT_EQ(ours, starts) << toc.toStdString();
    // The lead-out must come directly after the last sector of the image.
    EXPECT_EQ(CueSheet[CueIndex - 1][5] * 4500 + CueSheet[CueIndex - 1][6] * 75 + CueSheet[CueIndex - 1][7] - 150, sectors);
    // 61h is 41h for a data track plus 20h for the copy flag.
    EXPECT_EQ(CueSheet[1][0], 0x61) << "DCP";
  }
}

}  // namespace
