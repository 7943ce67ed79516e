#pragma once
// What the .xls reader program (quillmar-xls-reader) writes on its stdout and
// the library reads back. FreeXL runs only in that child process, so a fault
// of FreeXL on a damaged file ends the child, never the program.
//
// The stream, every number little-endian:
//   "QLXS" magic, u8 version
//   u32 sheet count, then for each sheet:
//     u32 name length, the name's bytes (UTF-8)
//     u32 rows, u32 columns
//     cells in row order until rows x columns are covered, each a tag byte:
//       Empty   u32 n        n >= 1 cells without a value
//       Integer i32
//       Double  8 bytes      the double's own bits
//       Text / DateText / TimeText   u32 length, the bytes
//   "END." closes the stream; nothing follows it.
// A failure is the child's exit status (Exit below) with nothing to read.

#include <cstddef>
#include <cstdint>

namespace DataAccess::xlsstream {

inline constexpr char kMagic[4] = {'Q', 'L', 'X', 'S'};
inline constexpr char kEnd[4] = {'E', 'N', 'D', '.'};
inline constexpr std::uint8_t kVersion = 1;

enum class Tag : std::uint8_t { Empty = 0, Integer = 1, Double = 2, Text = 3, DateText = 4, TimeText = 5 };

// The largest sheet a workbook may hold, as the in-process readers have it.
inline constexpr std::size_t kMaxRows = 1048576;
inline constexpr std::size_t kMaxColumns = 16384;
inline constexpr std::size_t kMaxCells = 200'000'000;
// FreeXL numbers sheets with an unsigned short.
inline constexpr std::size_t kMaxSheets = 65535;

// Exit statuses of the reader program.
enum Exit : int {
    Ok = 0,
    Usage = 2,
    Damaged = 10,
    Password = 11,
    NoSheets = 12,
    NoSheetName = 13,
    NoSelect = 14,
    NoSize = 15,
    TooLarge = 16,
    BadCell = 17,
    WriteFailed = 18,
};

}  // namespace DataAccess::xlsstream
