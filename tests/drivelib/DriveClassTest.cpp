// The drive class: device list, selection by list line and by letter, model quirks.
#include <gtest/gtest.h>

#include "drivelib/DrvConst.h"
#include "drivelib/DrvLib.h"
#include "tests/drivelib/DrvTestSupport.h"

using mmcsim::DriveConfig;
using mmcsim::Medium;

namespace {

class DriveClassTest : public SimTest {};

// In the address only the host varies, so drives in one test are told apart by it. The product is
// given as 16 characters padded with blanks, and the expected list lines show that padding.
DriveConfig Named(const char* name, int host, QByteArray product, std::uint8_t type = 5) {
  DriveConfig c;
  c.Name = QString::fromLatin1(name);
  c.Address = {host, 0, 0, 0};
  c.Product = product;
  c.DeviceType = type;
  return c;
}

TEST_F(DriveClassTest, DeviceListLinesAndSelection) {
  AddDrive(Medium::BlankCdR, Named("sr0", 0, "CD WRITER ONE   "));
  AddDrive(Medium::BlankCdR, Named("sr1", 3, "WORM DRIVE      ", 4));
  TSCSIDevice device;
  QStringList trace;
  device.DoDebug = true;
  device.OnDebugMessage = [&](TSCSIDevice*, const QString& line, std::uint8_t) { trace << line; };
  ASSERT_TRUE(device.InitializeASPI(true, QString()));
  EXPECT_TRUE(device.ASPIInitialized());
  // Hosts 0 and 3 become adapters 0 and 1: adapters are numbered without gaps, so the second
  // drive's line starts with 1:0:0, not 3:0:0.
  EXPECT_EQ(device.AdapterCount, 2);
  ASSERT_EQ(device.Devices.size(), 2);
  EXPECT_EQ(device.Devices[0], QStringLiteral("0:0:0,D: KELVARO CD WRITER ONE   1.00"));
  EXPECT_EQ(device.Devices[1], QStringLiteral("1:0:0,E: KELVARO WORM DRIVE      1.00 (not supported)"));
  EXPECT_EQ(device.HaId, 254) << "the scan leaves no drive selected";
  EXPECT_TRUE(device.ErrorText.isEmpty());
  ASSERT_GE(trace.size(), 2);
  EXPECT_EQ(trace[0], QStringLiteral(">>> DEVUZE32"));
  EXPECT_EQ(trace[1], QStringLiteral(">>> KELVARO SPTI     (SPTI 0)"));

  int changes = 0;
  device.OnDeviceChange = [&](TSCSIDevice*) { ++changes; };
  device.SetDeviceID(device.Devices[1]);
  EXPECT_EQ(device.HaId, 1);
  EXPECT_EQ(device.DeviceType, 4) << "a write-once device can still be selected";
  EXPECT_EQ(device.GetDriveLetter(), 'E');
  device.SetDeviceID(device.Devices[0]);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(device.DeviceID, device.Devices[0]);
  // The description puts a blank between vendor, product and revision, while the list line runs
  // the padded fields together: two blanks after KELVARO here, one there.
  EXPECT_EQ(device.DeviceDescription, QStringLiteral("KELVARO  CD WRITER ONE    1.00"));
  EXPECT_TRUE(device.WriteMethods.Contains(wmSAO));
  EXPECT_TRUE(device.WriteMethods.Contains(wmTAO));
  EXPECT_FALSE(device.WriteMethods.Contains(wmDAO)) << "no raw writing";
  EXPECT_TRUE(device.Capabilities.Contains(dcWriteCDRW));
  EXPECT_TRUE(device.Capabilities.Contains(dcUnderrunProtection));

  // The letter matches in either case. This way of selecting leaves a short form in DeviceID
  // instead of the full list line.
  EXPECT_TRUE(device.SetDeviceByDriveLetter('e'));
  EXPECT_EQ(device.HaId, 1);
  EXPECT_EQ(device.DeviceID, QStringLiteral("1:0:0 E:"));
  EXPECT_FALSE(device.SetDeviceByDriveLetter('Q'));
}

TEST_F(DriveClassTest, LinesThatSelectNothing) {
  AddDrive();
  TSCSIDevice device;
  ASSERT_TRUE(BringUp(device));
  QStringList trace;
  device.OnDebugMessage = [&](TSCSIDevice*, const QString& line, std::uint8_t) { trace << line; };
  // In order: a field too few, an empty line, two digits for the adapter, a letter for the
  // adapter, and a well-formed address with no drive behind it. Only the empty line deselects
  // without the invalid device message.
  struct Row { const char* Line; bool Traced; } rows[] = {
      {"0:0", true}, {"", false}, {"12:0:0,D: X", true}, {"a:0:0,D:", true}, {"0:5:0,?: NOTHING", true}};
  for (const auto& row : rows) {
    // A real drive is selected anew in each pass, so the 254 and 127 below come from the line
    // under test and not from the pass before.
    ASSERT_TRUE(BringUp(device));
    trace.clear();
    device.SetDeviceID(QString::fromLatin1(row.Line));
    EXPECT_EQ(device.HaId, 254) << row.Line;
    EXPECT_EQ(device.Target, 254) << row.Line;
    EXPECT_EQ(device.DeviceType, 127) << row.Line;
    EXPECT_TRUE(device.DeviceID.isEmpty()) << row.Line;
    EXPECT_EQ(trace.contains(_ERR_INVALIDDEVICE), row.Traced) << row.Line;
  }
}

TEST_F(DriveClassTest, ModelQuirks) {
  // The two DVR-104 rows differ only in the last product character, and only the one with a blank
  // there sets Ready, so the match has to reach past the model number.
  struct Row { QByteArray Vendor, Product; bool Force, Link, Global, Ready; } rows[] = {
      {"PIONEER ", "DVD-RW  DVR-104 ", false, false, false, true},
      {"PIONEER ", "DVD-RW  DVR-104X", false, false, false, false},
      {"YAMAHA  ", "CRX175E         ", false, true, false, false},
      {"SONY    ", "CD-RW  CRX800E  ", false, true, false, false},
      {"RICOH   ", "CD-W512EB       ", true, false, false, false},
      {"MATSHITA", "UJDA720         ", false, false, true, false},
      {"TDK     ", "CDRW121032      ", false, false, true, false},
      {"KELVARO ", "SIMULATED CD-RW ", false, false, false, false},
  };
  for (const Row& row : rows) {
    // GlobalReadyPollQuirk is process-wide. Restart sets it back to false, so a true from the
    // MATSHITA or TDK row cannot leak into the next one.
    Restart();
    DriveConfig c;
    c.Vendor = row.Vendor;
    c.Product = row.Product;
    // With the drive itself reporting no underrun protection, the capability checked at the end
    // can come only from ForceUnderrunQuirk.
    c.UnderrunProtection = false;
    AddDrive(Medium::BlankCdR, c);
    TSCSIDevice device;
    ASSERT_TRUE(BringUp(device)) << row.Product.constData();
    EXPECT_EQ(device.ForceUnderrunQuirk, row.Force) << row.Product.constData();
    EXPECT_EQ(device.LinkSizeQuirk, row.Link) << row.Product.constData();
    EXPECT_EQ(GlobalReadyPollQuirk.load(), row.Global) << row.Product.constData();
    EXPECT_EQ(device.ReadyPollQuirk, row.Ready) << row.Product.constData();
    // The capability set was read before the quirks of this selection: select once more.
    device.SetDeviceID(device.DeviceID);
    EXPECT_EQ(device.Capabilities.Contains(dcUnderrunProtection), row.Force) << row.Product.constData();
  }
}

TEST_F(DriveClassTest, ControlCharactersOfTheIdentificationBecomeBlanks) {
  DriveConfig c;
  // The length is passed because the array would otherwise end at the zero byte, as KEL.
  c.Vendor = QByteArray("KEL\0ARO ", 8);
  AddDrive(Medium::BlankCdR, c);
  TSCSIDevice device;
  ASSERT_TRUE(BringUp(device));
  EXPECT_EQ(device.DeviceDescription.left(8), QStringLiteral("KEL ARO "));
}

TEST_F(DriveClassTest, NoLayerLeavesTheListAsItWas) {
  TSCSIDevice device;
  device.Devices << QStringLiteral("kept");
  // A false result means that Devices was not rebuilt, so entries from before the call still stand
  // in it.
  EXPECT_FALSE(device.InitializeASPI(true, QString()));
  EXPECT_EQ(device.Devices, QStringList{QStringLiteral("kept")});
}

}  // namespace
