// What a run leaves in its working folder and holds there: part files of writers that are gone are
// removed, those of running writers and every other file stay; one run at a time holds the folder.
#include <gtest/gtest.h>

#include <QDir>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/win/PartFiles.h"
#include "platform/win/WorkFolderLock.h"
#include "tests/fixtures/main/EndedProcess.h"
#include "tests/fixtures/main/FolderHeldElsewhere.h"
#include "tests/fixtures/main/ScopedEnvironment.h"

namespace {

QStringList Names(const QString& folder) {
  QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
  names.sort();
  return names;
}

TEST(PartFiles, OnlyThoseOfEndedWritersGo) {
  TestFolder work;
  const QString gone = QString::number(EndedProcess());
  const QString mine = QString::number(::getpid());
  // The name a writer of this process would use, and the same name written by one that ended.
  const QString own = QFile::decodeName(PartFileFor(work("DVD_DISC_1.vob").toStdString()).c_str());
  ASSERT_TRUE(own.startsWith(work(".DVD_DISC_1.vob." + mine + "-")) && own.endsWith(".part")) << own.toStdString();
  work.Write(QFileInfo(own).fileName());
  const QString orphan = QFileInfo(own).fileName().replace("." + mine + "-", "." + gone + "-");
  work.Write(orphan);
  work.Write(".DVD_DISC_2.vob." + gone + "-7.part");
  work.Write("frame.jpg." + gone + "-1.part.keep");
  // The user's own files, whatever they are called, stay.
  const QStringList users = {"holiday.part", ".hidden.part", "DVD_DISC_1.vob", "notes." + gone + ".part",
                             ".x." + gone + "-y.part", "." + gone + "-1.part"};
  for (const QString& name : users) work.Write(name);
  work.Write("sub/.DVD_DISC_3.vob." + gone + "-1.part");

  EXPECT_EQ(RemoveOrphanPartFiles(work.Path()), 2);
  QStringList expected = users;
  expected << QFileInfo(own).fileName() << "frame.jpg." + gone + "-1.part.keep";
  expected.sort();
  EXPECT_EQ(Names(work.Path()), expected);
  EXPECT_TRUE(QFile::exists(work("sub/.DVD_DISC_3.vob." + gone + "-1.part")));
  EXPECT_EQ(RemoveOrphanPartFiles(work("missing/")), 0);
  EXPECT_EQ(RemoveOrphanPartFiles(QString()), 0);
}

TEST(WorkFolderLock, OneRunAtATimeInAFolderAndNothingLeftBehind) {
  TestFolder a, b;
  TWorkFolderLock first, second, other;
  EXPECT_EQ(first.Acquire(a.Path()), TWorkFolderLock::TResult::Held);
  EXPECT_EQ(second.Acquire(a.Path()), TWorkFolderLock::TResult::InUse);
  EXPECT_FALSE(second.Held());
  EXPECT_EQ(other.Acquire(b.Path()), TWorkFolderLock::TResult::Held);

  // Another process is refused as well, and also once the holder has ended it takes it.
  EXPECT_FALSE(AnotherProcessCouldTake(a.Path()));
  first.Release();
  EXPECT_TRUE(AnotherProcessCouldTake(a.Path()));
  EXPECT_EQ(second.Acquire(a.Path()), TWorkFolderLock::TResult::Held);
  EXPECT_EQ(Names(a.Path()), QStringList());
  EXPECT_EQ(first.Acquire(a("missing/")), TWorkFolderLock::TResult::NoFolder);
}

}  // namespace
