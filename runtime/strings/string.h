// SPDX-License-Identifier: GPL-2.0-or-later
// String records, the text pool and the temporaries freed at statement end.
#pragma once

#include <cstdint>
#include <cstring>

// A string value: a fixed-size record pointing at text held elsewhere.
struct BasicString {
  char* text;                 // first byte of the text (not zero-terminated)
  int32_t length;             // number of bytes
  uint8_t inLowMemory;        // 1 = the text lives in the low-memory pool
  uint8_t* descriptor;        // low-memory strings only: 4-byte descriptor (length, offset), or null
  uint16_t descriptorOffset;  // low-memory strings only: descriptor's offset inside the area
  int32_t listIndex;          // position in the string list of its pool
  uint8_t temporary;          // 1 = the record is a temporary
  int32_t tempIndex;          // position in the temporary list; 0 = not in it
  uint8_t fixedLength;        // 1 = text not owned, length never changes
  uint8_t readOnly;           // 1 = text not owned (a literal); never freed or moved
  int32_t fieldLink;          // non-zero when bound to a record buffer by FIELD
};

// Sizes set before start-up.
constexpr int32_t STR_CHUNK_RECORDS = 65536;
constexpr int32_t STR_FREE_STACK_INITIAL = 65536;
constexpr int32_t STR_POOL_INITIAL_SIZE = 1048576;
constexpr int32_t STR_LIST_INITIAL_CAPACITY = 65535;  // capacity value; entries = value + 1
constexpr int32_t STR_TEMP_INITIAL_CAPACITY = 65535;
// Room left after every new text so that short growth stays in place.
constexpr int32_t STR_SPARE_BYTES = 32;

// The low-memory area inside ConventionalMemory and its layout.
constexpr int32_t STR_LOW_AREA_OFFSET = 1280;
constexpr int32_t STR_LOW_AREA_SIZE = 65536;
constexpr int32_t STR_LOW_TEXT_START = 256;
constexpr int32_t STR_LOW_RESERVED_TOP = 8;
constexpr int32_t STR_LOW_LIST_INITIAL_CAPACITY = 255;

// Critical errors on growth failure.
constexpr int32_t STR_ERROR_FREE_STACK = 508;
constexpr int32_t STR_ERROR_LOW_LIST = 509;
constexpr int32_t STR_ERROR_LIST = 510;
constexpr int32_t STR_ERROR_TEMP_LIST = 511;
constexpr int32_t STR_ERROR_POOL = 512;
constexpr int32_t STR_ERROR_LOW_POOL = 513;
constexpr int32_t STR_ERROR_LOW_DESCRIPTORS = 514;

// A free entry of the string lists and the temporary list.
inline BasicString* const STR_FREE_ENTRY = reinterpret_cast<BasicString*>(~uintptr_t{0});
// The list index of a text-pool string that has no text yet (an empty Str_New): it is in no list
// and holds no pool bytes until a longer value is assigned to it.
constexpr int32_t STR_NO_LIST_ENTRY = -1;

// The text pool: filled from the bottom, its strings listed in address order.
struct StringTextPool {
  char* start;
  int32_t size;
  int32_t used;
  BasicString** list;
  int32_t count;
  int32_t capacity;  // capacity value; the list holds capacity + 1 entries
};

// The low-memory pool: text from STR_LOW_TEXT_START up, descriptors from the top down.
struct StringLowPool {
  uint8_t* area;
  int32_t textTop;        // offset of the next free text byte
  int32_t descriptorLow;  // offset of the lowest descriptor in use
  BasicString** list;
  int32_t count;
  int32_t capacity;
};

struct StringRecordChunk;

// Record chunks and the stack of records given back.
struct StringRecordPool {
  StringRecordChunk* chunk;  // current chunk; older chunks are linked behind it
  int32_t nextInChunk;
  BasicString** freeStack;
  int32_t freeCount;
  int32_t freeCapacity;
};

// Mark of the temporary list: the next temp index. Entry 0 is never used, so it starts at 1.
constexpr uint32_t STR_FIRST_TEMP_INDEX = 1;

struct StringState {
  StringRecordPool records = {};
  StringTextPool pool = {};
  StringLowPool low = {};
  BasicString** temps = nullptr;  // entry 0 stays 0 and ends every downward scan
  int32_t tempCapacity = 0;       // capacity value; the list holds tempCapacity + 1 entries
  // The permanent empty string (low-memory pool, with a descriptor).
  BasicString* EmptyString = nullptr;
  // The permanent one-character string holding a space (text pool).
  BasicString* spaceString = nullptr;
  // Mark of the temporary list.
  uint32_t TempCount = STR_FIRST_TEMP_INDEX;
  // Told when a string bound to a record buffer is freed. NOTE: set by the FIELD facility, which
  // this program does not use; null until then.
  void (*fieldRelease)(BasicString* s) = nullptr;
};
// Read by tests and diagnostics; only this module writes it.
extern StringState Strings;

// Creates the pools and lists, then EmptyString and the space string. ConventionalMemory must
// exist.
void Str_Init();
// Gives every pool, list and chunk back (tests and process end); Str_Init may follow.
void Str_Reset();

// A record with room for length bytes of uninitialised text in the text pool. A length of 0 takes
// no pool entry and no pool bytes: the string enters the pool when it first gets text.
BasicString* Str_New(int32_t length, uint8_t temporary);
// A temporary read-only record over a text of the given length; not copied.
BasicString* Str_FromTextLength(const char* text, int32_t length);
// The same over a zero-terminated text (null gives length 0). Inline, so a literal's length is
// counted when the program is built.
inline BasicString* Str_FromText(const char* text) {
  return Str_FromTextLength(text, text == nullptr ? 0 : static_cast<int32_t>(std::strlen(text)));
}
// Gives destination the source's text; consumes the source when it is a temporary.
BasicString* Str_Assign(BasicString* destination, BasicString* source);
// a then b; consumes temporaries. An empty operand returns the other one itself. A temporary a
// that is the pool's last text and whose spare bytes hold b is extended in place and returned.
BasicString* Str_Concat(BasicString* a, BasicString* b);
// Moves n bytes, sizeof(Word) <= n <= 2 * sizeof(Word), as two words that may overlap, both read
// before either is written (so the ranges may overlap too).
template <typename Word>
inline void Str_CopyEnds(char* to, const char* from, size_t n) {
  Word head = 0;
  Word tail = 0;
  std::memcpy(&head, from, sizeof(Word));
  std::memcpy(&tail, from + n - sizeof(Word), sizeof(Word));
  std::memcpy(to, &head, sizeof(Word));
  std::memcpy(to + n - sizeof(Word), &tail, sizeof(Word));
}
// Moves length bytes of text (the ranges may overlap). Texts of up to 16 bytes, the common case,
// are read whole before anything is written, without a library call.
inline void Str_CopyText(char* to, const char* from, int32_t length) {
  if (length <= 0 || to == from) return;
  const auto n = static_cast<size_t>(length);
  if (n >= 8 && n <= 16) {
    Str_CopyEnds<uint64_t>(to, from, n);
  } else if (n >= 4 && n < 8) {
    Str_CopyEnds<uint32_t>(to, from, n);
  } else if (n < 4) {
    const char first = from[0];
    const char middle = from[n / 2];
    const char last = from[n - 1];
    to[0] = first;
    to[n / 2] = middle;
    to[n - 1] = last;
  } else {
    std::memmove(to, from, n);
  }
}

// Frees the record and gives its text back.
void Str_Free(BasicString* s);
// Str_FreeTemps when there are temporaries after the mark.
int32_t Str_FreeTempsAfter(uint32_t mark, int32_t value);
// Frees every temporary made after TempCount had the value mark; returns value. Inline, since
// most statements leave none.
inline int32_t Str_FreeTemps(uint32_t mark, int32_t value) {
  if (Strings.TempCount <= mark || Strings.TempCount <= STR_FIRST_TEMP_INDEX) return value;
  return Str_FreeTempsAfter(mark, value);
}
