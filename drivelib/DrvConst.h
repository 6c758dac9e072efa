/*
 * Supplies the wording for whatever can go wrong, or be announced, while the library talks to a
 * drive, as shared QString constants. Additional-sense texts start as rows of one table macro,
 * which is expanded here into named constants and stays defined, so the same rows can be expanded
 * again in another form. The other constants are written out singly; some are finished sentences,
 * others carry "%s" slots that have to go through FormatText before they are shown. Raw bytes from
 * a drive or a command reach their texts through the two lookups at the end: a sense pair gives a
 * pointer that has to be checked for null, an operation code gives a reference.
 */
#pragma once
// The drive library's texts: status, sense and process messages (an empty text means success),
// the additional-sense descriptions and the command names of trace lines.

#include <QString>
#include <cstdint>

// X(ASC, ASCQ, text) for every additional-sense pair the library names.
#define DRV_ADDITIONAL_SENSE_TEXTS(X)                                                          \
  X(00, 00, "NO ADDITIONAL SENSE INFORMATION")                                                 \
  X(00, 06, "I/O PROCESS TERMINATED")                                                          \
  X(00, 11, "AUDIO PLAY OPERATION IN PROGRESS")                                                \
  X(00, 12, "AUDIO PLAY OPERATION PAUSED")                                                     \
  X(00, 13, "AUDIO PLAY OPERATION SUCCESSFULLY COMPLETED")                                     \
  X(00, 14, "AUDIO PLAY OPERATION STOPPED DUE TO ERROR")                                       \
  X(00, 15, "NO CURRENT AUDIO STATUS TO RETURN")                                               \
  X(00, 16, "OPERATION IN PROGRESS")                                                           \
  X(00, 17, "CLEANING REQUESTED")                                                              \
  X(02, 00, "NO SEEK COMPLETE")                                                                \
  X(04, 00, "LOGICAL UNIT NOT READY, CAUSE NOT REPORTABLE")                                    \
  X(04, 01, "LOGICAL UNIT IS IN PROCESS OF BECOMING READY")                                    \
  X(04, 02, "LOGICAL UNIT NOT READY, INITIALIZING CMD. REQUIRED")                              \
  X(04, 03, "LOGICAL UNIT NOT READY, MANUAL INTERVENTION REQUIRED")                            \
  X(04, 04, "LOGICAL UNIT NOT READY, FORMAT IN PROGRESS")                                      \
  X(04, 07, "LOGICAL UNIT NOT READY, OPERATION IN PROGRESS")                                   \
  X(04, 08, "LOGICAL UNIT NOT READY, LONG WRITE IN PROGRESS")                                  \
  X(04, 09, "LOGICAL UNIT NOT READY, SELF-TEST IN PROGRESS")                                   \
  X(05, 00, "LOGICAL UNIT DOES NOT RESPOND TO SELECTION")                                      \
  X(06, 00, "NO REFERENCE POSITION FOUND")                                                     \
  X(07, 00, "MULTIPLE PERIPHERAL DEVICES SELECTED")                                            \
  X(08, 00, "LOGICAL UNIT COMMUNICATION FAILURE")                                              \
  X(08, 01, "LOGICAL UNIT COMMUNICATION TIME-OUT")                                             \
  X(08, 02, "LOGICAL UNIT COMMUNICATION PARITY ERROR")                                         \
  X(08, 03, "LOGICAL UNIT COMMUNICATION CRC ERROR (ULTRA-DMA/32)")                             \
  X(08, 04, "UNREACHABLE COPY TARGET")                                                         \
  X(09, 00, "TRACK FOLLOWING ERROR")                                                           \
  X(09, 01, "TRACKING SERVO FAILURE")                                                          \
  X(09, 02, "FOCUS SERVO FAILURE")                                                             \
  X(09, 03, "SPINDLE SERVO FAILURE")                                                           \
  X(09, 04, "HEAD SELECT FAULT")                                                               \
  X(0A, 00, "ERROR LOG OVERFLOW")                                                              \
  X(0B, 00, "WARNING")                                                                         \
  X(0B, 01, "WARNING - SPECIFIED TEMPERATURE EXCEEDED")                                        \
  X(0B, 02, "WARNING - ENCLOSURE DEGRADED")                                                    \
  X(0C, 00, "WRITE ERROR")                                                                     \
  X(0C, 07, "WRITE ERROR - RECOVERY NEEDED")                                                   \
  X(0C, 08, "WRITE ERROR - RECOVERY FAILED")                                                   \
  X(0C, 09, "WRITE ERROR - LOSS OF STREAMING")                                                 \
  X(0C, 0A, "WRITE ERROR - PADDING BLOCKS ADDED")                                              \
  X(0D, 00, "ERROR DETECTED BY THIRD PARTY TEMPORARY INITIATOR")                               \
  X(0D, 01, "THIRD PARTY DEVICE FAILURE")                                                      \
  X(0D, 02, "COPY TARGET DEVICE NOT REACHABLE")                                                \
  X(0D, 03, "INCORRECT COPY TARGET DEVICE TYPE")                                               \
  X(0D, 04, "COPY TARGET DEVICE DATA UNDERRUN")                                                \
  X(0D, 05, "COPY TARGET DEVICE DATA OVERRUN")                                                 \
  X(11, 00, "UNRECOVERED READ ERROR")                                                          \
  X(11, 01, "READ RETRIES EXHAUSTED")                                                          \
  X(11, 02, "ERROR TOO LONG TO CORRECT")                                                       \
  X(11, 05, "L-EC UNCORRECTABLE ERROR")                                                        \
  X(11, 06, "CIRC UNRECOVERED ERROR")                                                          \
  X(11, 0D, "DE-COMPRESSION CRC ERROR")                                                        \
  X(11, 0E, "CANNOT DECOMPRESS USING DECLARED ALGORITHM")                                      \
  X(11, 0F, "ERROR READING UPC/EAN NUMBER")                                                    \
  X(11, 10, "ERROR READING ISRC NUMBER")                                                       \
  X(11, 11, "READ ERROR - LOSS OF STREAMING")                                                  \
  X(14, 00, "RECORDED ENTITY NOT FOUND")                                                       \
  X(14, 01, "RECORD NOT FOUND")                                                                \
  X(15, 00, "RANDOM POSITIONING ERROR")                                                        \
  X(15, 01, "MECHANICAL POSITIONING ERROR")                                                    \
  X(15, 02, "POSITIONING ERROR DETECTED BY READ OF MEDIUM")                                    \
  X(17, 00, "RECOVERED DATA WITH NO ERROR CORRECTION APPLIED")                                 \
  X(17, 01, "RECOVERED DATA WITH RETRIES")                                                     \
  X(17, 02, "RECOVERED DATA WITH POSITIVE HEAD OFFSET")                                        \
  X(17, 03, "RECOVERED DATA WITH NEGATIVE HEAD OFFSET")                                        \
  X(17, 04, "RECOVERED DATA WITH RETRIES AND/OR CIRC APPLIED")                                 \
  X(17, 05, "RECOVERED DATA USING PREVIOUS SECTOR ID")                                         \
  X(17, 07, "RECOVERED DATA WITHOUT ECC - RECOMMEND REASSIGNMENT")                             \
  X(17, 08, "RECOVERED DATA WITHOUT ECC - RECOMMEND REWRITE")                                  \
  X(17, 09, "RECOVERED DATA WITHOUT ECC - DATA REWRITTEN")                                     \
  X(18, 00, "RECOVERED DATA WITH ERROR CORRECTION APPLIED")                                    \
  X(18, 01, "RECOVERED DATA WITH ERROR CORR. & RETRIES APPLIED")                               \
  X(18, 02, "RECOVERED DATA - DATA AUTO-REALLOCATED")                                          \
  X(18, 03, "RECOVERED DATA WITH CIRC")                                                        \
  X(18, 04, "RECOVERED DATA WITH L-EC")                                                        \
  X(18, 05, "RECOVERED DATA - RECOMMEND REASSIGNMENT")                                         \
  X(18, 06, "RECOVERED DATA - RECOMMEND REWRITE")                                              \
  X(18, 08, "RECOVERED DATA WITH LINKING")                                                     \
  X(1A, 00, "PARAMETER LIST LENGTH ERROR")                                                     \
  X(1B, 00, "SYNCHRONOUS DATA TRANSFER ERROR")                                                 \
  X(1D, 00, "MISCOMPARE DURING VERIFY OPERATION")                                              \
  X(20, 00, "INVALID COMMAND OPERATION CODE")                                                  \
  X(21, 00, "LOGICAL BLOCK ADDRESS OUT OF RANGE")                                              \
  X(21, 01, "INVALID ELEMENT ADDRESS")                                                         \
  X(21, 02, "INVALID ADDRESS FOR WRITE")                                                       \
  X(24, 00, "INVALID FIELD IN CDB")                                                            \
  X(24, 01, "CDB DECRYPTION ERROR")                                                            \
  X(25, 00, "LOGICAL UNIT NOT SUPPORTED")                                                      \
  X(26, 00, "INVALID FIELD IN PARAMETER LIST")                                                 \
  X(26, 01, "PARAMETER NOT SUPPORTED")                                                         \
  X(26, 02, "PARAMETER VALUE INVALID")                                                         \
  X(26, 03, "THRESHOLD PARAMETERS NOT SUPPORTED")                                              \
  X(26, 04, "INVALID RELEASE OF PERSISTENT RESERVATION")                                       \
  X(26, 05, "DATA DECRYPTION ERROR")                                                           \
  X(26, 06, "TOO MANY TARGET DESCRIPTORS")                                                     \
  X(26, 07, "UNSUPPORTED TARGET DESCRIPTOR TYPE CODE")                                         \
  X(26, 08, "TOO MANY SEGMENT DESCRIPTORS")                                                    \
  X(26, 09, "UNSUPPORTED SEGMENT DESCRIPTOR TYPE CODE")                                        \
  X(26, 0A, "UNEXPECTED INEXACT SEGMENT")                                                      \
  X(26, 0B, "INLINE DATA LENGTH EXCEEDED")                                                     \
  X(26, 0C, "INVALID OPERATION FOR COPY SOURCE OR DESTINATION")                                \
  X(26, 0D, "COPY SEGMENT GRANULARITY VIOLATION")                                              \
  X(27, 00, "WRITE PROTECTED")                                                                 \
  X(27, 01, "HARDWARE WRITE PROTECTED")                                                        \
  X(27, 02, "LOGICAL UNIT SOFTWARE WRITE PROTECTED")                                           \
  X(27, 03, "ASSOCIATED WRITE PROTECT")                                                        \
  X(27, 04, "PERSISTENT WRITE PROTECT")                                                        \
  X(27, 05, "PERMANENT WRITE PROTECT")                                                         \
  X(27, 06, "CONDITIONAL WRITE PROTECT")                                                       \
  X(28, 00, "NOT READY TO READY CHANGE, MEDIUM MAY HAVE CHANGED")                              \
  X(28, 01, "IMPORT OR EXPORT ELEMENT ACCESSED")                                               \
  X(29, 00, "POWER ON, RESET, OR BUS DEVICE RESET OCCURRED")                                   \
  X(29, 01, "POWER ON OCCURRED")                                                               \
  X(29, 02, "SCSI BUS RESET OCCURRED")                                                         \
  X(29, 03, "BUS DEVICE RESET FUNCTION OCCURRED")                                              \
  X(29, 04, "DEVICE INTERNAL RESET")                                                           \
  X(29, 05, "TRANSCEIVER MODE CHANGED TO SINGLE-ENDED")                                        \
  X(29, 06, "TRANSCEIVER MODE CHANGED TO LVD")                                                 \
  X(2A, 00, "PARAMETERS CHANGED")                                                              \
  X(2A, 01, "MODE PARAMETERS CHANGED")                                                         \
  X(2A, 02, "LOG PARAMETERS CHANGED")                                                          \
  X(2A, 03, "RESERVATIONS PREEMPTED")                                                          \
  X(2A, 04, "RESERVATIONS RELEASED")                                                           \
  X(2A, 05, "REGISTRATIONS PREEMPTED")                                                         \
  X(2B, 00, "COPY CANNOT EXECUTE SINCE HOST CANNOT DISCONNECT")                                \
  X(2C, 00, "COMMAND SEQUENCE ERROR")                                                          \
  X(2C, 03, "CURRENT PROGRAM AREA IS NOT EMPTY")                                               \
  X(2C, 04, "CURRENT PROGRAM AREA IS EMPTY")                                                   \
  X(2C, 06, "PERSISTENT PREVENT CONFLICT")                                                     \
  X(2E, 00, "INSUFFICIENT TIME FOR OPERATION")                                                 \
  X(2F, 00, "COMMANDS CLEARED BY ANOTHER INITIATOR")                                           \
  X(30, 00, "INCOMPATIBLE MEDIUM INSTALLED")                                                   \
  X(30, 01, "CANNOT READ MEDIUM - UNKNOWN FORMAT")                                             \
  X(30, 02, "CANNOT READ MEDIUM - INCOMPATIBLE FORMAT")                                        \
  X(30, 03, "CLEANING CARTRIDGE INSTALLED")                                                    \
  X(30, 04, "CANNOT WRITE MEDIUM - UNKNOWN FORMAT")                                            \
  X(30, 05, "CANNOT WRITE MEDIUM - INCOMPATIBLE FORMAT")                                       \
  X(30, 06, "CANNOT FORMAT MEDIUM - INCOMPATIBLE MEDIUM")                                      \
  X(30, 07, "CLEANING FAILURE")                                                                \
  X(30, 08, "CANNOT WRITE - APPLICATION CODE MISMATCH")                                        \
  X(30, 09, "CURRENT SESSION NOT FIXATED FOR APPEND")                                          \
  X(30, 10, "MEDIUM NOT FORMATTED")                                                            \
  X(31, 00, "MEDIUM FORMAT CORRUPTED")                                                         \
  X(31, 01, "FORMAT COMMAND FAILED")                                                           \
  X(31, 02, "ZONED FORMATTING FAILED DUE TO SPARE LINKING")                                    \
  X(34, 00, "ENCLOSURE FAILURE")                                                               \
  X(35, 00, "ENCLOSURE SERVICES FAILURE")                                                      \
  X(35, 01, "UNSUPPORTED ENCLOSURE FUNCTION")                                                  \
  X(35, 02, "ENCLOSURE SERVICES UNAVAILABLE")                                                  \
  X(35, 03, "ENCLOSURE SERVICES TRANSFER FAILURE")                                             \
  X(35, 04, "ENCLOSURE SERVICES TRANSFER REFUSED")                                             \
  X(37, 00, "ROUNDED PARAMETER")                                                               \
  X(39, 00, "SAVING PARAMETERS NOT SUPPORTED")                                                 \
  X(3A, 00, "MEDIUM NOT PRESENT")                                                              \
  X(3A, 01, "MEDIUM NOT PRESENT - TRAY CLOSED")                                                \
  X(3A, 02, "MEDIUM NOT PRESENT - TRAY OPEN")                                                  \
  X(3A, 03, "MEDIUM NOT PRESENT - LOADABLE")                                                   \
  X(3A, 04, "MEDIUM NOT PRESENT - MEDIUM AUXILIARY MEMORY ACCESSIBLE")                         \
  X(3B, 0D, "MEDIUM DESTINATION ELEMENT FULL")                                                 \
  X(3B, 0E, "MEDIUM SOURCE ELEMENT EMPTY")                                                     \
  X(3B, 0F, "END OF MEDIUM REACHED")                                                           \
  X(3B, 11, "MEDIUM MAGAZINE NOT ACCESSIBLE")                                                  \
  X(3B, 12, "MEDIUM MAGAZINE REMOVED")                                                         \
  X(3B, 13, "MEDIUM MAGAZINE INSERTED")                                                        \
  X(3B, 14, "MEDIUM MAGAZINE LOCKED")                                                          \
  X(3B, 15, "MEDIUM MAGAZINE UNLOCKED")                                                        \
  X(3B, 16, "MECHANICAL POSITIONING OR CHANGER ERROR")                                         \
  X(3D, 00, "INVALID BITS IN IDENTIFY MESSAGE")                                                \
  X(3E, 00, "LOGICAL UNIT HAS NOT SELF-CONFIGURED YET")                                        \
  X(3E, 01, "LOGICAL UNIT FAILURE")                                                            \
  X(3E, 02, "TIMEOUT ON LOGICAL UNIT")                                                         \
  X(3E, 03, "LOGICAL UNIT FAILED SELF-TEST")                                                   \
  X(3E, 04, "LOGICAL UNIT UNABLE TO UPDATE SELF-TEST LOG")                                     \
  X(3F, 00, "TARGET OPERATING CONDITIONS HAVE CHANGED")                                        \
  X(3F, 01, "MICROCODE HAS BEEN CHANGED")                                                      \
  X(3F, 02, "CHANGED OPERATING DEFINITION")                                                    \
  X(3F, 03, "INQUIRY DATA HAS CHANGED")                                                        \
  X(3F, 04, "COMPONENT DEVICE ATTACHED")                                                       \
  X(3F, 05, "DEVICE IDENTIFIER CHANGED")                                                       \
  X(3F, 06, "REDUNDANCY GROUP CREATED OR MODIFIED")                                            \
  X(3F, 07, "REDUNDANCY GROUP DELETED")                                                        \
  X(3F, 08, "SPARE CREATED OR MODIFIED")                                                       \
  X(3F, 09, "SPARE DELETED")                                                                   \
  X(3F, 0A, "VOLUME SET CREATED OR MODIFIED")                                                  \
  X(3F, 0B, "VOLUME SET DELETED")                                                              \
  X(3F, 0C, "VOLUME SET DEASSIGNED")                                                           \
  X(3F, 0D, "VOLUME SET REASSIGNED")                                                           \
  X(3F, 0E, "REPORTED LUNS DATA HAS CHANGED")                                                  \
  X(3F, 0F, "ECHO BUFFER OVERWRITTEN")                                                         \
  X(3F, 10, "MEDIUM LOADABLE")                                                                 \
  X(3F, 11, "MEDIUM AUXILIARY MEMORY ACCESSIBLE")                                              \
  X(43, 00, "MESSAGE ERROR")                                                                   \
  X(44, 00, "INTERNAL TARGET FAILURE")                                                         \
  X(45, 00, "SELECT OR RESELECT FAILURE")                                                      \
  X(46, 00, "UNSUCCESSFUL SOFT RESET")                                                         \
  X(47, 00, "SCSI PARITY ERROR")                                                               \
  X(47, 01, "DATA PHASE CRC ERROR DETECTED")                                                   \
  X(47, 02, "SCSI PARITY ERROR DETECTED DURING ST DATA PHASE")                                 \
  X(47, 03, "INFORMATION UNIT CRC ERROR DETECTED")                                             \
  X(47, 04, "ASYNCHRONOUS INFORMATION PROTECTION ERROR DETECTED")                              \
  X(48, 00, "INITIATOR DETECTED ERROR MESSAGE RECEIVED")                                       \
  X(49, 00, "INVALID MESSAGE ERROR")                                                           \
  X(4A, 00, "COMMAND PHASE ERROR")                                                             \
  X(4B, 00, "DATA PHASE ERROR")                                                                \
  X(4C, 00, "LOGICAL UNIT FAILED SELF-CONFIGURATION")                                          \
  X(4E, 00, "OVERLAPPED COMMANDS ATTEMPTED")                                                   \
  X(51, 00, "ERASE FAILURE")                                                                   \
  X(51, 01, "ERASE FAILURE - INCOMPLETE ERASE OPERATION DETECTED")                             \
  X(53, 00, "MEDIA LOAD OR EJECT FAILED")                                                      \
  X(53, 02, "MEDIUM REMOVAL PREVENTED")                                                        \
  X(55, 02, "INSUFFICIENT RESERVATION RESOURCES")                                              \
  X(55, 03, "INSUFFICIENT RESOURCES")                                                          \
  X(55, 04, "INSUFFICIENT REGISTRATION RESOURCES")                                             \
  X(57, 00, "UNABLE TO RECOVER TABLE-OF-CONTENTS")                                             \
  X(5A, 00, "OPERATOR REQUEST OR STATE CHANGE INPUT")                                          \
  X(5A, 01, "OPERATOR MEDIUM REMOVAL REQUEST")                                                 \
  X(5A, 02, "OPERATOR SELECTED WRITE PROTECT")                                                 \
  X(5A, 03, "OPERATOR SELECTED WRITE PERMIT")                                                  \
  X(5B, 00, "LOG EXCEPTION")                                                                   \
  X(5B, 01, "THRESHOLD CONDITION MET")                                                         \
  X(5B, 02, "LOG COUNTER AT MAXIMUM")                                                          \
  X(5B, 03, "LOG LIST CODES EXHAUSTED")                                                        \
  X(5D, 00, "FAILURE PREDICTION THRESHOLD EXCEEDED")                                           \
  X(5D, 01, "MEDIA FAILURE PREDICTION THRESHOLD EXCEEDED")                                     \
  X(5D, 02, "LOGICAL UNIT FAILURE PREDICTION THRESHOLD EXCEEDED")                              \
  X(5D, 03, "SPARE AREA EXHAUSTION PREDICTION THRESHOLD EXCEEDED")                             \
  X(5D, FF, "FAILURE PREDICTION THRESHOLD EXCEEDED (FALSE)")                                   \
  X(5E, 00, "LOW POWER CONDITION ON")                                                          \
  X(5E, 01, "IDLE CONDITION ACTIVATED BY TIMER")                                               \
  X(5E, 02, "STANDBY CONDITION ACTIVATED BY TIMER")                                            \
  X(5E, 03, "IDLE CONDITION ACTIVATED BY COMMAND")                                             \
  X(5E, 04, "STANDBY CONDITION ACTIVATED BY COMMAND")                                          \
  X(63, 00, "END OF USER AREA ENCOUNTERED ON THIS TRACK")                                      \
  X(63, 01, "PACKET DOES NOT FIT IN AVAILABLE SPACE")                                          \
  X(64, 00, "ILLEGAL MODE FOR THIS TRACK")                                                     \
  X(64, 01, "INVALID PACKET SIZE")                                                             \
  X(65, 00, "VOLTAGE FAULT")                                                                   \
  X(6F, 00, "COPY PROTECTION KEY EXCHANGE FAILURE - AUTHENTICATION FAILURE")                   \
  X(6F, 01, "COPY PROTECTION KEY EXCHANGE FAILURE - KEY NOT PRESENT")                          \
  X(6F, 02, "COPY PROTECTION KEY EXCHANGE FAILURE - KEY NOT ESTABLISHED")                      \
  X(6F, 03, "READ OF SCRAMBLED SECTOR WITHOUT AUTHENTICATION")                                 \
  X(6F, 04, "MEDIA REGION CODE IS MISMATCHED TO LOGICAL UNIT REGION")                          \
  X(6F, 05, "DRIVE REGION MUST BE PERMANENT/REGION RESET COUNT ERROR")                         \
  X(72, 00, "SESSION FIXATION ERROR")                                                          \
  X(72, 01, "SESSION FIXATION ERROR WRITING LEAD-IN")                                          \
  X(72, 02, "SESSION FIXATION ERROR WRITING LEAD-OUT")                                         \
  X(72, 03, "SESSION FIXATION ERROR - INCOMPLETE TRACK IN SESSION")                            \
  X(72, 04, "EMPTY OR PARTIALLY WRITTEN RESERVED TRACK")                                       \
  X(72, 05, "NO MORE TRACK RESERVATIONS ALLOWED")                                              \
  X(73, 00, "CD CONTROL ERROR")                                                                \
  X(73, 01, "POWER CALIBRATION AREA ALMOST FULL")                                              \
  X(73, 02, "POWER CALIBRATION AREA IS FULL")                                                  \
  X(73, 03, "POWER CALIBRATION AREA ERROR")                                                    \
  X(73, 04, "PROGRAM MEMORY AREA UPDATE FAILURE")                                              \
  X(73, 05, "PROGRAM MEMORY AREA IS FULL")                                                     \
  X(73, 06, "RMA/PMA IS ALMOST FULL")

// Pasting works on the spelling of the codes, not on their value: X(04, 01, ...) declares
// _ERR_AS_04_01 and X(5D, FF, ...) declares _ERR_AS_5D_FF. The codes therefore stay two bare
// hexadecimal digits. Written as 0x04 they would change the constant's name, and used directly as
// numbers 08 and 09 would not compile, because a leading 0 means octal. An expansion that needs
// the value has to paste 0x in front. The semicolon belongs to the macro, since nothing separates
// the rows in the table.
#define DRV_DECLARE_AS_TEXT(asc, ascq, text) inline const QString _ERR_AS_##asc##_##ascq = QStringLiteral(text);
// Expands the table once, giving one constant per row, so a new row gets its constant without
// another edit here. A pair listed twice would define the same name twice and stop the build. In
// the table each row but the last ends in a backslash; a row added after 73, 06 needs that
// backslash put on the old last row first. The helper macro is undefined right afterwards, while
// the table macro remains available to including files.
DRV_ADDITIONAL_SENSE_TEXTS(DRV_DECLARE_AS_TEXT)
#undef DRV_DECLARE_AS_TEXT

inline const QString _ERR_NONE;
// From here to BUFFER TOO BIG the texts are about the request itself or the ASPI layer that
// carries it, not about an answer from the drive. Not to be confused with ILLEGAL REQUEST further
// down, which is a sense key and so means that the drive received the command and turned it down.
// The constants are inline, so including this header in many sources still gives one object per
// text, set up before the globals such a source defines below the include.
inline const QString _ERR_INVALIDREQUEST = QStringLiteral("INVALID REQUEST");
inline const QString _ERR_INVALIDHA = QStringLiteral("INVALID HOST ADAPTER");
inline const QString _ERR_NODEVICE = QStringLiteral("NO DEVICE");
// An SRB is the ASPI request block that describes one command. This text blames the block, whereas
// INVALID FIELD IN CDB in the table blames the command bytes carried inside it.
inline const QString _ERR_INVALIDSRB = QStringLiteral("INVALID SRB");
// Concerns the address of the data buffer, not its length: a buffer of an acceptable size is still
// refused when it starts at an address the adapter cannot transfer from. The length has its own
// text, BUFFER TOO BIG.
inline const QString _ERR_BUFFERALIGNMENT = QStringLiteral("BUFFER ALIGNMENT");
// One of several texts about something being busy, and they are not interchangeable: here it is
// the ASPI layer, in TARGET BUSY the drive's status, in WRITER BUSY/BUFFER FULL the recorder
// during its work, and in "%s IS IN USE BY ANOTHER PROGRAM" another process.
inline const QString _ERR_ASPIBUSY = QStringLiteral("ASPI IS BUSY");
// Concerns the length of a single transfer, so sending fewer sectors per command avoids it. With a
// limit of 65536 bytes, for example, 27 raw sectors of 2352 bytes fit (63504 bytes), while 28 do
// not (65856 bytes).
inline const QString _ERR_BUFFERTOOBIG = QStringLiteral("BUFFER TOO BIG");
// A stop requested by the user is still a non-empty text, so it travels the same way as a failure.
// Code that wants to treat it more mildly has to compare with this constant. ABORTED COMMAND below
// is different: there the drive gave up the command.
inline const QString _ERR_ABORTED = QStringLiteral("OPERATION ABORTED BY USER");
// From here to UNEXPECTED BUS FREE the texts describe trouble in the transport between host and
// drive. The two timeouts are kept apart: this one names the command, the next one the request
// block.
inline const QString _ERR_TIMEOUT = QStringLiteral("COMMAND TIMEOUT");
inline const QString _ERR_SRBTIMEOUT = QStringLiteral("SRB TIMEOUT");
inline const QString _ERR_MESSAGEREJECT = QStringLiteral("MESSAGE REJECT");
inline const QString _ERR_BUSRESET = QStringLiteral("BUS RESET");
inline const QString _ERR_PARITYERR = QStringLiteral("PARITY ERROR");
// Sense data is what explains a CHECK CONDITION. When fetching it fails there is no sense key and
// no ASC/ASCQ pair to look up, so this text takes the place of the detailed reason.
inline const QString _ERR_REQUESTSENSEFAILED = QStringLiteral("REQUEST SENSE FAILED");
// On a SCSI bus this means that no device answered at the address, which points to an absent or
// switched-off drive rather than to a bad command.
inline const QString _ERR_SELECTIONTIMEOUT = QStringLiteral("SELECTION TIMEOUT");
// More data was moved than the request had room for. The length written in the command and the
// length of the buffer have to agree, or this can occur even though the command itself is valid.
inline const QString _ERR_DATAOVERRUN = QStringLiteral("DATA OVERRUN");
inline const QString _ERR_UNEXPECTEDBUSFREE = QStringLiteral("UNEXPECTED BUS FREE");
// From here to TARGET QUEUE FULL the texts match SCSI status values returned by the drive. CHECK
// CONDITION only says that sense data is waiting; the cause lies in the sense key and the ASC/ASCQ
// pair, so this text alone says little to a user.
inline const QString _ERR_CHECKCONDITION = QStringLiteral("CHECK CONDITION");
inline const QString _ERR_TARGETBUSY = QStringLiteral("TARGET BUSY");
inline const QString _ERR_TARGETCONFLICT = QStringLiteral("TARGET RESERVATION CONFLICT");
// The drive did not accept the command because its queue had no room. Nothing was carried out, so
// the same command can be sent again once earlier ones have finished.
inline const QString _ERR_QUEFULL = QStringLiteral("TARGET QUEUE FULL");
// Not empty, so a code that has no text of its own does not pass for success when this one is used
// for it.
inline const QString _ERR_UNKNOWN = QStringLiteral("UNKNOWN");
// From here to RESERVED the texts match SCSI sense keys, the coarse class of a problem; the pair
// table refines them. This key is special because the command did complete, with the drive's own
// correction or retries (rows 17 and 18). Its text is nevertheless non-empty, so handing it on as
// a result reports a failure; a caller that accepts recovered data has to sort it out beforehand.
inline const QString _ERR_RECOVEREDERROR = QStringLiteral("RECOVERED ERROR");
// The key alone does not tell whether waiting helps. The pair does: 04, 01 is a drive still
// becoming ready, so a later attempt can succeed, whereas 3A, 00 is a missing medium, which no
// amount of waiting cures.
inline const QString _ERR_NOTREADY = QStringLiteral("NOT READY");
inline const QString _ERR_MEDIUMERROR = QStringLiteral("MEDIUM ERROR");
inline const QString _ERR_HARDWAREERROR = QStringLiteral("HARDWARE ERROR");
// The drive understood that a command arrived but rejects its content. The pair narrows it down:
// 20, 00 is the operation code, 24, 00 a field in the command block, 26, 00 a field in the
// parameter data sent with it. Repeating the same bytes gives the same answer.
inline const QString _ERR_ILLEGALREQUEST = QStringLiteral("ILLEGAL REQUEST");
// Announces an event such as a reset (row 29, 00) or a possible change of medium (row 28, 00), not
// a fault in the command it is reported on. That command was not carried out and can be sent
// again, but anything remembered about the disc may be out of date by then.
inline const QString _ERR_UNITATTENTION = QStringLiteral("UNIT ATTENTION");
// The medium or the drive refuses writing; the rows under 27 say which kind of protection is
// meant, for example 27, 01 for hardware and 27, 02 for software.
inline const QString _ERR_DATAPROTECT = QStringLiteral("DATA PROTECT");
inline const QString _ERR_ERASECHECK = QStringLiteral("ERASE CHECK");
inline const QString _ERR_COPYABORTED = QStringLiteral("COPYABORTED");
inline const QString _ERR_ABORTEDCOMMAND = QStringLiteral("ABORTED COMMAND");
inline const QString _ERR_VOLUMEOVERFLOW = QStringLiteral("VOLUME OVERFLOW");
// Belongs to comparing commands: the data was read, but differs from what it was compared with. It
// goes with row 1D, 00, and is not a read error.
inline const QString _ERR_MISCOMPARE = QStringLiteral("MISCOMPARE");
inline const QString _ERR_RESERVED = QStringLiteral("RESERVED");
// FILEMARK, END OF MEDIA and ILLEGAL LENGTH match flag bits, not sense keys. In fixed-format sense
// data they share one byte with the key: the low four bits are the key, bits 7, 6 and 5 the flags.
// The byte 0x25, for instance, holds key 5 (ILLEGAL REQUEST) and the length flag together, so the
// key has to be masked out with 0x0F before it is compared, and a flag can accompany a key.
inline const QString _ERR_FILEMARK = QStringLiteral("FILEMARK");
inline const QString _ERR_ENDOFMEDIA = QStringLiteral("END OF MEDIA");
inline const QString _ERR_ILLEGALLENGTH = QStringLiteral("ILLEGAL LENGTH");
// One text for two cases, an ID that leads to no device and a device of the wrong type, so a user
// reading it cannot tell which one applied.
inline const QString _ERR_INVALIDDEVICE = QStringLiteral("INVALID DEVICE ID / NOT A CD OR DVD DRIVE");
// Has one slot, for the file name; the escaped quotes keep a name with spaces recognisable. With
// "a.bin" it begins CAN'T OPEN FILE "a.bin". It is about opening; a file that opened but could not
// be read has a separate text, CAN'T READ FILE.
inline const QString _ERR_FILEINUSE = QStringLiteral("CAN'T OPEN FILE \"%s\" OR FILE IS IN USES BY OTHER SOFTWARE");
// A full buffer is a passing state while recording: the drive empties it onto the disc, and the
// same data can then be offered again. Code that gives up a write at this text would ruin a disc
// that only needed a pause.
inline const QString _ERR_DEVICEBUSY = QStringLiteral("WRITER BUSY/BUFFER FULL");
// The wording is WRITER ERROR, with an R, so searching a log for WRITE ERROR finds the 0C rows of
// the table but not this text.
inline const QString _ERR_WRITEERROR = QStringLiteral("WRITER ERROR");
inline const QString _CUESEND_ERR = QStringLiteral("SEND CUE SHEET FAILED");
// The cue-sheet texts differ in whether they take an argument: numbers 2, 4, 6, 7, 8, 10, 11 and
// 12 have one slot, while 1, 3, 5, 9 and 13 have none. Adding or removing a slot means changing
// the places that use the text as well, since the compiler does not compare slots with arguments.
inline const QString _CUEFILE_ERR_1 = QStringLiteral("UNEXPECTED END OF LINE");
// The slot is "%s", not the %1 that QString::arg looks for. Calling arg() on this text would leave
// the slot in place, so it has to go through FormatText.
inline const QString _CUEFILE_ERR_2 = QStringLiteral("INVALID FIELD \"%s\" IN PARAMETER LIST");
// Carries no file name. Where the user needs to know which file is meant, a text with a slot is
// required.
inline const QString _CUEFILE_ERR_3 = QStringLiteral("FILE NOT FOUND");
inline const QString _CUEFILE_ERR_4 = QStringLiteral("INVALID COMMAND \"%s\"");
// A progress message, not a result. Because it is non-empty, returning it where a status is
// expected would read as a failure. It needs two arguments, first what follows ON, then what
// follows AT; both are QString, so a number has to be turned into text beforehand.
inline const QString _MSG_WRITESTART = QStringLiteral("STARTING WRITE PROCESS ON %s AT %s");
inline const QString _MSG_ERASESTART = QStringLiteral("STARTING ERASE PROCESS ON %s AT %s");
inline const QString _MSG_TESTWRITE = QStringLiteral("TEST/DUMMY WRITE");

// Refusals the reader and the writer add: images that would otherwise be written shifted,
// padded or cut, and end sequences that did not leave a closed disc.
inline const QString _CUEFILE_ERR_5 = QStringLiteral("TOO MANY TRACKS OR INDEXES");
// Cue-sheet times are minutes:seconds:frames with 75 frames to the second. If the first index of a
// file stood at 00:02:00, 2 * 75 = 150 sectors would lie ahead of it without belonging to an
// index, and a writer starting at the beginning of the file would place the track 150 sectors off.
inline const QString _CUEFILE_ERR_6 = QStringLiteral("FIRST INDEX OF FILE \"%s\" IS NOT 00:00:00");
// An index is a position in the file, so the file has to reach beyond it. An index at 01:00:00 is
// sector 60 * 75 = 4500; with 2352-byte sectors it starts at byte 10584000, and a file of that
// size or less holds nothing for the track.
inline const QString _CUEFILE_ERR_7 = QStringLiteral("FILE \"%s\" IS SHORTER THAN ITS TRACKS");
inline const QString _CUEFILE_ERR_8 = QStringLiteral("TRACK TYPE \"%s\" NOT SUPPORTED");
// With a single sector size, sector n starts at n times that size. Mixed sizes break this: sector
// 100 is at byte 204800 with 2048-byte sectors but at 235200 with 2352-byte ones, so one
// multiplication no longer finds the later tracks.
inline const QString _CUEFILE_ERR_9 = QStringLiteral("TRACKS OF DIFFERENT SECTOR SIZES");
// The slot has no quotes, unlike the file texts, as it stands for a track's number. FormatText
// takes QString arguments, so the number is converted first.
inline const QString _CUEFILE_ERR_10 = QStringLiteral("TRACK %s HAS NO INDEX");
// In a cue sheet the track line carries the type and with it the sector size. A file without a
// track therefore offers nothing by which its bytes could be divided into sectors.
inline const QString _CUEFILE_ERR_11 = QStringLiteral("FILE \"%s\" HAS NO TRACK");
// The size has to divide evenly by the sector size. A file of 5000 bytes holds two 2352-byte
// sectors (4704 bytes) and 296 bytes over, which could only be dropped or filled up; both would
// alter the image.
inline const QString _CUEFILE_ERR_12 = QStringLiteral("FILE \"%s\" IS NOT A WHOLE NUMBER OF SECTORS");
// The largest time that two-digit minutes, seconds and frames can express, as frames run from 0 to
// 74. Counted from 00:00:00 it is frame (99 * 60 + 59) * 75 + 74 = 449999; one more would need a
// third digit for the minutes.
inline const QString _CUEFILE_ERR_13 = QStringLiteral("IMAGE LONGER THAN 99:59:74");
// Two slots: first what may not be written to, then the group name inside the quotes. Swapped
// arguments compile without complaint and send the user to the wrong group.
inline const QString _ERR_NOPERMISSION = QStringLiteral("%s: NO PERMISSION TO WRITE, THE USER MUST BE IN GROUP \"%s\"");
// The second slot holds the reason, which can itself be one of the texts above, such as INVALID
// FIELD IN PARAMETER LIST. That keeps the drive's own explanation visible behind the general
// statement.
inline const QString _ERR_WRITEPARAMS = QStringLiteral("%s REFUSED THE WRITE PARAMETERS: %s");
inline const QString _ERR_DEVICEINUSE = QStringLiteral("%s IS IN USE BY ANOTHER PROGRAM");
// Also two slots, the device and then the reason. When the reason is known to be another program
// holding the device, the text before this one says so more plainly and takes only the device.
inline const QString _ERR_DEVICEOPEN = QStringLiteral("CAN'T OPEN %s: %s");
inline const QString _ERR_FILEREAD = QStringLiteral("CAN'T READ FILE \"%s\"");
// Kept apart from the session fixation rows under 72: those are the drive's own report, whereas
// this text can be used when the drive named no error but the disc still did not end up closed.
inline const QString _ERR_DISCNOTCLOSED = QStringLiteral("DISC WAS NOT CLOSED");
// Makes a write without an image a visible refusal. An empty result here would read as a disc
// written successfully.
inline const QString _ERR_NOTHINGTOWRITE = QStringLiteral("NO IMAGE LOADED");

// Fills the first "%s" of a text with each argument in turn.
QString FormatText(const QString& text, const QString& a);
// For the texts with two slots: the write and erase start messages, the missing permission, the
// refused write parameters and the device that cannot be opened. Arguments are matched by position
// alone, so their order has to follow the sentence: _MSG_ERASESTART with "A" and "B" gives
// STARTING ERASE PROCESS ON A AT B. The result is a new string; the shared constant stays as it is
// and can be used again.
QString FormatText(const QString& text, const QString& a, const QString& b);

// The additional-sense text of a pair, or null when the pair has none.
const QString* AdditionalSenseText(std::uint8_t asc, std::uint8_t ascq);
// The table has gaps, for example from 00, 06 straight to 00, 11 and from code 02 to 04, so a
// number of rows says nothing about the highest code and cannot serve as a bound for asc or ascq.
// Whether a pair has a text is settled by the null check on the lookup above.
int AdditionalSenseTextCount();

// 256 trace names by operation code: the code in hexadecimal, or its 22-character name.
const QString& CommandName(std::uint8_t code);
