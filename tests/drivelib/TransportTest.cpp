// The ASPI layers: the internal pass-through layer's drive table and request handling, choosing
// a layer, and re-initialising it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>

#include "tests/fixtures/main/ScopedEnvironment.h"

#include "drivelib/DrvAspi.h"
#include "drivelib/DrvSpti.h"
#include "tests/drivelib/DrvTestSupport.h"

using mmcsim::DriveConfig;
using mmcsim::Medium;

namespace {

// The second and fourth Address members stay 0. With known false the numbers are still stored, so
// only AddressKnown tells a missing address from a real 0/0.
DriveConfig At(const char* name, int host, int target, bool known = true) {
  DriveConfig c;
  c.Name = QString::fromLatin1(name);
  c.Address = {host, 0, target, 0};
  c.AddressKnown = known;
  return c;
}

class TransportTest : public SimTest {};

// Host numbers are renumbered without gaps in order of appearance, so hosts 4 and 9 become
// adapters 0 and 1, while target numbers are kept as they are.
TEST_F(TransportTest, DrivesGetDenseAddressesAndTheirLettersInDeviceOrder) {
  AddDrive(Medium::BlankCdR, At("sr0", 4, 1));
  AddDrive(Medium::BlankCdR, At("sr1", 4, 0));
  AddDrive(Medium::BlankCdR, At("sr2", 9, 0));
  ASSERT_EQ(SPTIInit(), 3);
  // A second call returns 0 as well, so 0 alone does not mean that there are no drives.
  EXPECT_EQ(SPTIInit(), 0) << "the table exists already";
  EXPECT_EQ(ScsiDrives.AdapterCount, 2);
  // Letters start at D and follow the order in which drives were added: sr0 gets D although its
  // target 1 is higher than that of sr1.
  struct Row { char Letter; int Ha, Target; } rows[] = {{'D', 0, 1}, {'E', 0, 0}, {'F', 1, 0}};
  for (const auto& row : rows) {
    const auto& e = ScsiDrives.Drive[row.Letter - 'A'];
    EXPECT_TRUE(e.Used) << row.Letter;
    EXPECT_EQ(e.HaId, row.Ha) << row.Letter;
    EXPECT_EQ(e.Target, row.Target) << row.Letter;
    EXPECT_EQ(e.Lun, 0) << row.Letter;
    EXPECT_EQ(GetDriveLetterOfAddress(e.HaId, e.Target, e.Lun), row.Letter);
    // The vendor field of INQUIRY data starts at byte 8 and is 8 bytes long, padded with blanks
    // and not terminated, hence memcmp.
    EXPECT_EQ(std::memcmp(e.InquiryData + 8, "KELVARO ", 8), 0);
  }
  // 127 is the answer for an address that no drive in the table has.
  EXPECT_EQ(GetDriveLetterOfAddress(3, 0, 0), char(127));
  // The low byte is the adapter count, here 2, and the byte above it is the status, 01 for
  // success.
  EXPECT_EQ(__GetASPI32SupportInfo(), 0x0102u);
}

// Host 2 becomes adapter 0. Both drives without an address go to the next adapter, 1, and get
// targets 0 and 1 there, so that an address still identifies one drive.
TEST_F(TransportTest, DrivesWithoutAddressShareOneAddedAdapter) {
  AddDrive(Medium::BlankCdR, At("sr0", 2, 0));
  AddDrive(Medium::BlankCdR, At("sr1", 0, 0, false));
  AddDrive(Medium::BlankCdR, At("sr2", 0, 0, false));
  ASSERT_EQ(SPTIInit(), 3);
  EXPECT_EQ(ScsiDrives.AdapterCount, 2);
  const auto& e = ScsiDrives.Drive['E' - 'A'];
  const auto& f = ScsiDrives.Drive['F' - 'A'];
  EXPECT_EQ(e.HaId, 1);
  EXPECT_EQ(e.Target, 0);
  EXPECT_EQ(e.Lun, 0);
  EXPECT_EQ(f.HaId, 1);
  EXPECT_EQ(f.Target, 1);
}

TEST_F(TransportTest, NoDriveMeansNoInternalLayer) {
  EXPECT_EQ(SPTIInit(), 0);
  EXPECT_EQ(__GetASPI32SupportInfo(), 0xE800u);
  EXPECT_FALSE(_InitializeASPI(true, QString()));
  EXPECT_FALSE(ASPIDLLLoaded);
}

// A failed start must not stick: unlike a filled table, an empty one does not stop the next call
// from looking for drives.
TEST_F(TransportTest, AnEmptyTableIsBuiltAgainWhenADriveAppears) {
  ASSERT_FALSE(_InitializeASPI(true, QString()));
  AddDrive();
  EXPECT_TRUE(_InitializeASPI(true, QString()));
  EXPECT_EQ(ASPILayerName, QStringLiteral("DEVUZE32"));
  EXPECT_EQ(AspiSupportInfo(), 0x0101u);
}

TEST_F(TransportTest, RequestsOfTheInternalLayer) {
  auto& drive = AddDrive(Medium::None);
  ASSERT_EQ(SPTIInit(), 1);

  TSRB_HAInquiry ha{};
  ha.Hdr.Cmd = SC_HA_INQUIRY;
  EXPECT_EQ(__SendASPI32Command(&ha), SS_COMP);
  EXPECT_EQ(ha.HA_Count, 1);
  EXPECT_EQ(QByteArray(ha.HA_Identifier, 6), QByteArray("SPTI 0"));
  EXPECT_EQ(ha.HA_Identifier[6], 0);
  EXPECT_EQ(ha.HA_Unique[3], 8);
  // The same block is sent again with only HaId changed. With one adapter, 0 is the only valid
  // number.
  ha.Hdr.HaId = 1;
  EXPECT_EQ(__SendASPI32Command(&ha), SS_INVALID_HA);

  TSRB_GDEVBlock dev{};
  dev.Hdr.Cmd = SC_GET_DEV_TYPE;
  EXPECT_EQ(__SendASPI32Command(&dev), SS_COMP);
  EXPECT_EQ(dev.DeviceType, 5);
  // DeviceType still holds 5 from the previous call, so the check for 0x1F proves that a failed
  // lookup overwrites it.
  dev.Target = 3;
  EXPECT_EQ(__SendASPI32Command(&dev), SS_NO_DEVICE);
  EXPECT_EQ(dev.DeviceType, 0x1F);

  // INQUIRY is served from the table: the drive is not asked again.
  drive.ClearLog();
  // The buffer is zeroed and larger than the 36 bytes served, so that byte 36 would reveal a
  // longer copy.
  std::uint8_t inquiry[64] = {};
  TSRB_ExecSCSICmd srb{};
  srb.Hdr.Cmd = SC_EXEC_SCSI_CMD;
  srb.Hdr.Flags = SRB_DIR_IN;
  srb.BufLen = sizeof inquiry;
  srb.BufPointer = inquiry;
  srb.CDBLen = 6;
  // 0x12 is the INQUIRY opcode, and CDB byte 4 is the number of bytes asked for.
  srb.CDBByte[0] = 0x12;
  srb.CDBByte[4] = 64;
  EXPECT_EQ(__SendASPI32Command(&srb), SS_COMP);
  EXPECT_TRUE(drive.Log().empty());
  EXPECT_EQ(QByteArray(reinterpret_cast<char*>(inquiry + 8), 8), QByteArray("KELVARO "));
  EXPECT_EQ(inquiry[36], 0) << "only 36 bytes are served";

  // Any other command reaches the drive; a failure brings its sense bytes.
  std::memset(&srb, 0, sizeof srb);
  // The CDB stays all zero, which is TEST UNIT READY. It has to fail because the drive was added
  // without a medium.
  srb.Hdr.Cmd = SC_EXEC_SCSI_CMD;
  srb.CDBLen = 6;
  srb.SenseLen = 24;
  EXPECT_EQ(__SendASPI32Command(&srb), SS_ERR);
  // Target status 2 is CHECK CONDITION. The sense key in the low half of byte 2 is 2, not ready,
  // and 0x3A in byte 12 means no medium.
  EXPECT_EQ(srb.TargStat, 2);
  EXPECT_EQ(srb.SenseArea[2] & 0x0F, 2);
  EXPECT_EQ(srb.SenseArea[12], 0x3A);
  EXPECT_EQ(drive.OpenHandles(), 0) << "closed after the command";

  TSRB_Abort abort{};
  abort.Hdr.Cmd = SC_ABORT_SRB;
  EXPECT_EQ(__SendASPI32Command(&abort), SS_ERR);
  TSRB_GetDiskInfo disk{};
  disk.Hdr.Cmd = SC_GET_DISK_INFO;
  EXPECT_EQ(__SendASPI32Command(&disk), SS_ERR);
  // The refusal shows only in the return value, as Hdr.Status stays at SS_PENDING.
  EXPECT_EQ(disk.Hdr.Status, SS_PENDING);
  EXPECT_EQ(__SendASPI32Command(nullptr), SS_ERR);
}

TEST_F(TransportTest, ALostDriveAnswersWithAHostStatus) {
  auto& drive = AddDrive();
  ASSERT_EQ(SPTIInit(), 1);
  // The drive is lost after the table was built, so it is still found there and the failure first
  // shows in the command, as adapter status rather than target status.
  drive.Fault.Lost = true;
  TSRB_ExecSCSICmd srb{};
  srb.Hdr.Cmd = SC_EXEC_SCSI_CMD;
  srb.CDBLen = 6;
  EXPECT_EQ(__SendASPI32Command(&srb), SS_ERR);
  EXPECT_EQ(srb.HaStat, HASTAT_SEL_TO);
}

TEST_F(TransportTest, ReinitialisingKeepsTheInternalLayerAndClosesHandles) {
  auto& drive = AddDrive();
  ASSERT_TRUE(_InitializeASPI(false, QString())) << "no ASPI library: the internal layer is taken";
  EXPECT_EQ(ActiveAspiLayerName(), QStringLiteral("DEVUZE32"));
  // With CloseFH off the handle stays open after the command, which gives the re-initialisation
  // something to close. CloseFH is a global, so the last line sets it back.
  CloseFH = false;
  TSRB_ExecSCSICmd srb{};
  srb.Hdr.Cmd = SC_EXEC_SCSI_CMD;
  srb.CDBLen = 6;
  EXPECT_EQ(SendToAspiLayer(&srb), SS_COMP);
  EXPECT_EQ(drive.OpenHandles(), 1);
  EXPECT_TRUE(_ReInitializeASPI());
  EXPECT_EQ(drive.OpenHandles(), 0);
  EXPECT_TRUE(ASPIDLLLoaded);
  EXPECT_TRUE(SPTIAvailable);
  CloseFH = true;
}

// An ASPI library is loaded only by its absolute path in the program folder: one planted in the
// current folder, named relatively or lying elsewhere is never loaded (it would run its code).
TEST_F(TransportTest, AspiLibraryOnlyFromTheProgramFolder) {
  AddDrive();
  const QString good = QStringLiteral(KELVARO_TEST_ASPI_GOOD);
  const QString broken = QStringLiteral(KELVARO_TEST_ASPI_BROKEN);
  QTemporaryDir program, current;
  ScopedEnv programDir("KELVARO_PROGRAM_DIR", program.path());
  const QString before = QDir::currentPath();
  QDir::setCurrent(current.path());
  ASSERT_TRUE(QFile::copy(good, current.path() + QStringLiteral("/WNASPI32.DLL")));
  // Default, bare name, relative path and an absolute path elsewhere are each tried from a reset
  // layer, and each has to fall back to the internal one.
  for (const QString& path : {QString(), QStringLiteral("WNASPI32.DLL"), QStringLiteral("./WNASPI32.DLL"), good}) {
    ResetDriveLayer();
    EXPECT_TRUE(_InitializeASPI(false, path)) << path.toStdString();
    EXPECT_EQ(ASPILayerName, QStringLiteral("DEVUZE32")) << path.toStdString() << " was not loaded";
    EXPECT_EQ(ASPIDLLHandle, nullptr);
  }

  // In the program folder it is found, by default or by its absolute path there.
  ResetDriveLayer();
  ASSERT_TRUE(QFile::copy(broken, program.path() + QStringLiteral("/broken.so")));
  EXPECT_THROW(_InitializeASPI(false, program.path() + QStringLiteral("/broken.so")), std::runtime_error)
      << "a library without both entry points is an assertion failure";
  EXPECT_FALSE(ASPIDLLLoaded);
  ASSERT_TRUE(QFile::copy(good, program.path() + QStringLiteral("/WNASPI32.DLL")));
  ASSERT_TRUE(_InitializeASPI(false, QString()));
  EXPECT_EQ(ASPILayerName, QStringLiteral("WNASPI32.DLL"));
  EXPECT_NE(ASPIDLLHandle, nullptr);
  // The internal layer would report its one adapter as 0x0101, so the count of 0 shows which layer
  // answered.
  EXPECT_EQ(AspiSupportInfo(), 0x0100u) << "the library's own answer";
  // The internal layer first: it takes over, the library stays loaded until taken down.
  EXPECT_TRUE(_InitializeASPI(true, QString()));
  EXPECT_EQ(ASPILayerName, QStringLiteral("DEVUZE32"));
  EXPECT_TRUE(_DeInitializeASPI());
  EXPECT_EQ(ASPIDLLHandle, nullptr);
  // The current folder is changed back before the temporary folder is destroyed at the end of the
  // scope.
  QDir::setCurrent(before);
}

}  // namespace
