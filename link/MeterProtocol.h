#pragma once
// Codes and constants that the console and the meter share.

#include <cstdint>

namespace ohmwise::link {

// The 16-bit word that the delete-all command carries (low byte first on the
// wire): part of the meter's protocol, so that no stray frame can wipe its
// memory. The firmware expects exactly this value.
inline constexpr uint16_t kDeleteAllWord = 0x5AA5;

// Command codes: byte 4 of a frame the console writes.
inline constexpr uint8_t kCmdSelectFunction = 0x01;  // function code
inline constexpr uint8_t kCmdSelectRange = 0x02;     // range number, 0 = automatic
inline constexpr uint8_t kCmdHzKey = 0x03;           // 5A
inline constexpr uint8_t kCmdRelative = 0x04;        // 01 + reference (single) / 00
inline constexpr uint8_t kCmdMaxMin = 0x05;          // 01 enter or step / 00 leave
inline constexpr uint8_t kCmdPeak = 0x06;            // 01 enter or step / 00 leave
inline constexpr uint8_t kCmdHoldKey = 0x07;         // 5A
inline constexpr uint8_t kCmdStream = 0x0A;          // 01 start / 00 pause
inline constexpr uint8_t kCmdStoreReading = 0x0B;    // 5A
inline constexpr uint8_t kCmdStartAutoStore = 0x0C;  // interval s (1 byte), duration min (LE16)
inline constexpr uint8_t kCmdStopAutoStore = 0x0D;   // 5A
inline constexpr uint8_t kCmdReadRecord = 0x0E;      // record number from 1 (LE16)
inline constexpr uint8_t kCmdDeleteRecord = 0x0F;    // record number from 1 (LE16)
inline constexpr uint8_t kCmdDeleteAll = 0x10;       // confirmation word (LE16)
inline constexpr uint8_t kCmdQueryCount = 0x11;      // 5A
inline constexpr uint8_t kCmdQueryMemory = 0x12;     // 5A
inline constexpr uint8_t kCmdPulseOutput = 0x14;     // frequency, duty (singles)
inline constexpr uint8_t kCmdSetClock = 0x15;        // packed date and time (LE32)
inline constexpr uint8_t kCmdQueryDevice = 0x16;     // 5A

// The fixed parameter of the key-like commands.
inline constexpr uint8_t kKeyParameter = 0x5A;

// Reply codes: byte 4 of a frame the meter sends. A device-state reply
// repeats the query's command code in byte 5.
inline constexpr uint8_t kReplyAck = 0x01;  // two letters "OK", "ER" or "NO"
inline constexpr uint8_t kReplyLiveReading = 0x02;
inline constexpr uint8_t kReplyStoredRecord = 0x03;
inline constexpr uint8_t kReplyDeviceState = 0x72;

}  // namespace ohmwise::link
