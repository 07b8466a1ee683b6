// SPDX-License-Identifier: GPL-2.0-or-later
// STR$: the text form of numbers, each a new temporary BasicString.
#pragma once

#include <cstdint>

#include "runtime/strings/string.h"

// Rooms reserved in the text pool per type.
constexpr int32_t NUMBER_TEXT_ROOM_SINGLE = 16;
constexpr int32_t NUMBER_TEXT_ROOM_DOUBLE = 32;
constexpr int32_t NUMBER_TEXT_ROOM_INT64 = 20;
constexpr int32_t NUMBER_TEXT_ROOM_UINT64 = 21;
constexpr int32_t NUMBER_TEXT_ROOM_INT32 = 11;
constexpr int32_t NUMBER_TEXT_ROOM_INT16 = 6;
constexpr int32_t NUMBER_TEXT_ROOM_INT8 = 4;

// Texts for values the digit steps cannot describe (the sign rule applies to infinities).
constexpr const char* NUMBER_TEXT_INFINITY = " INF";
constexpr const char* NUMBER_TEXT_MINUS_INFINITY = "-INF";
constexpr const char* NUMBER_TEXT_NAN = " NAN";

// At most 7 significant digits; exponent letter E.
BasicString* Str_FromSingle(float value);
// At most 16 significant digits (15 when the 16th would be a 9); exponent letter D.
BasicString* Str_FromDouble(double value);
// Converted to double precision first.
BasicString* Str_FromExtended(long double value);
// Space or '-', then the decimal digits.
BasicString* Str_FromInt64(int64_t value);
BasicString* Str_FromInt32(int32_t value);
BasicString* Str_FromInt16(int16_t value);
BasicString* Str_FromInt8(int8_t value);
// A space, then the decimal digits.
BasicString* Str_FromUInt64(uint64_t value);
BasicString* Str_FromUInt32(uint32_t value);
BasicString* Str_FromUInt16(uint16_t value);
BasicString* Str_FromUInt8(uint8_t value);

// The texts themselves, written into out (room for 32 bytes); return the length.
// Used by the Str_ forms above; tests check texts through them without the pool.
int32_t NumberText_Single(float value, char* out);
int32_t NumberText_Double(double value, char* out);
