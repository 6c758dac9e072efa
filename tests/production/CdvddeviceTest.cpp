/*
 * Tests burning through CDevice with files acting as drives, from finding drives and reading
 * medium and speeds to writing whole DVD-Video folders. UseDrives names the files in environment
 * variables and rebuilds the global g_Devices, from which the tests take their device. Two log
 * sinks collect the trace and user lines in g_lines, and the expected behaviour is largely read
 * from there. Finished images are checked with lsdvd. References into g_Devices hold only until
 * the next UseDrives.
 */
#include "production/BurnLog.h"
#include "production/Cdvddevice.h"
#include "tests/platform/burner/DvdVideoFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// One logged message; channel 0 is the trace and 1 is what the user sees.
struct Line {
  int channel;
  int level;
  std::string text;
};
// Guards g_lines where it is appended to and copied, so a line logged from another thread cannot
// disturb a reader.
std::mutex g_linesMutex;
std::vector<Line> g_lines;

void Record(int channel, int level, const char* text) {
  std::lock_guard lock(g_linesMutex);
  g_lines.push_back({channel, level, text});
}
// A sink is not told its channel, so each channel has a function of its own that adds the number.
void TraceSink(int level, char* text) { Record(0, level, text); }
void UserSink(int level, char* text) { Record(1, level, text); }

// Returns a copy made under the lock, so callers can walk through it without holding the mutex.
std::vector<Line> Lines(int channel) {
  std::lock_guard lock(g_linesMutex);
  std::vector<Line> result;
  for (const Line& line : g_lines)
    if (line.channel == channel) result.push_back(line);
  return result;
}
std::vector<std::string> UserTexts() {
  std::vector<std::string> texts;
  for (const Line& line : Lines(1)) texts.push_back(line.text);
  return texts;
}
// Bytes an ordinary user may still write in the folder's file system, or -1 if it cannot be asked.
// The product is formed in double, so large disks do not overflow it.
double FolderRoom(const QString& folder) {
  struct statvfs fs {};
  if (statvfs(QFile::encodeName(folder).constData(), &fs) != 0) return -1;
  return double(fs.f_bavail) * double(fs.f_frsize);
}

// Counts exact matches, so the trailing blank or line break belongs to the text looked for, as in
// "42% ".
int TraceCount(const std::string& text) {
  int n = 0;
  for (const Line& line : Lines(0)) n += line.text == text;
  return n;
}

// Makes the given files the only drives; an empty list means no drive at all. Both variables must
// be set before FindDevices reads them. Several paths are joined by semicolons, as in
// one.iso;two.iso.
void UseDrives(const QStringList& images) {
  qputenv("KELVARO_BURNER_NO_SCAN", "1");
  qputenv("KELVARO_BURNER_STDIO", images.join(';').toLocal8Bit());
  CDevice::FindDevices();
}

class Cdvddevice : public DvdVideoFolderTest {
 protected:
  void SetUp() override {
    BurnLogClearSinks();
    BurnLogAddSink(TraceSink, 0);
    BurnLogAddSink(UserSink, 1);
    g_lines.clear();
  }
  void TearDown() override {
    // The sinks go first, so nothing logged while the devices are released is recorded.
    BurnLogClearSinks();
    g_Devices.clear();
  }
};

TEST_F(Cdvddevice, FindDevicesRebuildsTheListFromTheDrivesFound) {
  UseDrives({path("one.iso"), path("two.iso")});
  ASSERT_EQ(g_Devices.size(), 2u);
  // Finding a drive does not open it: the grabber stays null until RefreshDeviceInfo succeeds.
  EXPECT_EQ(g_Devices[0].Grabber, nullptr);
  EXPECT_EQ(g_Devices[0].State, 0);
  EXPECT_EQ(TraceCount("Found 2 device(s)\n"), 1);
  ASSERT_TRUE(g_Devices[0].RefreshDeviceInfo());
  EXPECT_NE(g_Devices[0].Grabber, nullptr);
  // A second search replaces the earlier list instead of adding to it.
  UseDrives({});
  EXPECT_TRUE(g_Devices.empty()) << "no CD/DVD drive";
}

TEST_F(Cdvddevice, PseudoDriveInformationMediumAndSpeeds) {
  UseDrives({path("medium.iso")});
  ASSERT_EQ(g_Devices.size(), 1u);
  CDevice& device = g_Devices[0];
  ASSERT_TRUE(device.RefreshDeviceInfo());
  EXPECT_EQ(device.Address[0], 1);
  EXPECT_EQ(std::string(device.GetDeviceName()), ("stdio:" + path("medium.iso")).toStdString());
  EXPECT_GT(std::strlen(device.GetVendor()), 0u);
  // The flags are read up to index 15, so the array needs all 16 entries.
  bool capabilities[16];
  device.GetCapabilities(capabilities);
  EXPECT_TRUE(capabilities[8] || capabilities[9] || capabilities[13] || capabilities[14] ||
              capabilities[15])
      << "listed as a DVD writer";

  // A file drive's blank medium is the room left in its folder: read it from the file system
  // before and after, because other tests write beside it.
  const double roomBefore = FolderRoom(path(""));
  EXPECT_TRUE(device.RefreshMediaInfo());
  const double roomAfter = FolderRoom(path(""));
  EXPECT_EQ(device.GetMediaType(), 9);
  EXPECT_EQ(device.GetMediaSize(), 0);
  // The free size may lie 64 MiB outside the two readings, since other writers can change the room
  // between the calls.
  const double slack = 64.0 * 1024 * 1024;
  EXPECT_GT(device.GetFreeSize(), 0);
  EXPECT_GE(device.GetFreeSize(), std::min(roomBefore, roomAfter) - slack);
  EXPECT_LE(device.GetFreeSize(), std::max(roomBefore, roomAfter) + slack);
  EXPECT_TRUE(device.IsDiscBlank());

  TSpeeds speeds;
  ASSERT_TRUE(device.GetWriteSpeeds(speeds));
  ASSERT_EQ(speeds.size(), std::size(DvdWriteSpeeds));
  // The file drive offers the DVD table unchanged, in the same order and with the same names.
  for (size_t i = 0; i < speeds.size(); ++i) {
    EXPECT_EQ(speeds[i].KBps, DvdWriteSpeeds[i].KBps);
    EXPECT_STREQ(speeds[i].SpeedName, DvdWriteSpeeds[i].SpeedName);
  }
  // A unit that was not ready lists the CD speeds up to the maximum, even on a DVD drive.
  device.MediaType = 14;
  ASSERT_TRUE(device.GetWriteSpeeds(speeds));
  EXPECT_EQ(speeds.size(), std::size(CdWriteSpeeds));
  // With medium type 0 the call still succeeds but empties the list, so true does not mean that
  // there are speeds to choose from.
  device.MediaType = 0;
  EXPECT_TRUE(device.GetWriteSpeeds(speeds));
  EXPECT_TRUE(speeds.empty());

  // The speed is passed by reference and may come back changed; this drive accepts 4155 as it is.
  uint32_t speed = 4155;
  EXPECT_TRUE(device.SetWriteSpeed(speed));
  EXPECT_EQ(speed, 4155u);
}

// The medium's type and used size are set by hand, so the answer rests on them alone. Type 9 with
// 2048 bytes used is not blank, and types 6, 14, 13 and 0 are not even at size 0.
TEST_F(Cdvddevice, BlankTestByMediumType) {
  uint8_t address[5] = {0, 250, 0, 0, 0};  // no such drive: track queries fail
  CDevice device(address);
  struct Case {
    int type;
    double used;
    bool blank;
  };
  for (Case c : {Case{7, 0, true}, Case{8, 0, true}, Case{9, 2048, false}, Case{4, 0, true},
                 Case{6, 0, false}, Case{14, 0, false}, Case{13, 0, false}, Case{0, 0, false}}) {
    device.MediaType = c.type;
    device.MediaSize = c.used;
    EXPECT_EQ(device.IsDiscBlank(), c.blank) << "type " << c.type;
  }
}

TEST_F(Cdvddevice, DeviceWithoutAGrabberAnswersFalse) {
  UseDrives({"/no/such/folder/x.iso"});
  ASSERT_EQ(g_Devices.size(), 1u);
  CDevice& device = g_Devices[0];
  // A leftover size, to show that a failed refresh resets it to 0 instead of keeping the old
  // medium's value.
  device.MediaSize = 123;
  EXPECT_FALSE(device.RefreshDeviceInfo());
  EXPECT_FALSE(device.RefreshMediaSize());
  EXPECT_EQ(device.MediaSize, 0);
  // Likewise a leftover entry: the list is emptied even when the call fails.
  TSpeeds speeds{{1, "x"}};
  EXPECT_FALSE(device.GetWriteSpeeds(speeds));
  EXPECT_TRUE(speeds.empty());
  EXPECT_FALSE(device.Eject());
  EXPECT_NE(device.LastResult, 0);
  // At least one trace line must carry level 3, the level that failures are logged with.
  bool levelThree = false;
  for (const Line& line : Lines(0)) levelThree = levelThree || line.level == 3;
  EXPECT_TRUE(levelThree);
}

TEST_F(Cdvddevice, TrayMovesLogTheirLines) {
  UseDrives({path("tray.iso")});
  CDevice& device = g_Devices[0];
  EXPECT_TRUE(device.Eject());
  EXPECT_TRUE(device.Load());
  EXPECT_EQ(device.GetState(), 0);
  EXPECT_EQ(UserTexts(), (std::vector<std::string>{"Eject", "Loading"}));
}

// One simulated drive: the probe asks it for speeds and lists what it answers.
struct ProbeCase {
  const char* what;
  const TSpeed* table;
  size_t count;
  // The highest speed to probe, in KBps like the answers.
  uint32_t maximum;
  // Returns the speed the drive settles on when asked for the given one.
  uint32_t (*drive)(uint32_t requested);
  std::vector<std::pair<uint32_t, std::string>> expected;
};

TEST(ProbeWriteSpeeds, ListsWhatTheDriveTakesNamedByTheNearestTableSpeed) {
  // Answers that repeat are listed once: the drive that gives 5540 for everything from 5540 up
  // gets a single 4.0x entry. In the tie, 3047 lies 277 from both 2770 and 3324 and takes the
  // lower one's name, 2.0x. Answers of 1000 and 30000 fall outside the table and are left out.
  const ProbeCase cases[] = {
      {"DVD+R to 11080, every speed taken", DvdWriteSpeeds, 10, 11080,
       [](uint32_t r) { return r; },
       {{1385, "1.0x"}, {2770, "2.0x"}, {3324, "2.4x"}, {4155, "3.0x"}, {5540, "4.0x"},
        {6925, "5.0x"}, {8310, "6.0x"}, {11080, "8.0x"}}},
      {"5540 from 5540 up", DvdWriteSpeeds, 10, 22160,
       [](uint32_t r) { return r >= 5540 ? 5540u : r; },
       {{1385, "1.0x"}, {2770, "2.0x"}, {3324, "2.4x"}, {4155, "3.0x"}, {5540, "4.0x"}}},
      {"1411 read back on CD", CdWriteSpeeds, 15, 1400, [](uint32_t r) { return r == 1400 ? 1411u : r; },
       {{176, "1.0x"}, {353, "2.0x"}, {387, "2.2x"}, {528, "3.0x"}, {706, "4.0x"}, {1411, "8.0x"}}},
      {"tie goes to the lower", DvdWriteSpeeds, 10, 1385,
       [](uint32_t) { return (2770u + 3324u) / 2; }, {{3047, "2.0x"}}},
      {"above the last or below the first", DvdWriteSpeeds, 10, 2770,
       [](uint32_t r) { return r == 1385 ? 1000u : 30000u; }, {}},
  };
  for (const ProbeCase& c : cases) {
    TSpeeds speeds;
    // Writes the drive's answer back through the reference, which is how the probe learns the real
    // speed.
    auto set = [&](uint32_t& kbps) {
      kbps = c.drive(kbps);
      return true;
    };
    ProbeWriteSpeeds(c.table, c.count, c.maximum, set, speeds);
    std::vector<std::pair<uint32_t, std::string>> got;
    for (const TSpeed& s : speeds) got.push_back({s.KBps, s.SpeedName});
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

// The second call writes 1 into the speed and fails. 2770 is therefore missing, the 1 is not
// listed, and the probe goes on with 3324 and 4155: four calls, three speeds.
TEST(ProbeWriteSpeeds, AFailedSetAddsNothingAndKeepsTheRequestedSpeed) {
  TSpeeds speeds;
  int calls = 0;
  ProbeWriteSpeeds(DvdWriteSpeeds, 10, 4155,
                   [&](uint32_t& kbps) { return ++calls != 2 || (kbps = 1, false); }, speeds);
  ASSERT_EQ(speeds.size(), 3u);
  EXPECT_EQ(speeds[0].KBps, 1385u);
  EXPECT_EQ(speeds[1].KBps, 3324u);
  EXPECT_EQ(calls, 4);
}

TEST_F(Cdvddevice, BurnProgressIsStoredAndTracedOncePerPercent) {
  uint8_t address[5] = {};
  CDevice device(address);
  // The callback reads total and done through pointers, so they are passed by address.
  auto progress = [&](int64_t total, int64_t done) {
    device.DVDVideoBurnCallback(BURN_PROGRESS, &total, &done);
  };
  progress(1000, 420);
  // 425 of 1000 is 42.5 percent and is cut to 42, the same as before, so no second trace line is
  // written.
  progress(1000, 425);
  EXPECT_EQ(device.GetProgress(), 42);
  EXPECT_EQ(TraceCount("42% "), 1);
  progress(0, 10);
  EXPECT_EQ(device.GetProgress(), 42) << "a total of 0 changes nothing";
  // 8 TiB is far beyond 32 bits, so the percentage must be worked out in 64 bits.
  progress(int64_t(8) << 40, int64_t(8) << 40);
  EXPECT_EQ(device.GetProgress(), 100);

  // This one event gives two user lines, "Cache is Full." and "Burning...". These events need no
  // values, hence the null pointers.
  device.DVDVideoBurnCallback(WAIT_CACHE_FULL_END, nullptr, nullptr);
  device.DVDVideoBurnCallback(DVD_MEDIA_PADDING_BEGIN, nullptr, nullptr);
  // An unknown event number adds no line, as the exact comparison below shows.
  device.DVDVideoBurnCallback(99, nullptr, nullptr);
  EXPECT_EQ(UserTexts(), (std::vector<std::string>{"Cache is Full.", "Burning...",
                                                   "DVD Media Padding Begin,Please Waiting...\n"}));
  EXPECT_EQ(TraceCount("WAIT_CACHE_FULL_END\n"), 1);
}

TEST_F(Cdvddevice, BurnsADvdVideoFolderToAPseudoDriveAndLsdvdReadsIt) {
  const QString target = path("burned.iso");
  UseDrives({target});
  CDevice& device = g_Devices[0];
  ASSERT_TRUE(device.RefreshDeviceInfo());
  TBurnOptions options;
  options.RealWrite = true;
  options.Speed = DvdWriteSpeeds[4];

  // The progress thread's view: waits for writing, follows it until it ends.
  std::atomic<bool> done{false};
  // Atomic because the watcher thread writes sawWriting while this one later reads it. It is set
  // once and stays set, so a short writing phase is not forgotten.
  std::atomic<int> sawWriting{0}, lastProgress{-1};
  std::thread watcher([&] {
    while (!done) {
      if (device.GetState() == 1) sawWriting = 1;
      lastProgress = device.GetProgress();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  // Kept in a variable because the burn is given a pointer into its bytes.
  QByteArray folder = QDir(*disc).filePath("VIDEO_TS").toLocal8Bit();
  // The result is only stored here. An ASSERT before the join would return with the thread still
  // running, and destroying a joinable std::thread ends the program.
  bool burned = device.BurnDVDVideo(options, folder.constData(), "KELVARO_TEST");
  done = true;
  watcher.join();
  ASSERT_TRUE(burned) << device.ExceptionText;
  EXPECT_EQ(device.GetState(), 0);
  EXPECT_EQ(device.GetProgress(), 100);
  EXPECT_EQ(sawWriting, 1);
  EXPECT_EQ(options.Speed.KBps, 5540u);
  EXPECT_EQ(TraceCount("100% "), 1) << "the write itself reached 100";
  EXPECT_NE(device.Grabber, nullptr) << "the burn's grabber is kept";

  const std::vector<std::string> expected{
      "Started", "Testing unit ready...", "Unit is ready!", "Probing supported write modes...",
      "Track-At-Once is supported!", "Getting BUP (Buffer Underrun Protection) support...",
      "Getting BUP successfully!", "Enabling BUP (Buffer Underrun Protection)...",
      "Enabling BUP successfully!", "Setting speed 4.0x (5540 KBps)... ",
      "Setting speed 4.0x (5540 KBps) successfully!", "Sending OPC (Optimum Power Calibration)...",
      "Sending OPC successfully.", "Analyze Files ...\n", "Cache is Full.", "Burning...",
      "DVD Media Padding Begin,Please Waiting...\n", "Closing session...",
      "Closing session success!", "Burning Complete!"};
  std::vector<std::string> user = UserTexts();
  // Padding is only announced when the image is not whole 32 KiB blocks.
  if (std::find(user.begin(), user.end(), expected[16]) == user.end()) {
    // Entry 16 is the padding line; the others must still match in number and order.
    std::vector<std::string> without = expected;
    without.erase(without.begin() + 16);
    EXPECT_EQ(user, without);
  } else {
    EXPECT_EQ(user, expected);
  }
  // A burn that succeeds logs nothing to the user above level 0.
  for (const Line& line : Lines(1)) EXPECT_EQ(line.level, 0) << line.text;

  QString error;
  QString dvd = RunProgram("lsdvd", {target}, &error);
  EXPECT_TRUE(dvd.contains("Disc Title: KELVARO_TEST")) << dvd.toStdString() << error.toStdString();
  EXPECT_TRUE(dvd.contains("Title: 01, Length: 00:00:02")) << dvd.toStdString();
}

// TMPDIR on a folder of 64 MB: a tmpfs of its own in a mount namespace of this thread where the
// system allows one, else a plain folder; either way inotify tells what was made in it.
class SmallTempFolder {
 public:
  // Entering a mount namespace needs rights that an ordinary user may lack. If any of the three
  // calls fails, the later ones are skipped and the plain folder is used.
  explicit SmallTempFolder(const QString& path) : FPath(path), FOld(qgetenv("TMPDIR")) {
    QDir().mkpath(path);
    const QByteArray where = QFile::encodeName(path);
    // Private first, so that the tmpfs never shows outside this test.
    FMounted = unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               mount("kelvaro-test-tmp", where.constData(), "tmpfs", 0, "size=64m") == 0;
    // The watch is added after the mount, because it follows the folder found at that moment; an
    // earlier one would sit on the folder hidden below the tmpfs. Non-blocking, so that reading
    // stops when no event is waiting.
    FWatch = inotify_init1(IN_NONBLOCK);
    inotify_add_watch(FWatch, where.constData(), IN_CREATE | IN_MOVED_TO);
    qputenv("TMPDIR", where);
  }
  ~SmallTempFolder() {
    qputenv("TMPDIR", FOld);
    close(FWatch);
    // A lazy unmount, which works even if something still has a file open in there.
    if (FMounted) umount2(QFile::encodeName(FPath).constData(), MNT_DETACH);
  }
  bool Mounted() const { return FMounted; }
  // Names made in or moved into the folder since the last call. Reading uses the events up, so a
  // second call does not repeat them.
  QStringList Created() const {
    QStringList names;
    // Aligned because the bytes are read in place as inotify_event records.
    alignas(inotify_event) char buffer[8192];
    // One read can return several events. With nothing left it returns -1 and ends the loop.
    for (ssize_t n; (n = read(FWatch, buffer, sizeof buffer)) > 0;)
      for (char* at = buffer; at < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        // An event without a name is still listed, as "?", so that the list does not look empty.
        names << QString::fromLocal8Bit(event->len ? event->name : "?");
        // Records differ in length: the fixed part is followed by len bytes of padded name.
        at += sizeof(inotify_event) + event->len;
      }
    return names;
  }

 private:
  QString FPath;
  QByteArray FOld;
  bool FMounted = false;
  int FWatch = -1;
};

// An image of more than 200 MiB cannot fit a 64 MB temporary folder, so on the tmpfs the burn
// succeeds only by streaming. Where no tmpfs could be mounted, the watch on the folder has to show
// that no file was made.
TEST_F(Cdvddevice, BurnsADiscLargerThanTheTempFolderWithoutAnImageFile) {
  QString error;
  const QString large = MakeLargeDvdVideoFolder(path("large"), 200, &error);
  ASSERT_FALSE(large.isEmpty()) << error.toStdString();
  const QString target = path("large.iso");
  UseDrives({target});
  CDevice& device = g_Devices[0];
  TBurnOptions options;
  options.Speed = DvdWriteSpeeds[0];
  // The VIDEO_TS folder itself, as the burn stage hands it over.
  const QByteArray folder = (large + "/VIDEO_TS").toLocal8Bit();
  // Declared outside the block, since the watch and TMPDIR last only as long as the temp folder
  // object and the checks come after it.
  bool burned = false;
  QStringList created;
  {
    SmallTempFolder temp(path("tmp"));
    if (!temp.Mounted()) std::cout << "no mount namespace here: TMPDIR is only watched\n";
    burned = device.BurnDVDVideo(options, folder.constData(), "LARGE_DISC");
    created = temp.Created();
  }
  ASSERT_TRUE(burned) << device.ExceptionText;
  EXPECT_FALSE(device.ImageMakerFailed);
  EXPECT_TRUE(created.isEmpty()) << created.join(' ').toStdString();
  EXPECT_GT(QFileInfo(target).size(), 200ll * 1024 * 1024);

  const QString dvd = RunProgram("lsdvd", {target}, &error);
  EXPECT_TRUE(dvd.contains("Disc Title: LARGE_DISC")) << dvd.toStdString() << error.toStdString();
  const QRegularExpressionMatch length =
      QRegularExpression("Title: 01, Length: (\\d\\d):(\\d\\d):(\\d\\d)").match(dvd);
  ASSERT_TRUE(length.hasMatch()) << dvd.toStdString();
  // Turns the length into seconds: 00:03:05 would give 3 * 60 + 5 = 185.
  const int seconds = length.captured(1).toInt() * 3600 + length.captured(2).toInt() * 60 + length.captured(3).toInt();
  EXPECT_GE(seconds, 170) << "every copy of the clip was written";
}

// One burn that must fail, with the last line the user is to see.
struct FailureCase {
  const char* what;
  QString drive;
  QString folder;
  std::string lastUserLine;
  bool makerFault;  // genisoimage's failure, not the drive's
};

TEST_F(Cdvddevice, FailedBurnsEndWithTheirErrorLine) {
  const QString broken = path("broken");
  QDir().mkpath(broken + "/VIDEO_TS");
  {
    QFile ifo(broken + "/VIDEO_TS/VIDEO_TS.IFO");
    ASSERT_TRUE(ifo.open(QIODevice::WriteOnly));
    // Bytes that form no valid IFO, so the folder looks right by name but cannot be used.
    ifo.write(QByteArray(4096, 'x'));
  }
  // Writing to /dev/full always fails for lack of space, which gives a full target without filling
  // a disk. The folder named nothing is never created.
  const FailureCase cases[] = {
      {"no room on the target", "/dev/full", *disc, "Burning Error!", false},
      {"target cannot be reached", "/no/such/folder/x.iso", *disc, "Started Error!", false},
      {"folder without VIDEO_TS", path("fine.iso"), path("nothing"),
       "Creating DVD-Video file system failed!", true},
      {"VIDEO_TS that genisoimage refuses", path("fine.iso"), broken,
       "Creating DVD-Video file system failed!", true},
  };
  for (const FailureCase& c : cases) {
    // Emptied for each case, so the last user line and the level 3 trace belong to this burn.
    g_lines.clear();
    UseDrives({c.drive});
    // Taken anew in each pass, because UseDrives has just rebuilt the list.
    CDevice& device = g_Devices[0];
    TBurnOptions options;
    options.Speed = DvdWriteSpeeds[0];
    QByteArray folder = c.folder.toLocal8Bit();
    EXPECT_FALSE(device.BurnDVDVideo(options, folder.constData(), "X")) << c.what;
    // A fault of the image maker sets the flag and leaves its error text; a fault of the drive
    // leaves both unset.
    EXPECT_EQ(device.ImageMakerFailed, c.makerFault) << c.what;
    EXPECT_EQ(device.ImageMakerError.empty(), !c.makerFault) << c.what;
    // The device must be back in its idle state after a failure as after a success.
    EXPECT_EQ(device.GetState(), 0) << c.what;
    std::vector<Line> user = Lines(1);
    ASSERT_FALSE(user.empty()) << c.what;
    EXPECT_EQ(user.back().text, c.lastUserLine) << c.what;
    EXPECT_EQ(user.back().level, 3) << c.what;
    EXPECT_NE(device.LastResult, 0) << c.what;
    bool traced = false;
    for (const Line& line : Lines(0)) traced = traced || line.level == 3;
    EXPECT_TRUE(traced) << c.what;
  }
}

// The target already holds a short text, so both overwriting and truncating it would show.
TEST_F(Cdvddevice, SimulatedBurnLeavesTheTargetUntouched) {
  const QString target = path("simulated.iso");
  {
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("earlier disc");
  }
  UseDrives({target});
  TBurnOptions options;
  options.RealWrite = false;
  options.Speed = DvdWriteSpeeds[0];
  // The folder above VIDEO_TS is passed here, while the successful burns before pass VIDEO_TS
  // itself; both are accepted.
  QByteArray folder = disc->toLocal8Bit();
  ASSERT_TRUE(g_Devices[0].BurnDVDVideo(options, folder.constData(), "SIM"));
  std::vector<std::string> user = UserTexts();
  EXPECT_NE(std::find(user.begin(), user.end(), "Writing the stuff (simulating) to the CD/DVD disc"),
            user.end());
  QFile kept(target);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("earlier disc"));
}

TEST(GetFolderSize, SumsTheFilesBelowAFolderWithOrWithoutTrailingSeparator) {
  QTemporaryDir dir;
  QDir(dir.path()).mkpath("sub/deeper");
  QDir(dir.path()).mkpath("empty");
  auto write = [&](const QString& name, int bytes) {
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(bytes, 'k'));
  };
  write("a.vob", 1000);
  write("sub/b.ifo", 200);
  write("sub/deeper/c.bup", 30);
  for (QString folder : {dir.path(), dir.path() + "/"}) {
    QByteArray text = folder.toLocal8Bit();
    // Starts at 5 because the function adds to the total: 5 + 1000 + 200 + 30 = 1235. A caller
    // that wants the plain size must set it to 0 first.
    uint64_t total = 5;
    // Takes a writable buffer, as the path is changed in place when it ends in a separator.
    GetFolderSize(text.data(), &total);
    EXPECT_EQ(total, 1235u) << folder.toStdString();
    // Rebuilt from the C string, so that it ends at the terminator the function may have moved.
    EXPECT_FALSE(QByteArray(text.constData()).endsWith('/')) << "the separator is dropped";
  }
  // A folder that does not exist adds nothing.
  QByteArray missing = dir.filePath("missing").toLocal8Bit();
  uint64_t total = 0;
  GetFolderSize(missing.data(), &total);
  EXPECT_EQ(total, 0u);
}

}  // namespace
