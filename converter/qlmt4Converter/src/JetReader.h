#pragma once
// The Jet reader: copies every user table of a Jet file (opened read-only
// through libmdb, after the first-page checks) into an in-memory SQLite
// snapshot and answers from there.

#include "qlmt4Converter/OlderRunReader.h"

#include <cstddef>
#include <memory>
#include <string>

namespace qlmt4Converter {

std::unique_ptr<IOlderRunReader> openJetSnapshot(const std::string& path);

namespace jet {

// Jet column types as libmdb numbers them.
enum ColumnType : int {
    Bool = 0x01,
    Byte = 0x02,
    Int = 0x03,
    LongInt = 0x04,
    Money = 0x05,
    Float = 0x06,
    Double = 0x07,
    DateTime = 0x08,
    Binary = 0x09,
    Text = 0x0a,
    Ole = 0x0b,
    Memo = 0x0c,
    RepId = 0x0f,
    Numeric = 0x10,
    Complex = 0x12,
};

// The value of a fixed-size field from its raw little-endian bytes, as the
// converter reads it: booleans 1/0 (a boolean is held in the null mask, so
// isNull tells its value), integers of every width, singles and doubles
// exactly, money as its value in units, dates as their serial number.
// Raises ErrDamaged when size is too small for the type and ErrBadValue for
// a type the converter does not read.
OlderValue fixedValue(int type, const unsigned char* data, std::size_t size, bool isNull);

// Whether a column of this type is read as text (text and memo).
bool isTextType(int type);

}  // namespace jet

}  // namespace qlmt4Converter
