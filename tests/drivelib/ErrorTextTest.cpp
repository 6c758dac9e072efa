// Error texts of a finished request, and the tables they come from.
#include <gtest/gtest.h>

#include <cstring>

#include "drivelib/DrvConst.h"
#include "drivelib/DrvLib.h"
#include "tests/drivelib/DrvTestSupport.h"

namespace {

// One finished request and the text expected for it. Status, Host and Target go into the request's
// three status fields; Sense lists only the bytes that are not left at zero.
struct Case {
  const char* Name;
  std::uint8_t Status, Host, Target;
  std::vector<std::pair<int, std::uint8_t>> Sense;  // byte, value
  const char* Text;
  bool Busy;
};

TEST(ErrorText, FromStatusHostTargetAndSense) {
  // The additional code in byte 12 counts only if byte 7, the additional length, covers it: the
  // first row has 0Ah there and gets the text in brackets, the second has the same 3Ah but length
  // 0 and gets the key's text alone. A pair without a text is shown in decimal, so 82h,00h reads
  // (130,0). With key 0, the filemark and end-of-medium bits of byte 2 choose the text.
  const Case cases[] = {
      {"no disc", 4, 0, 2, {{0, 0x70}, {2, 0x02}, {7, 0x0A}, {12, 0x3A}, {13, 0x00}}, "NOT READY (MEDIUM NOT PRESENT)", false},
      {"no additional length", 4, 0, 2, {{0, 0x70}, {2, 0x02}, {12, 0x3A}}, "NOT READY", false},
      {"deferred error", 4, 0, 2, {{0, 0x71}, {2, 0x03}, {7, 0x0A}, {12, 0x0C}, {13, 0x09}},
       "MEDIUM ERROR (WRITE ERROR - LOSS OF STREAMING)", false},
      {"key 9 stays", 4, 0, 2, {{0, 0x70}, {2, 0x09}, {7, 0x0A}, {12, 0x24}}, "CHECK CONDITION (INVALID FIELD IN CDB)", false},
      {"pair not in table", 4, 0, 2, {{0, 0x70}, {2, 0x05}, {7, 0x0A}, {12, 0x82}}, "ILLEGAL REQUEST (130,0)", false},
      {"filemark", 4, 0, 2, {{0, 0x70}, {2, 0x80}}, "FILEMARK", false},
      {"end of medium", 4, 0, 2, {{0, 0x70}, {2, 0x40}}, "END OF MEDIA", false},
      {"no sense", 4, 0, 2, {{0, 0x70}}, "NO ADDITIONAL SENSE INFORMATION", false},
      {"unknown sense format", 4, 0, 2, {{0, 0x72}}, "UNKNOWN", false},
      // A failure without sense bytes must not read as success.
      {"check condition without sense", 4, 0, 2, {}, "CHECK CONDITION", false},
      {"busy", 4, 0, 8, {}, "TARGET BUSY", true},
      {"reservation", 4, 0, 0x18, {}, "TARGET RESERVATION CONFLICT", false},
      {"queue full", 4, 0, 0x28, {}, "TARGET QUEUE FULL", false},
      {"other target status", 4, 0, 0x40, {}, "UNKNOWN", false},
      {"command time-out", 4, 9, 0, {}, "COMMAND TIMEOUT", false},
      {"selection time-out", 4, 0x11, 0, {}, "SELECTION TIMEOUT", false},
      {"bus free", 4, 0x13, 0, {}, "UNEXPECTED BUS FREE", false},
      {"other host status", 4, 0x20, 0, {}, "UNKNOWN", false},
      {"aborted", 2, 0, 0, {}, "OPERATION ABORTED BY USER", false},
      {"no device", 0x82, 0, 0, {}, "NO DEVICE", false},
      {"invalid host adapter", 0x81, 0, 0, {}, "INVALID HOST ADAPTER", false},
      {"no adapters", 0xE8, 0, 0, {}, "UNKNOWN", false},
  };
  // One device decodes all rows in turn, so each call has to replace what the last one left:
  // TargetBusy must fall back to false in the row after the busy one.
  TSCSIDevice device;
  for (const Case& c : cases) {
    // Zeroed for each row, since the difference between no sense information and no sense bytes is
    // only whether byte 0 is set.
    TSRB_ExecSCSICmd srb{};
    srb.Hdr.Status = c.Status;
    srb.HaStat = c.Host;
    srb.TargStat = c.Target;
    for (auto [at, value] : c.Sense) srb.SenseArea[at] = value;
    QString text;
    device.DecodeSense(srb, text);
    EXPECT_EQ(device.ErrorText, QString::fromLatin1(c.Text)) << c.Name;
    EXPECT_EQ(text, device.ErrorText) << c.Name;
    EXPECT_EQ(device.TargetBusy, c.Busy) << c.Name;
    EXPECT_EQ(device.LastSense[12], srb.SenseArea[12]) << c.Name;
  }
  // Status 1 gives an empty text whatever the other two say, although 11h and 8 have texts of
  // their own in the rows above.
  EXPECT_EQ(device.GetAspiError(1, 0x11, 8), QString());
}

TEST(ErrorText, Tables) {
  EXPECT_EQ(AdditionalSenseTextCount(), 256);
  EXPECT_EQ(_ERR_AS_04_08, QStringLiteral("LOGICAL UNIT NOT READY, LONG WRITE IN PROGRESS"));
  EXPECT_EQ(*AdditionalSenseText(0x5D, 0xFF), QStringLiteral("FAILURE PREDICTION THRESHOLD EXCEEDED (FALSE)"));
  EXPECT_EQ(*AdditionalSenseText(0x72, 0x03), QStringLiteral("SESSION FIXATION ERROR - INCOMPLETE TRACK IN SESSION"));
  // A pair that is not in the table gives a null pointer, so callers must test before reading the
  // text.
  EXPECT_EQ(AdditionalSenseText(0x82, 0x00), nullptr);
  EXPECT_EQ(CommandName(0x5C), QStringLiteral("READ BUFFER CAPACITY  "));
  EXPECT_EQ(CommandName(0x4A), QStringLiteral("GET EVENT/STATUS NOTIF"));
  EXPECT_EQ(CommandName(0xE7), QStringLiteral("E7"));
  int named = 0;
  // Names are padded or cut to 22 characters to keep the trace in columns, and an unnamed code
  // gives just its two hex digits. Counting results of length 22 therefore counts the named
  // commands; naming another one changes the 51.
  for (int i = 0; i < 256; ++i) named += CommandName(std::uint8_t(i)).size() == 22;
  EXPECT_EQ(named, 51);
}

class ExecTest : public SimTest {};

TEST_F(ExecTest, FailuresOfTheTransportGiveTexts) {
  auto& drive = AddDrive(mmcsim::Medium::None);
  TSCSIDevice device;
  // Nothing selected: nothing is sent, and the command fails with a reason.
  TSRB_ExecSCSICmd srb{};
  // The missing selection is found before the request is looked at, so even an all-zero one gets
  // this answer.
  EXPECT_EQ(device.ExecScsiCommand(srb, 5000), 0xE2);
  EXPECT_EQ(device.ErrorText, QStringLiteral("NO DEVICE"));
  ASSERT_TRUE(BringUp(device));

  EXPECT_FALSE(device.TestUnitReady(5000));
  EXPECT_EQ(device.ErrorText, QStringLiteral("NOT READY (MEDIUM NOT PRESENT - TRAY CLOSED)"));
  EXPECT_EQ(device.LastSense[12], 0x3A);

  // 00h is the operation code of TEST UNIT READY, so just this command runs into the time-out.
  drive.Fault.TimeOutOps = {0x00};
  // The clock's total already includes earlier waits, so only the difference belongs to this
  // command.
  const std::int64_t before = Scope->Clock->Slept();
  EXPECT_FALSE(device.TestUnitReady(5000));
  EXPECT_EQ(device.ErrorText, QStringLiteral("COMMAND TIMEOUT"));
  EXPECT_EQ(Scope->Clock->Slept() - before, 10000) << "the kernel waits the command's own time, 10 s at least";
  drive.Fault.TimeOutOps.clear();

  drive.Fault.Lost = true;
  EXPECT_FALSE(device.TestUnitReady(5000));
  EXPECT_EQ(device.ErrorText, QStringLiteral("SELECTION TIMEOUT"));
  // The sense bytes of the earlier not-ready answer must not linger under a failure that brings
  // none.
  EXPECT_EQ(device.LastSense[0], 0);
}

TEST_F(ExecTest, TraceLineOfACommand) {
  AddDrive();
  TSCSIDevice device;
  ASSERT_TRUE(BringUp(device));
  QStringList lines;
  device.OnDebugMessage = [&](TSCSIDevice*, const QString& line, std::uint8_t type) {
    // Only lines of type 0 are collected, so that the count of two below stands for the two
    // commands sent.
    if (type == 0) lines << line;
  };
  // Switched on only after BringUp, which keeps the commands of the scan and the selection out of
  // the lines.
  GenerateLogs = true;
  std::uint32_t size = 0, free = 0;
  ASSERT_TRUE(device.ReadBufferCapacity(size, free));
  device.Rewind();
  GenerateLogs = false;
  ASSERT_EQ(lines.size(), 2);
  const QString& line = lines[0];
  EXPECT_TRUE(line.startsWith(QStringLiteral("<<< "))) << line.toStdString();
  EXPECT_TRUE(line.contains(QStringLiteral("READ BUFFER CAPACITY   (5C) {48|0A} - 0:0:0 <01> [00020] ")));
  // The answer is 000Ah, the ten bytes that follow the length, two bytes in between, then the
  // buffer's size and its free part: 00100000h is 1,048,576 in both.
  EXPECT_TRUE(line.contains(QStringLiteral("|00 0A 00 00 00 10 00 00 00 10 00 00 "))) << "a 1 MiB buffer, all free";
  // One of the two bars is inside {48|0A}; the other opens the data bytes.
  EXPECT_EQ(line.count(QLatin1Char('|')), 2);
  EXPECT_TRUE(line.endsWith(QStringLiteral("= 00 00 00 00 ASC:00,ASQ:00 ")));
  EXPECT_TRUE(lines[1].contains(QStringLiteral("REWIND UNIT            (01)")));
  EXPECT_TRUE(lines[1].endsWith(QStringLiteral("ASC:20,ASQ:00 ILLEGAL REQUEST (INVALID COMMAND OPERATION CODE)")));
}

}  // namespace
