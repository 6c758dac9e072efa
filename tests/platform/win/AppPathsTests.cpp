/*
 * Checks how the program tells an installed copy from a user's own, and where settings and data go
 * as a result. The table test passes folders and user ids straight to IsInstalledProgramFolder,
 * while the fixture's tests set the environment and the program folder's mode or marker, then ask
 * SettingsFolder and DataFolder. KELVARO_DATA_DIR comes first, then the program folder if it is
 * the user's own, then the XDG folders, and last the home folder. The answers must follow changes
 * made while the process runs.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win/AppPaths.h"
#include "tests/fixtures/main/ScopedEnvironment.h"

namespace {

// Restores a folder's mode when the test ends, so that its temporary folder can go.
class ScopedMode {
 public:
  ScopedMode(const QString& folder, mode_t mode) : FPath(QFile::encodeName(folder)) {
    ::chmod(FPath.constData(), mode);
  }
  // Sets 0755 whatever the mode was before. A ScopedMode must be declared after its TestFolder, so
  // that it is destroyed first and the folder can still be cleared.
  ~ScopedMode() { ::chmod(FPath.constData(), 0755); }

 private:
  QByteArray FPath;
};

TEST(AppPaths, WhatCountsAsAnInstalledProgramFolder) {
  TestFolder dir;
  const QString own = dir.MakeFolder(QStringLiteral("build/bin"));
  const QString marked = dir.MakeFolder(QStringLiteral("prefix/lib/kelvaro"));
  dir.Write(QStringLiteral("prefix/lib/kelvaro/") + InstalledMarkerName, "installed\n");
  const QString readOnly = dir.MakeFolder(QStringLiteral("readonly"));
  const QString noOwnerWrite = dir.MakeFolder(QStringLiteral("groupwritable"));
  // 0575 lets the group write but not the owner, so it is the owner's own write bit that decides.
  ScopedMode r(readOnly, 0555), g(noOwnerWrite, 0575);
  // The user id is a parameter of the check, so me + 1 can play another user without a chown.
  const uid_t me = ::geteuid();
  struct Case {
    QString Folder;
    uid_t User;
    bool Installed;
  } cases[] = {
      {own, me, false},
      {own.chopped(1), me, false},                       // without the trailing "/"
      {own, me + 1, true},                               // somebody else's folder
      {marked, me, true},                                // the install step's marker
      {readOnly, me, true},                              // mode 555, whatever the user id (root too)
      {noOwnerWrite, me, true},
      {QStringLiteral("/usr/lib/kelvaro/"), me, true},   // system prefixes, existing or not
      {QStringLiteral("/opt/kelvaro/"), me, true},
      {dir(QStringLiteral("missing/")), me, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsInstalledProgramFolder(c.Folder, c.User), c.Installed) << c.Folder.toStdString() << " uid " << c.User;
}

class AppPathsChoice : public ::testing::Test {
 protected:
  // The folders are declared before the variables that use their paths, since members are built in
  // this order.
  TestFolder Program, Home, Config, Cache, Data;
  ScopedEnv ProgramEnv{"KELVARO_PROGRAM_DIR", Program.Path()};
  ScopedEnv DataEnv{"KELVARO_DATA_DIR", std::nullopt};
  ScopedEnv HomeEnv{"HOME", Home.Path()};
  ScopedEnv ConfigEnv{"XDG_CONFIG_HOME", Config.Path()};
  ScopedEnv CacheEnv{"XDG_CACHE_HOME", Cache.Path()};
};

TEST_F(AppPathsChoice, TheUsersOwnCopyKeepsEverythingBesideTheProgram) {
  EXPECT_EQ(SettingsFolder(), Program.Path());
  EXPECT_EQ(DataFolder(), Program.Path());
  EXPECT_FALSE(QFileInfo::exists(Config(QStringLiteral("kelvaro"))));
  EXPECT_FALSE(QFileInfo::exists(Cache(QStringLiteral("kelvaro"))));
}

TEST_F(AppPathsChoice, AnInstalledCopyWritesIntoTheUsersXdgFolders) {
  ScopedMode readOnly(Program.Path(), 0555);
  EXPECT_EQ(SettingsFolder(), Config(QStringLiteral("kelvaro/")));
  EXPECT_EQ(DataFolder(), Cache(QStringLiteral("kelvaro/")));
  // The fixture did not make either folder; asking for the paths is what creates them.
  EXPECT_TRUE(QFileInfo(Config(QStringLiteral("kelvaro"))).isDir());
  EXPECT_TRUE(QFileInfo(Cache(QStringLiteral("kelvaro"))).isDir());
}

TEST_F(AppPathsChoice, UnsetOrRelativeXdgFoldersFallBackToTheHomeFolder) {
  Program.Write(InstalledMarkerName);
  // Unset, empty and relative values are treated alike; the XDG rules accept absolute paths only.
  for (const std::optional<QString>& value : {std::optional<QString>(), std::optional<QString>(QString()),
                                              std::optional<QString>(QStringLiteral("relative/cfg"))}) {
    ScopedEnv config("XDG_CONFIG_HOME", value), cache("XDG_CACHE_HOME", value);
    EXPECT_EQ(SettingsFolder(), Home(QStringLiteral(".config/kelvaro/")));
    EXPECT_EQ(DataFolder(), Home(QStringLiteral(".cache/kelvaro/")));
  }
}

TEST_F(AppPathsChoice, KelvaroDataDirOverridesBothChoices) {
  ScopedEnv data("KELVARO_DATA_DIR", Data.Path());
  EXPECT_EQ(SettingsFolder(), Data.Path());
  EXPECT_EQ(DataFolder(), Data.Path());
  // With mode 0555 the program folder counts as installed, so the override is now tried on the
  // other kind of copy.
  ScopedMode readOnly(Program.Path(), 0555);
  EXPECT_EQ(SettingsFolder(), Data.Path());
  EXPECT_EQ(DataFolder(), Data.Path());
}

}  // namespace
