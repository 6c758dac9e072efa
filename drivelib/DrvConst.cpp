/*
 * Turns the numeric codes of SCSI drives into readable text and fills the %s places of message
 * texts. Two lookup tables, one for additional sense codes and one for command codes, are built on
 * first use as function-local statics and only read afterwards, so concurrent callers need no lock
 * of their own. The public functions at the end are thin lookups into these tables, while the
 * FormatText pair works on its arguments alone.
 */
#include "drivelib/DrvConst.h"

#include <array>
#include <map>

namespace {

// Key holds the sense code in the high byte and its qualifier in the low byte.
struct SenseEntry {
  std::uint16_t Key;
  const QString* Text;
};

// Pastes bare hex digits into both the key and the variable name: 3A and 01 would give key 0x3A01
// and the address of _ERR_AS_3A_01. The text argument is not used here.
#define DRV_AS_ENTRY(asc, ascq, text) SenseEntry{std::uint16_t(0x##asc << 8 | 0x##ascq), &_ERR_AS_##asc##_##ascq},
// The map keeps addresses and not copies, so building it does not read the strings.
const std::map<std::uint16_t, const QString*>& SenseTable() {
  static const std::map<std::uint16_t, const QString*> table = [] {
    std::map<std::uint16_t, const QString*> t;
    // If a pair were listed twice, the later entry would win.
    for (const SenseEntry& e : {DRV_ADDITIONAL_SENSE_TEXTS(DRV_AS_ENTRY)}) t[e.Key] = e.Text;
    return t;
  }();
  return table;
}
#undef DRV_AS_ENTRY

const std::array<QString, 256>& CommandNames() {
  static const std::array<QString, 256> names = [] {
    std::array<QString, 256> n;
    // Every code first gets its two-digit hex form, such as "0A" for 10, so that a code without a
    // name below still yields text.
    for (int i = 0; i < 256; ++i) n[i] = QStringLiteral("%1").arg(i, 2, 16, QLatin1Char('0')).toUpper();
    const std::pair<int, const char*> named[] = {
        {0x00, "TEST UNIT READY       "}, {0x01, "REWIND UNIT           "}, {0x03, "REQUEST SENSE         "},
        {0x04, "FORMAT UNIT           "}, {0x12, "INQUIRY               "}, {0x1B, "START STOP UNIT       "},
        {0x1E, "PREVENT/ALLOW REMOVAL "}, {0x23, "READ FORMAT CAPACITIES"}, {0x25, "READ CAPACITY         "},
        {0x28, "READ (10)             "}, {0x2A, "WRITE (10)            "}, {0x2B, "SEEK (10)             "},
        {0x2E, "WRITE AND VERIFY (10) "}, {0x2F, "VERIFY (10)           "}, {0x35, "SYNCHRONIZE CACHE     "},
        {0x42, "READ SUB-CHANNEL      "}, {0x43, "READ TOC/PMA/ATIP     "}, {0x45, "PLAY AUDIO (10)       "},
        {0x46, "GET CONFIGURATION     "}, {0x47, "PLAY AUDIO MSF        "}, {0x4A, "GET EVENT/STATUS NOTIF"},
        {0x4B, "PAUSE/RESUME          "}, {0x4E, "STOP PLAY/SCAN        "}, {0x51, "READ DISC INFORMATION "},
        {0x52, "READ TRACK INFORMATION"}, {0x53, "RESERVE TRACK         "}, {0x54, "SEND OPC INFORMATION  "},
        {0x55, "MODE SELECT (10)      "}, {0x58, "REPAIR TRACK          "}, {0x5A, "MODE SENSE (10)       "},
        {0x5B, "CLOSE TRACK/SESSION   "}, {0x5C, "READ BUFFER CAPACITY  "}, {0x5D, "SEND CUE SHEET        "},
        {0xA1, "BLANK                 "}, {0xA2, "SEND EVENT            "}, {0xA3, "SEND KEY              "},
        {0xA4, "REPORT KEY            "}, {0xA5, "PLAY AUDIO (12)       "}, {0xA6, "LOAD/UNLOAD CD/DVD    "},
        {0xA7, "SET READ AHEAD        "}, {0xA8, "READ (12)             "}, {0xAA, "WRITE (12)            "},
        {0xAC, "GET PERFORMANCE       "}, {0xAD, "READ DVD STRUCTURE    "}, {0xB6, "SET STREAMING         "},
        {0xB9, "READ CD MSF           "}, {0xBA, "SCAN                  "}, {0xBB, "SET CD SPEED          "},
        {0xBD, "MECHANISM STATUS      "}, {0xBE, "READ CD               "}, {0xBF, "SEND DVD STRUCTURE    "},
    };
    // Names replace the hex form; they are padded or cut to 22 characters, whereas the hex
    // fallback stays at two.
    for (const auto& [code, name] : named) n[code] = QString::fromLatin1(name);
    return n;
  }();
  return names;
}

}  // namespace

// Replaces the first %s only; a text without one comes back unchanged.
QString FormatText(const QString& text, const QString& a) {
  QString out = text;
  const int at = out.indexOf(QStringLiteral("%s"));
  if (at >= 0) out.replace(at, 2, a);
  return out;
}

QString FormatText(const QString& text, const QString& a, const QString& b) {
  QString out = text;
  const int first = out.indexOf(QStringLiteral("%s"));
  if (first < 0) return out;
  out.replace(first, 2, a);
  // The search resumes after the inserted text, so a %s inside a is left alone: "%s on %s" with
  // "50%s" and "D:" gives "50%s on D:".
  const int second = out.indexOf(QStringLiteral("%s"), first + a.size());
  if (second >= 0) out.replace(second, 2, b);
  return out;
}

// Returns nullptr for a pair that is not in the table, so callers must check before using the
// text.
const QString* AdditionalSenseText(std::uint8_t asc, std::uint8_t ascq) {
  const auto& table = SenseTable();
  auto it = table.find(std::uint16_t(asc << 8 | ascq));
  return it == table.end() ? nullptr : it->second;
}

int AdditionalSenseTextCount() { return static_cast<int>(SenseTable().size()); }

// An 8-bit code cannot run past the 256 entries, and the reference stays valid because the table
// is static.
const QString& CommandName(std::uint8_t code) { return CommandNames()[code]; }
