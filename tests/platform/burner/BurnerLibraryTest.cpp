/*
 * Drives the burner library's calls against pseudo-drives, paths named in an environment variable,
 * so that no real drive is needed. A typical test sets the pseudo-drives, finds their addresses by
 * device search, takes one through a grabber and then queries it or writes a tree to it. The image
 * written is read back with isoinfo and lsdvd, and its size is compared with what the library
 * measured. Trees come from one authored DVD folder shared by a suite. The environment and the
 * global flag belong to the whole process, so a test sets what it depends on before it calls the
 * library.
 */
#include "platform/burner/BurnerLibrary.h"
#include "platform/win/RunLog.h"
#include "tests/fixtures/main/ScopedEnvironment.h"
#include "tests/platform/burner/DvdVideoFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstring>
#include <vector>

namespace {

// Collects the addresses of a device search in the order they are reported. The context pointer
// carries the Found object through the C-style callback, and the address is copied out of param1
// during the call, so nothing here relies on that memory afterwards.
struct Found {
  std::vector<SCSI_DEVICE_ADDRESS> addresses;
  static void Callback(int event, void* context, void* param1, void*) {
    if (event == DEVICE_FOUND)
      static_cast<Found*>(context)->addresses.push_back(*static_cast<SCSI_DEVICE_ADDRESS*>(param1));
  }
};

// Only the given pseudo-drives exist.
Found UsePseudoDrives(const QStringList& images) {
  // Both variables stay set after the return, so later calls of the same test see the same drive
  // list until the next UsePseudoDrives replaces it.
  qputenv("KELVARO_BURNER_NO_SCAN", "1");
  // The images go in as one text parted by semicolons, in the order the search is expected to
  // report them. An empty list gives an empty text, and the search must then find nothing.
  qputenv("KELVARO_BURNER_STDIO", images.join(';').toLocal8Bit());
  Found found;
  // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void;
  // callers check the number of addresses themselves.
  EXPECT_EQ(SdkEnumerateDevices(SDK_DEVICE_TYPE_CDVD, 0, &Found::Callback, &found), 0);
  return found;
}

// Records what a grabber reports: every event code in order of arrival, and for progress events
// also the pair of total and done.
struct Events {
  std::vector<int> codes;
  std::vector<std::pair<int64_t, int64_t>> progress;
  static void Callback(int event, void* context, void* param1, void* param2) {
    auto self = static_cast<Events*>(context);
    self->codes.push_back(event);
    // The two parameters are read as 64-bit numbers for this event alone; other events add just
    // their code.
    if (event == BURN_PROGRESS)
      self->progress.push_back({*static_cast<int64_t*>(param1), *static_cast<int64_t*>(param2)});
  }
  int count(int code) const { return int(std::count(codes.begin(), codes.end(), code)); }
};

// Holds one taken drive together with the buffers its calls write to, and releases the drive at
// the end of the scope. The constructor asserts nothing but keeps the result, so that a test can
// also expect the taking to fail. Keep it a local variable: the destructor releases the one handle
// it holds.
struct Grabbed {
  SdkGrabber grabber = nullptr;
  char text[1024] = {};
  // A starting value a test can recognise: when it is still 31 after a failure, the library has
  // not filled in a status.
  uint32_t status = 31;
  CDB_FAILURE_INFORMATION cdb{};
  int result = -1;
  Grabbed(const SCSI_DEVICE_ADDRESS& a, SdkCallback callback = nullptr, void* context = nullptr) {
    result = StarBurn_CdvdBurnerGrabber_Create(&grabber, text, sizeof text, &status, &cdb, callback,
                                               context, a.Port, a.Bus, a.Target, a.Lun, 1);
  }
  // This runs after a failed creation too, when the grabber is still null.
  ~Grabbed() { SdkGrabberRelease(&grabber); }
};
// Passes the text, its size, the status and the failure block of a variable that must be called g.
// Calls share these buffers, so a text has to be read or copied before the next call can overwrite
// it.
#define EB g.text, sizeof g.text, &g.status, &g.cdb

// Adds the device tests to the fixture with the shared authored folder. Note that image() just
// names a path in the suite's temporary folder; it creates no file.
class BurnerLibrary : public DvdVideoFolderTest {
 protected:
  QString image(const QString& name) const { return path(name); }
};

TEST_F(BurnerLibrary, DeviceSearchListsPseudoDrivesInOrderWithTheirNames) {
  Found two = UsePseudoDrives({image("a.iso"), image("b.iso")});
  ASSERT_EQ(two.addresses.size(), 2u);
  EXPECT_NE(two.addresses[0].Port, two.addresses[1].Port);
  char name[256];
  // Zeroed first, so the text read back below has a NUL after it wherever the call leaves the
  // buffer untouched.
  std::memset(name, 0, sizeof name);
  const auto& b = two.addresses[1];
  ASSERT_EQ(StarBurn_GetDeviceNameByDeviceAddress(b.Port, b.Bus, b.Target, b.Lun, name), 0);
  // The readable name starts four characters into the buffer; the comparison skips what stands
  // before it.
  EXPECT_EQ(QString(name + 4), "stdio:" + image("b.iso"));
  EXPECT_NE(StarBurn_GetDeviceNameByDeviceAddress(200, 0, 0, 0, name), 0);

  // The same image keeps its address across searches.
  Found again = UsePseudoDrives({image("b.iso")});
  // In the first search b.iso was second, now it is alone. An address taken from the place in the
  // list would therefore differ, and the Port comparison would show it.
  ASSERT_EQ(again.addresses.size(), 1u);
  EXPECT_EQ(again.addresses[0].Port, b.Port);

  EXPECT_TRUE(UsePseudoDrives({}).addresses.empty());
  Found other;
  SdkEnumerateDevices(1, 0, &Found::Callback, &other);
  EXPECT_TRUE(other.addresses.empty()) << "only CD/DVD drives are searched";
}

// Puts one fresh pseudo-drive through the queries made before a burn. No image file is made
// beforehand: the drive has to be taken, and to answer as blank, from its path alone.
TEST_F(BurnerLibrary, PseudoDriveAnswersAsABlankOverwritableDvd) {
  Found found = UsePseudoDrives({image("query.iso")});
  ASSERT_EQ(found.addresses.size(), 1u);
  Grabbed g(found.addresses[0]);
  ASSERT_EQ(g.result, 0) << g.text;

  char vendor[1024], product[1024], revision[1024];
  int32_t cache = -1;
  SdkGetDeviceInformation(g.grabber, vendor, product, revision, &cache);
  EXPECT_GT(std::strlen(vendor), 0u);
  bool flags[16] = {};
  // Two calls fill one array: the first flags 0 to 9, the second flags 10 to 15. Of the write
  // flags checked below, 8 and 9 thus come from the first call and 13, 14 and 15 from the second.
  SdkGetCapabilityFlags(g.grabber, &flags[0], &flags[1], &flags[2], &flags[3], &flags[4], &flags[5],
                        &flags[6], &flags[7], &flags[8], &flags[9]);
  SdkGetCapabilityFlagsEx(g.grabber, &flags[10], &flags[11], &flags[12], &flags[13], &flags[14],
                          &flags[15]);
  for (int i : {8, 9, 13, 14, 15}) EXPECT_TRUE(flags[i]) << "DVD write flag " << i;
  EXPECT_FALSE(flags[2]) << "CD images are not written here";

  EXPECT_EQ(StarBurn_CdvdBurnerGrabber_TestUnitReady(g.grabber, EB), 0);
  EXPECT_EQ(g.status, 0u);
  EXPECT_EQ(SdkGetInsertedMediaType(g.grabber), 9);

  TRACK_INFORMATION first{}, next{};
  ASSERT_EQ(StarBurn_CdvdBurnerGrabber_GetTrackInformation(g.grabber, EB, 1, &first), 0);
  // Read by byte offset instead of by field, so the test pins the layout of the structure and not
  // just its names.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(&first)[9], 1) << "blank flag at byte 9";
  ASSERT_EQ(StarBurn_CdvdBurnerGrabber_GetTrackInformation(g.grabber, EB, 255, &next), 0);
  int32_t freeBlocks;
  // Copied bytewise, which is valid whatever the alignment or declared type of the bytes at offset
  // 20.
  std::memcpy(&freeBlocks, reinterpret_cast<uint8_t*>(&next) + 20, 4);
  EXPECT_GT(freeBlocks, 0) << "free blocks at bytes 20..23";
  EXPECT_EQ(next.TrackSize, 0);

  TOC_INFORMATION toc;
  ASSERT_EQ(StarBurn_CdvdBurnerGrabber_GetTOCInformation(g.grabber, EB, &toc), 0);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(&toc)[10], 0) << "no tracks on a blank medium";

  // tao starts as false and must become true, pq starts as true and must become false, so a call
  // that leaves them untouched is noticed.
  bool tao = false, sao = false, pq = true, raw = true;
  ASSERT_EQ(StarBurn_CdvdBurnerGrabber_ProbeSupportedWriteModes(g.grabber, EB, &tao, &sao, &pq, &raw), 0);
  EXPECT_TRUE(tao);
  EXPECT_FALSE(pq);

  uint32_t cr, mr, cw, mw;
  ASSERT_EQ(StarBurn_CdvdBurnerGrabber_GetSpeeds(g.grabber, EB, &cr, &mr, &cw, &mw), 0);
  EXPECT_EQ(mw, 22160u);
  // Set a speed, then read it back: 5540 is a quarter of the maximum 22160 and is taken as asked.
  // The request for 99999 further down comes back as 22160.
  ASSERT_EQ(SdkSetSpeeds(g.grabber, EB, 0xFFFF, 5540), 0);
  StarBurn_CdvdBurnerGrabber_GetSpeeds(g.grabber, EB, &cr, &mr, &cw, &mw);
  EXPECT_EQ(cw, 5540u);
  SdkSetSpeeds(g.grabber, EB, 0xFFFF, 99999);
  StarBurn_CdvdBurnerGrabber_GetSpeeds(g.grabber, EB, &cr, &mr, &cw, &mw);
  EXPECT_EQ(cw, 22160u) << "a request above the maximum takes the maximum";

  EXPECT_EQ(StarBurn_CdvdBurnerGrabber_Eject(g.grabber, EB), 0);
  EXPECT_EQ(StarBurn_CdvdBurnerGrabber_TestUnitReady(g.grabber, EB), 0) << "taken again after eject";
  EXPECT_EQ(StarBurn_CdvdBurnerGrabber_Load(g.grabber, EB), 0);
}

// The search still lists a path whose folder does not exist; the error comes when the drive is
// taken. The caller must then get no handle, a readable text and a status that was really written.
TEST_F(BurnerLibrary, UnreachableDriveFailsToBeTakenWithATextAndStatus) {
  Found found = UsePseudoDrives({"/no/such/folder/x.iso"});
  ASSERT_EQ(found.addresses.size(), 1u);
  Grabbed g(found.addresses[0]);
  EXPECT_NE(g.result, 0);
  EXPECT_EQ(g.grabber, nullptr);
  EXPECT_GT(std::strlen(g.text), 0u);
  EXPECT_NE(g.status, 31u);
}

// Writes the tree to a fresh pseudo-drive file; answers the result with g's text.
int WriteTree(SdkTree tree, const QString& target, std::string* text) {
  // An image left by an earlier round must not be there, since callers take the file's size as the
  // result of this write.
  QFile::remove(target);
  Found found = UsePseudoDrives({target});
  // Here -1 means that the search did not give exactly one drive; *text is left as it was.
  if (found.addresses.size() != 1) return -1;
  // g and its text end with this function, so the text is copied out on the failing path and on
  // the finishing path.
  Grabbed g(found.addresses[0]);
  if (g.result != 0) {
    *text = g.text;
    return g.result;
  }
  // The root is got from the tree, which remains the caller's to release after the write.
  SdkTreeNode root = nullptr;
  SdkGetTreeRootNode(tree, &root);
  int result = StarBurn_CdvdBurnerGrabber_TrackAtOnceFromTree(g.grabber, EB, root, 1, 0, 0, 1, 5);
  *text = g.text;
  return result;
}

TEST_F(BurnerLibrary, DvdVideoFileSystemOfTheVideoTsFolderOrItsParent) {
  const QString videoTs = QDir(*disc).filePath("VIDEO_TS");
  // A VIDEO_TS folder among other things: only VIDEO_TS goes on the disc.
  const QString busy = path("busy");
  QDir().mkpath(busy + "/VIDEO_TS");
  for (const QString& name : QDir(videoTs).entryList(QDir::Files))
    ASSERT_TRUE(QFile::copy(videoTs + "/" + name, busy + "/VIDEO_TS/" + name));
  {
    // The inner scope closes the file, so its content is on disk before a tree is built from the
    // neighbouring folder.
    QFile notes(busy + "/notes.txt");
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not for the disc");
  }
  // The padding flag must be off here: with it the image could be longer than the tree size it is
  // compared with below.
  SdkSetGlobalFlag(0);
  // Four ways to name the source: VIDEO_TS itself, its parent, the parent with a trailing slash,
  // and a VIDEO_TS with a stranger beside it. They must all give the same kind of disc.
  for (const QString& folder : {videoTs, *disc, *disc + "/", busy + "/VIDEO_TS"}) {
    SdkTree tree = nullptr;
    char text[1024] = {};
    uint32_t status = 31;
    ASSERT_EQ(StarBurn_DVDVideo_Create(&tree, folder.toLocal8Bit().constData(), 1, text, sizeof text,
                                       &status, "MY_DISC", "Orvanta", "Kelvaro", 2007, 1, 25, 10,
                                       10, 10, 50),
              0)
        << text;
    int64_t size = 0;
    SdkGetTreeSize(tree, &size);
    EXPECT_GT(size, 0);
    // ISO 9660 images are made of 2048-byte sectors, so the size has no remainder.
    EXPECT_EQ(size % 2048, 0);
    const QString path = image("fs.iso");
    std::string writeText;
    ASSERT_EQ(WriteTree(tree, path, &writeText), 0) << writeText;
    EXPECT_EQ(QFileInfo(path).size(), size) << "the size measured first is the size written";
    QString error;
    QString info = RunProgram("isoinfo", {"-d", "-i", path}, &error);
    EXPECT_TRUE(info.contains("Volume id: MY_DISC")) << info.toStdString() << error.toStdString();
    EXPECT_TRUE(info.contains("Publisher id: Orvanta")) << info.toStdString();
    QString listing = RunProgram("isoinfo", {"-f", "-i", path}, &error);
    EXPECT_TRUE(listing.contains("/VIDEO_TS/VIDEO_TS.IFO")) << listing.toStdString();
    // The empty AUDIO_TS folder that players look for.
    EXPECT_TRUE(listing.contains(QRegularExpression("^/AUDIO_TS$", QRegularExpression::MultilineOption)))
        << listing.toStdString();
    EXPECT_FALSE(listing.contains("/AUDIO_TS/")) << listing.toStdString();
    // MakeDvdVideoFolder leaves its clip a.mpg next to the disc folder, and notes.txt lies next to
    // the copied VIDEO_TS. Either would show up if the library took in too much of the parent.
    EXPECT_FALSE(listing.contains("A.MPG")) << "nothing beside VIDEO_TS";
    EXPECT_FALSE(listing.contains("NOTES")) << "nothing beside VIDEO_TS";
    // lsdvd opens the image as a DVD, so this proves that the IFO files can be found and read,
    // beyond their names being listed.
    QString dvd = RunProgram("lsdvd", {path}, &error);
    EXPECT_TRUE(dvd.contains("Title: 01")) << dvd.toStdString() << error.toStdString();
    SdkTreeRelease(&tree);
  }
}

TEST_F(BurnerLibrary, DvdVideoFileSystemOfAFolderWithoutVideoTsFails) {
  const QString empty = work->filePath("empty");
  QDir().mkpath(empty);
  // One folder exists but holds no VIDEO_TS, the other does not exist. Both must fail with a text
  // and leave the tree null, so there is nothing to release.
  for (const QString& folder : {empty, work->filePath("missing")}) {
    SdkTree tree = nullptr;
    char text[1024] = {};
    uint32_t status = 31;
    EXPECT_NE(StarBurn_DVDVideo_Create(&tree, folder.toLocal8Bit().constData(), 1, text, sizeof text,
                                       &status, "X", "", "", 2007, 1, 25, 10, 10, 10, 50),
              0);
    EXPECT_EQ(tree, nullptr);
    EXPECT_GT(std::strlen(text), 0u);
  }
}

// Builds a new tree from the shared disc for each test and releases it afterwards. The root
// belongs to that tree and must not be used after the release.
class TreeWrite : public BurnerLibrary {
 protected:
  void SetUp() override {
    char text[1024] = {};
    uint32_t status = 0;
    ASSERT_EQ(StarBurn_DVDVideo_Create(&tree, disc->toLocal8Bit().constData(), 1, text, sizeof text,
                                       &status, "DISC", "", "", 2007, 1, 25, 10, 10, 10, 50),
              0)
        << text;
    SdkGetTreeRootNode(tree, &root);
  }
  // googletest calls this even when SetUp failed fatally, and the tree may then still be null.
  void TearDown() override { SdkTreeRelease(&tree); }
  SdkTree tree = nullptr;
  SdkTreeNode root = nullptr;
};

TEST_F(TreeWrite, TrackAtOnceWritesTheImageToAPseudoDriveReportingEvents) {
  const QString target = image("written.iso");
  {
    QFile old(target);  // an older, larger file must not leave its tail behind
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(64 * 1024 * 1024, 'x'));
  }
  Found found = UsePseudoDrives({target});
  Events events;
  // events is declared before g and so outlives it: the grabber holds a pointer to events until
  // its release.
  Grabbed g(found.addresses[0], &Events::Callback, &events);
  ASSERT_EQ(g.result, 0) << g.text;
  SdkSetGlobalFlag(SDK_GLOBAL_FLAG_DVD_PADDING);
  ASSERT_EQ(StarBurn_CdvdBurnerGrabber_TrackAtOnceFromTree(g.grabber, EB, root, 1, 0, 0, 1, 5), 0)
      << g.text;
  EXPECT_EQ(StarBurn_CdvdBurnerGrabber_CloseSession(g.grabber, EB), 0);

  ASSERT_FALSE(events.codes.empty());
  // The callback was handed over when the drive was taken, so an event raised as early as that
  // would stand first and fail this check.
  EXPECT_EQ(events.codes.front(), TARGET_FILE_ANALYZE_BEGIN);
  for (int code : {TARGET_FILE_ANALYZE_END, WAIT_CACHE_FULL_BEGIN, WAIT_CACHE_FULL_END,
                   CN_DVD_MEDIA_PADDING_SIZE, SYNCHRONIZE_CACHE_BEGIN, SYNCHRONIZE_CACHE_END})
    EXPECT_EQ(events.count(code), 1) << "event " << code;
  ASSERT_FALSE(events.progress.empty());
  // Starting at -1 lets the first report be 0 done. Equal neighbours are allowed; a step back is
  // not.
  int64_t previous = -1;
  for (auto [total, done] : events.progress) {
    EXPECT_GE(done, previous);
    EXPECT_LE(done, total);
    previous = done;
  }
  EXPECT_EQ(events.progress.back().first, events.progress.back().second) << "ends at 100 %";

  int64_t size = 0;
  SdkGetTreeSize(tree, &size);
  // Rounds up to 16 blocks of 2048 bytes. With 33 blocks, (33 + 15) / 16 gives 3, so 48 blocks or
  // 98304 bytes; with 32 blocks it gives 2, and the size stays as it is.
  int64_t padded = (size / 2048 + 15) / 16 * 16 * 2048;
  EXPECT_EQ(QFileInfo(target).size(), padded);
  QFile written(target);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  written.seek(size);
  // From the end of the file system to the end of the file there must be zeros, not the x bytes of
  // the older file.
  EXPECT_EQ(written.readAll(), QByteArray(int(padded - size), 0));
  QString error;
  QString dvd = RunProgram("lsdvd", {target}, &error);
  EXPECT_TRUE(dvd.contains("Disc Title: DISC")) << dvd.toStdString() << error.toStdString();
  // The flag is process-wide, so it goes back to 0 for whatever runs next.
  SdkSetGlobalFlag(0);
}

// On Linux /dev/full can be opened, but writing to it fails for lack of space. The drive is
// therefore taken without trouble and the fault appears during the write.
TEST_F(TreeWrite, WriteToADeviceWithoutRoomFailsAsAWriteFault) {
  Found found = UsePseudoDrives({"/dev/full"});
  Events events;
  Grabbed g(found.addresses[0], &Events::Callback, &events);
  ASSERT_EQ(g.result, 0) << g.text;
  EXPECT_EQ(StarBurn_CdvdBurnerGrabber_TrackAtOnceFromTree(g.grabber, EB, root, 1, 0, 0, 1, 5),
            EXCEPTION_WRITE_FAILED);
  EXPECT_GT(std::strlen(g.text), 0u);
  // After a failed write there is no good session to close, so closing must report an error too.
  EXPECT_NE(StarBurn_CdvdBurnerGrabber_CloseSession(g.grabber, EB), 0);
  EXPECT_EQ(StarBurn_CdvdBurnerGrabber_TrackAtOnceFromTree(g.grabber, EB, nullptr, 1, 0, 0, 1, 5),
            EXCEPTION_INVALID_PARAMETER);
  // Asked again at once, the write is really made, not answered by the last one's result.
  EXPECT_EQ(StarBurn_CdvdBurnerGrabber_Load(g.grabber, EB), 0);
  EXPECT_EQ(StarBurn_CdvdBurnerGrabber_TrackAtOnceFromTree(g.grabber, EB, root, 1, 0, 0, 1, 5),
            EXCEPTION_WRITE_FAILED) << g.text;
}

// genisoimage reads the folder again as it streams: a file gone since the size was taken makes
// it fail, and that is the file system's fault, not the drive's.
TEST_F(BurnerLibrary, FileSystemMakerFailingWhileWritingIsReportedAsItsOwnFault) {
  // The test deletes a file, so it works on a copy; the authored disc is shared with the other
  // tests of the suite.
  const QString copy = path("vanishing");
  QDir().mkpath(copy + "/VIDEO_TS");
  QDir().mkpath(copy + "/AUDIO_TS");  // a folder of its own: the command line names only the source
  const QStringList files = QDir(*disc + "/VIDEO_TS").entryList(QDir::Files);
  for (const QString& name : files)
    ASSERT_TRUE(QFile::copy(*disc + "/VIDEO_TS/" + name, copy + "/VIDEO_TS/" + name));
  TestFolder data;
  ScopedEnv dataEnv("KELVARO_DATA_DIR", data.Path());
  // The data folder is redirected before the log is begun, which keeps the log inside this test's
  // own folder.
  const QString log = BeginRunLog("burn");
  SdkTree tree = nullptr;
  char text[1024] = {};
  uint32_t status = 0;
  ASSERT_EQ(StarBurn_DVDVideo_Create(&tree, copy.toLocal8Bit().constData(), 1, text, sizeof text,
                                     &status, "GONE", "", "", 2007, 1, 25, 10, 10, 10, 50),
            0)
      << text;
  // The moment matters: after the creation, which measured the size, and before WriteTree, which
  // streams the files.
  ASSERT_TRUE(QFile::remove(copy + "/VIDEO_TS/VTS_01_1.VOB"));
  std::string writeText;
  EXPECT_EQ(WriteTree(tree, image("gone.iso"), &writeText), EXCEPTION_FILE_SYSTEM) << writeText;
  EXPECT_NE(writeText.find("genisoimage"), std::string::npos) << writeText;
  EXPECT_EQ(writeText.find("libdvdread"), std::string::npos) << "the maker's own lines only: " << writeText;
  SdkTreeRelease(&tree);

  // Both runs of the maker are in the run log, each with its command line and its end (this one
  // ends well: it only writes less than it said).
  EndRunLog();
  QFile file(log);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString logText = QString::fromUtf8(file.readAll());
  const QString folder = " -dvd-video -V GONE -quiet -- " + copy + "\n";
  // Each search starts at the previous hit, so the four offsets rise only when the lines stand in
  // order: the sizing run, its end, the streaming run, its end. Both runs share the same tail, and
  // -print-size tells them apart.
  const qsizetype sized = logText.indexOf("$ genisoimage -print-size" + folder);
  const qsizetype sizeEnd = logText.indexOf("= genisoimage: exit code 0\n", sized);
  const qsizetype streamed = logText.indexOf("$ genisoimage" + folder, sizeEnd);
  const qsizetype streamEnd = logText.indexOf("= genisoimage: exit code 0\n", streamed);
  EXPECT_TRUE(sized >= 0 && sizeEnd > sized && streamed > sizeEnd && streamEnd > streamed) << logText.toStdString();
}

}  // namespace
