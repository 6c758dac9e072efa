/*
 * Checks the settings in Config.ini, the choice of a working folder by free space, and the
 * language regions read from Language.ini. The fixture points the program and data folders at
 * folders of its own through environment variables and answers volume queries from a map, so
 * results don't depend on the machine's discs or locale. A test writes an ini text, calls the
 * function and compares the return value, the global lists or the lines of the file. The
 * parameterised suites reuse the fixture for tables of drives and regions, while the last test
 * reads the Language.ini in the program's bin folder.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <array>
#include <map>
#include <sys/stat.h>

#include "frame/Burnpubfunction.h"
#include "platform/forms/IniFile.h"
#include "platform/win/Locale.h"
#include "platform/win/Volumes.h"
#include "tests/fixtures/main/ScopedEnvironment.h"

namespace {

constexpr std::uint64_t MB = 1048576;

// Program and data folders of their own, and three candidate folders whose free space the test sets.
class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    Candidates = {Drives.MakeFolder(QStringLiteral("c")), Drives.MakeFolder(QStringLiteral("d")),
                  Drives.MakeFolder(QStringLiteral("e"))};
    SetCandidateFolders(Candidates);
    SetVolumeFactsProvider([this](const QString& folder, TVolumeFacts& facts) {
      // Counted before the lookup, so failed queries count too. A folder that SetFree was not
      // called for reports no facts.
      ++FactQueries;
      auto it = Facts.find(folder);
      if (it == Facts.end()) return false;
      facts = it->second;
      return true;
    });
  }
  void TearDown() override {
    // The provider captures this fixture, so it has to be removed before the fixture is destroyed,
    // or a later query would call into a dead object.
    SetCandidateFolders({});
    SetVolumeFactsProvider(nullptr);
  }

  // Bytes that don't fill a block are dropped by the division: 600 MB in blocks of 4096 gives
  // 153600 free blocks. The total is just twice that.
  void SetFree(int candidate, std::uint64_t bytes, std::uint64_t blockSize = 512) {
    TVolumeFacts f;
    f.BlockSize = blockSize;
    f.FreeBlocks = bytes / blockSize;
    f.TotalBlocks = f.FreeBlocks * 2;
    Facts[Candidates[candidate]] = f;
  }
  // Empty parts are skipped so that the final line break does not count as a line.
  QStringList ConfigLines() const {
    return QString::fromUtf8(Data.Read(QStringLiteral("Config.ini"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  void WriteConfig(const QByteArray& text) const { Data.Write(QStringLiteral("Config.ini"), text); }
  void WriteRegions(const QByteArray& text) const { Program.Write(QStringLiteral("Language.ini"), text); }

  // The folders must be declared before the variables that use their paths. Destruction runs in
  // reverse, so the environment is restored before the folders go.
  TestFolder Program, Data, Drives;
  ScopedEnv ProgramEnv{"KELVARO_PROGRAM_DIR", Program.Path()};
  ScopedEnv DataEnv{"KELVARO_DATA_DIR", Data.Path()};
  // LC_ALL and LC_MESSAGES take precedence over LANG, so both are unset to let LANG alone decide
  // the locale.
  ScopedEnv All{"LC_ALL", std::nullopt}, Messages{"LC_MESSAGES", std::nullopt}, Lang{"LANG", QStringLiteral("C")};
  QStringList Candidates;
  std::map<QString, TVolumeFacts> Facts;
  int FactQueries = 0;
};

TEST_F(Settings, FilesLieInTheDataAndProgramFolders) {
  EXPECT_EQ(ConfigFileName(), Data(QStringLiteral("Config.ini")));
  EXPECT_EQ(LanguageRegionsFileName(), Program(QStringLiteral("Language.ini")));
}

TEST_F(Settings, WriteDefaultConfigWritesTheNineKeysInOrder) {
  // Only the second candidate has facts, so it must be the one chosen.
  SetFree(1, 2000 * MB);
  WriteDefaultConfig();
  EXPECT_EQ(ConfigLines(), (QStringList{QStringLiteral("[Config]"),
                                        QStringLiteral("Working Folder=") + Candidates[1] + QStringLiteral("DVDTemp/"),
                                        QStringLiteral("Convert Engine=0"), QStringLiteral("Output Setup=1"),
                                        QStringLiteral("Add DVD Menu=1"), QStringLiteral("DVDSize=4700"),
                                        QStringLiteral("VCDSize=600"), QStringLiteral("DVDSPM=30"),
                                        QStringLiteral("SVCDSPM=20"), QStringLiteral("VCDSPM=11")}));
  EXPECT_FALSE(QFileInfo::exists(Candidates[1] + QStringLiteral("DVDTemp")));  // not created here
}

TEST_F(Settings, FirstWorkingFolderWritesTheDefaults) {
  SetFree(2, 1024 * MB);
  EXPECT_EQ(GetWorkingFolder(), Candidates[2] + QStringLiteral("DVDTemp/"));
  // The section line plus nine keys.
  EXPECT_EQ(ConfigLines().size(), 10);
  // A file with other sections keeps them.
  WriteConfig("[Language]\nDefaultLanguageFile=German.ini\n");
  EXPECT_EQ(GetWorkingFolder(), Candidates[2] + QStringLiteral("DVDTemp/"));
  EXPECT_EQ(TIniFile(ConfigFileName()).ReadString(QStringLiteral("Language"), QStringLiteral("DefaultLanguageFile"), NOLANG),
            QStringLiteral("German.ini"));
}

TEST_F(Settings, NoFolderChoosesOnceAndSavesTheChoice) {
  // 600 MB holds one whole step of 512 and 3000 MB holds five, so the second candidate wins.
  SetFree(0, 600 * MB);
  SetFree(1, 3000 * MB);
  WriteConfig("[Config]\nWorking Folder=NOFOLDER\nConvert Engine=2\n");
  const QString expected = Candidates[1] + QStringLiteral("DVDTemp/");
  EXPECT_EQ(GetWorkingFolder(), expected);
  // Only the folder line changes. The other key keeps its value and no missing defaults are added
  // to an existing section.
  EXPECT_EQ(ConfigLines(), (QStringList{QStringLiteral("[Config]"), QStringLiteral("Working Folder=") + expected,
                                        QStringLiteral("Convert Engine=2")}));
  // An unchanged count after the second call proves that the saved folder was read back and the
  // drives were not looked at again.
  const int queries = FactQueries;
  EXPECT_GT(queries, 0);
  EXPECT_EQ(GetWorkingFolder(), expected);
  EXPECT_EQ(FactQueries, queries);  // no second choice
}

TEST_F(Settings, WorkingFolderIsNormalisedAndNeverTheCurrentDirectory) {
  struct Case {
    const char* Value;
    const char* Expected;
  } cases[] = {
      {"/data/work", "/data/work/"},       {"/data/work/", "/data/work/"},   {"/data//x/../work", "/data/work/"},
      {"", ""},                            {"   ", ""},                      {"relative/dir/", ""},
      {"./DVDTemp/", ""},                  {"C:\\DVDTemp\\", ""},            {"\"/quoted dir\"", "/quoted dir/"},
  };
  for (const Case& c : cases) {
    WriteConfig(QByteArray("[Config]\nWorking Folder=") + c.Value + "\n");
    EXPECT_EQ(GetWorkingFolder().toStdString(), c.Expected) << c.Value;
    EXPECT_EQ(ConfigLines().size(), 2) << "nothing written for " << c.Value;
  }
}

// A case may list fewer than three drives; the remaining candidates then have no facts.
struct DriveCase {
  const char* Name;
  // Free megabytes and block size per candidate; a negative size: no facts for it.
  std::vector<std::pair<double, std::uint64_t>> Drives;
  int Expected;
};

// Lets the test output show the case by its name instead of its raw bytes.
void PrintTo(const DriveCase& c, std::ostream* os) { *os << c.Name; }

class WorkDriveChoice : public Settings, public ::testing::WithParamInterface<DriveCase> {};

TEST_P(WorkDriveChoice, PicksTheMostWhole512MegabyteSteps) {
  const DriveCase& c = GetParam();
  // The cast cuts off the fraction of a byte, so 511.9 MB stays below the first step of 512.
  for (std::size_t i = 0; i < c.Drives.size(); ++i)
    if (c.Drives[i].first >= 0) SetFree(static_cast<int>(i), static_cast<std::uint64_t>(c.Drives[i].first * MB), c.Drives[i].second);
  EXPECT_EQ(ChooseWorkDrive(), Candidates[c.Expected]);
}

// Free space counts in whole steps of 512 MB and the earlier candidate wins a tie. In
// MixedBlockSizes 1500, 1100 and 1600 MB give 2, 2 and 3 steps, so index 2 wins. In
// BeyondFourGigabytes the steps are 8, 17 and 17, so index 1 wins although the third drive ties
// with it. If no drive reaches a step, the first candidate is taken, even without facts.
INSTANTIATE_TEST_SUITE_P(
    Steps, WorkDriveChoice,
    ::testing::Values(DriveCase{"TieGoesToTheEarlier", {{900, 512}, {700, 512}}, 0},
                      DriveCase{"MoreStepsWin", {{700, 512}, {1100, 512}}, 1},
                      DriveCase{"LessThan512CountsZero", {{0, 512}, {511.9, 512}, {300, 512}}, 0},
                      DriveCase{"FirstStandsInWhenNoneCounts", {{-1, 512}, {100, 512}}, 0},
                      DriveCase{"MissingFactsAreSkipped", {{-1, 512}, {600, 512}}, 1},
                      DriveCase{"LargeBlocksStillStepBy512", {{600, 4096}, {1000, 4096}}, 0},
                      DriveCase{"MixedBlockSizes", {{1500, 4096}, {1100, 512}, {1600, 1024}}, 2},
                      DriveCase{"SameStepLaterLoses", {{100, 512}, {5000, 512}, {5100, 512}}, 1},
                      DriveCase{"BeyondFourGigabytes", {{4096, 512}, {9000, 4096}, {8704, 512}}, 1}),
    [](const ::testing::TestParamInfo<DriveCase>& info) { return std::string(info.param.Name); });

// The count is in megabytes, rounded down to a multiple of 512: 1023 MB gives 512, and one byte
// less than 512 MB gives 0. The 6 TB case has more bytes than 32 bits can hold.
TEST(WorkDriveFreeCount, CountsWholeStepsOf512) {
  struct Case {
    std::uint64_t Bytes, Block;
    std::int64_t Count;
  } cases[] = {{0, 512, 0},           {512 * MB - 1, 512, 0},  {512 * MB, 512, 512}, {1023 * MB, 4096, 512},
               {1024 * MB, 4096, 1024}, {6ull << 40, 4096, 6 * 1024 * 1024}};
  for (const Case& c : cases) {
    TVolumeFacts f;
    f.BlockSize = c.Block;
    f.FreeBlocks = c.Bytes / c.Block;
    EXPECT_EQ(WorkDriveFreeCount(f), c.Count) << c.Bytes;
  }
}

TEST_F(Settings, OutputSetupReadsLikeAtol) {
  // The leading number decides and anything but zero means PAL, so "7x" reads as 7. Text without
  // digits and an empty value read as 0, whereas a missing key counts as PAL.
  struct Case {
    const char* Line;
    bool Pal;
  } cases[] = {{"Output Setup=1", true},  {"Output Setup=2", true},    {"Output Setup=PAL", false},
               {"Output Setup=0", false}, {"Output Setup=-1", true},   {"Output Setup=7x", true},
               {"Output Setup=", false},  {"Other=1", true}};
  for (const Case& c : cases) {
    WriteConfig(QByteArray("[Config]\n") + c.Line + "\n");
    EXPECT_EQ(ReadOutputSetup(), c.Pal) << c.Line;
  }
  // Without any file the answer is the same as for a missing key.
  QFile::remove(ConfigFileName());
  EXPECT_TRUE(ReadOutputSetup());
}

TEST_F(Settings, ConvertEngineDefaultsToOne) {
  EXPECT_EQ(ReadConvertEngine(), 1);  // although the written default is 0
  // A leading $ marks a hexadecimal number, so $10 is 16. Text that is no number gives the
  // fallback of 1.
  WriteConfig("[Config]\nConvert Engine=$10\n");
  EXPECT_EQ(ReadConvertEngine(), 16);
  WriteConfig("[Config]\nConvert Engine=fast\n");
  EXPECT_EQ(ReadConvertEngine(), 1);
}

TEST_F(Settings, DiscSizesFallBackWhenNotPositive) {
  struct Case {
    const char* Config;
    // The first two sizes come from DVDSize and the last two from VCDSize. Of the rates, the first
    // two share DVDSPM, then SVCDSPM and VCDSPM follow.
    std::array<int, 4> FileSize, PerMin;
  } cases[] = {
      {"", {4700, 4700, 600, 600}, {30, 30, 20, 11}},
      {"DVDSize=8500\nVCDSize=700\nDVDSPM=40\nSVCDSPM=25\nVCDSPM=10\n", {8500, 8500, 700, 700}, {40, 40, 25, 10}},
      {"DVDSize=0\nVCDSize=-700\nDVDSPM=big\nSVCDSPM=\nVCDSPM=$0\n", {4700, 4700, 600, 600}, {30, 30, 20, 11}},
  };
  for (const Case& c : cases) {
    WriteConfig(QByteArray("[Config]\n") + c.Config);
    // The results are globals that survive from case to case. The last case follows one with other
    // valid values, so it also proves that bad input restores the defaults rather than keeping the
    // previous numbers.
    ReadDiscSizeConfig();
    EXPECT_EQ(std::to_array(i_FileSize), c.FileSize) << c.Config;
    EXPECT_EQ(std::to_array(i_SizePerMin), c.PerMin) << c.Config;
  }
}

TEST_F(Settings, WorkConfigAndMenuFlag) {
  WriteConfig("[Config]\nOutput Setup=1\nAdd DVD Menu=1\n");
  // Keys already present are changed in place and new ones are appended, which fixes the order
  // expected below. The folder gains its closing slash on writing.
  WriteWorkConfig(QStringLiteral("/srv/work"), 3, 0);
  WriteAddDvdMenu(false);
  EXPECT_EQ(ConfigLines(), (QStringList{QStringLiteral("[Config]"), QStringLiteral("Output Setup=0"),
                                        QStringLiteral("Add DVD Menu=0"), QStringLiteral("Working Folder=/srv/work/"),
                                        QStringLiteral("Convert Engine=3")}));
  EXPECT_EQ(GetWorkingFolder(), QStringLiteral("/srv/work/"));
  EXPECT_FALSE(ReadOutputSetup());
}

TEST_F(Settings, AFailedWriteNamesTheFile) {
  // There is no working folder in this text, so reading it forces the defaults to be written, and
  // the read-only mode makes that write fail.
  WriteConfig("[Language]\nDefaultLanguageFile=English.ini\n");
  ::chmod(QFile::encodeName(ConfigFileName()).constData(), 0444);
  try {
    GetWorkingFolder();
    ADD_FAILURE() << "no error";
  } catch (const EIniFileException& e) {
    EXPECT_TRUE(e.Message.contains(ConfigFileName())) << e.Message.toStdString();
  }
}

// ---- Language regions ----

TEST_F(Settings, MissingLanguageFileGivesOneEnglishRegion) {
  // Stale values are planted to show that the lists are replaced rather than extended and that the
  // index is reset.
  RegionLanguage = {QStringLiteral("stale")};
  g_i_LanguageIndex = 5;
  ReadLanguageRegions();
  EXPECT_EQ(RegionLanguage, QStringList{QStringLiteral("English")});
  EXPECT_EQ(LanguageCode, QStringList{QStringLiteral("EN")});
  EXPECT_EQ(CharacterSet, QStringList{QStringLiteral("ISO-8859-1")});
  EXPECT_EQ(g_i_LanguageIndex, 0);
}

// An empty name leaves out that region's section while the count still includes it. The codes
// carry the region's number, so a mixed-up index would show.
QByteArray Regions(const QByteArray& count, const QList<QByteArray>& names) {
  QByteArray text = "[Region]\nRegionCount=" + count + "\n";
  for (int i = 0; i < names.size(); ++i)
    if (!names[i].isEmpty())
      text += "[Region" + QByteArray::number(i) + "]\nRegionLanguage=" + names[i] + "\nLanguageCode=L" +
              QByteArray::number(i) + "\nCharacterSet=CS" + QByteArray::number(i) + "\n";
  return text;
}

struct RegionCase {
  const char* Name;
  const char* Locale;
  QByteArray File;
  int Count;
  int Index;
};

void PrintTo(const RegionCase& c, std::ostream* os) { *os << c.Name; }

class LanguageRegions : public Settings, public ::testing::WithParamInterface<RegionCase> {};

TEST_P(LanguageRegions, CountAndChosenRegion) {
  const RegionCase& c = GetParam();
  WriteRegions(c.File);
  // Overrides the fixture's LANG for this case only; the previous value returns at the end of the
  // test.
  ScopedEnv lang("LANG", QLatin1String(c.Locale));
  ReadLanguageRegions();
  EXPECT_EQ(RegionLanguage.size(), c.Count);
  EXPECT_EQ(LanguageCode.size(), c.Count);
  EXPECT_EQ(CharacterSet.size(), c.Count);
  EXPECT_EQ(g_i_LanguageIndex, c.Index);
  // Whatever the file says, the index must remain a valid subscript for the three lists.
  EXPECT_GE(g_i_LanguageIndex, 0);
  EXPECT_LT(g_i_LanguageIndex, RegionLanguage.size());
}

// The last region whose name equals the locale's language wins, with case respected; without a
// match region 1 is taken, or region 0 if it is the only one. The count is held between 1 and
// MaxRegionCount, and text counts as 1. In HugeCountClamped the regions without a section default
// to English, so under the C locale the very last one matches.
INSTANTIATE_TEST_SUITE_P(
    Regions, LanguageRegions,
    ::testing::Values(
        RegionCase{"NoMatchTakesRegion1", "ja_JP.UTF-8", Regions("3", {"English", "French", "German"}), 3, 1},
        RegionCase{"MatchWins", "fr_FR.UTF-8", Regions("3", {"English", "Italian", "French"}), 3, 2},
        RegionCase{"LastExactMatchWins", "de_DE.UTF-8", Regions("4", {"German", "English", "German", "French"}), 4, 2},
        RegionCase{"SameCaseOnly", "en_US.UTF-8", Regions("2", {"english", "French"}), 2, 1},
        RegionCase{"PosixIsEnglish", "POSIX", Regions("3", {"Chinese", "French", "English"}), 3, 2},
        RegionCase{"SingleRegion", "de_DE", Regions("1", {"French"}), 1, 0},
        RegionCase{"CountZeroClamped", "C", Regions("0", {"French"}), 1, 0},
        RegionCase{"NegativeCountClamped", "C", Regions("-3", {"French"}), 1, 0},
        RegionCase{"GarbageCountIsOne", "C", Regions("many", {"French", "German"}), 1, 0},
        RegionCase{"HugeCountClamped", "C", Regions("2000000000", {"French", "German"}), MaxRegionCount,
                   MaxRegionCount - 1}),
    [](const ::testing::TestParamInfo<RegionCase>& info) { return std::string(info.param.Name); });

TEST_F(Settings, RegionsReadTheirThreeKeysWithDefaults) {
  WriteRegions(Regions("3", {"French", "", "German"}));  // Region1 has no section
  ReadLanguageRegions();
  EXPECT_EQ(RegionLanguage, (QStringList{QStringLiteral("French"), QStringLiteral("English"), QStringLiteral("German")}));
  EXPECT_EQ(LanguageCode, (QStringList{QStringLiteral("L0"), QStringLiteral("EN"), QStringLiteral("L2")}));
  EXPECT_EQ(CharacterSet, (QStringList{QStringLiteral("CS0"), QStringLiteral("ISO-8859-1"), QStringLiteral("CS2")}));
  EXPECT_EQ(g_i_LanguageIndex, 1);  // "English" of the default matches the C locale
}

TEST_F(Settings, RegionFontFile) {
  EXPECT_EQ(ReadRegionFontFile(0), DefaultRegionFontFile);  // no file
  // An empty value and the value 0 both count as no font, as do a region without a section and a
  // negative index.
  WriteRegions("[Region0]\nRegionFontFileName=/fonts/a.ttf\n[Region1]\nRegionFontFileName=\n"
               "[Region2]\nRegionFontFileName=0\n");
  EXPECT_EQ(ReadRegionFontFile(0), QStringLiteral("/fonts/a.ttf"));
  EXPECT_EQ(ReadRegionFontFile(1), DefaultRegionFontFile);
  EXPECT_EQ(ReadRegionFontFile(2), DefaultRegionFontFile);
  EXPECT_EQ(ReadRegionFontFile(3), DefaultRegionFontFile);
  EXPECT_EQ(ReadRegionFontFile(-1), DefaultRegionFontFile);
}

// The Language.ini that ships beside the program.
TEST(ShippedLanguageFile, RegionsMatchLocalesAndFontsExist) {
  // The program folder of the build: tests/ and bin/ lie side by side.
  QString bin = qEnvironmentVariable("KELVARO_BIN_DIR");
  if (bin.isEmpty()) bin = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin");
  if (bin.isEmpty() || !QFileInfo::exists(bin + QStringLiteral("/Language.ini")))
    GTEST_SKIP() << "run through ctest after building the resources";
  ScopedEnv program("KELVARO_PROGRAM_DIR", bin);
  // The C locale stands for English, which the choice below depends on.
  ScopedEnv all("LC_ALL", std::nullopt), messages("LC_MESSAGES", std::nullopt), lang("LANG", QStringLiteral("C"));
  ReadLanguageRegions();
  const TIniFile ini(LanguageRegionsFileName());
  // The default of 0 makes a missing count fail here, and comparing with the sections catches a
  // count that was not updated when a region was added or removed.
  EXPECT_EQ(RegionLanguage.size(), ini.ReadInteger(QStringLiteral("Region"), QStringLiteral("RegionCount"), 0));
  int sections = 0;
  // Each comparison adds 0 or 1, and the section named just Region is left out because it holds
  // the count.
  for (const QString& s : ini.ReadSections()) sections += s.startsWith(QLatin1String("Region")) && s != QLatin1String("Region");
  EXPECT_EQ(sections, RegionLanguage.size());
  EXPECT_EQ(RegionLanguage.value(g_i_LanguageIndex), QStringLiteral("English"));
  EXPECT_EQ(RegionLanguage.value(1), QStringLiteral("English"));  // the choice when the locale matches none
  EXPECT_TRUE(QFileInfo(DefaultRegionFontFile).isFile()) << DefaultRegionFontFile.toStdString();
  for (int i = 0; i < RegionLanguage.size(); ++i) {
    const QString section = QStringLiteral("Region") + QString::number(i);
    // Read directly from the file, because ReadRegionFontFile would hide a missing entry behind
    // its default font.
    const QString font = ini.ReadString(section, QStringLiteral("RegionFontFileName"), QString());
    EXPECT_TRUE(QFileInfo(font).isFile()) << section.toStdString() << ": " << font.toStdString();
    // The name is the one the user's locale gives for that language.
    const QString code = LanguageCode[i].toLower();
    EXPECT_EQ(EnglishLanguageName(code), RegionLanguage[i]) << code.toStdString();
    EXPECT_FALSE(CharacterSet[i].isEmpty());
  }
}

}  // namespace
