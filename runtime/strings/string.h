// SPDX-License-Identifier: GPL-2.0-or-later
// String records, the text pool and the temporaries freed at statement end.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// A string value: a fixed-size record pointing at text held elsewhere.
// NOTE: the four flag bytes sit side by side with the field link after them, so that one load
// tests any mix of them (a plain temporary, a literal that owns no text); a new record is then
// five word stores.
struct BasicString {
  char* text;                 // first byte of the text (not zero-terminated)
  int32_t length;             // number of bytes
  int32_t listIndex;          // position in the string list of its pool
  uint8_t temporary;          // 1 = the record is a temporary
  uint8_t readOnly;           // 1 = text not owned (a literal); never freed or moved
  uint8_t fixedLength;        // 1 = text not owned, length never changes
  uint8_t inLowMemory;        // 1 = the text lives in the low-memory pool
  int32_t fieldLink;          // non-zero when bound to a record buffer by FIELD
  int32_t tempIndex;          // position in the temporary list; 0 = not in it
  uint16_t descriptorOffset;  // low-memory strings only: descriptor's offset inside the area
  uint8_t* descriptor;        // low-memory strings only: 4-byte descriptor (length, offset), or null
};

// The flags as Str_Flags reads them: each flag's byte, lowest address lowest.
constexpr uint32_t STR_FLAG_TEMPORARY = 0x00000001;
constexpr uint32_t STR_FLAG_READ_ONLY = 0x00000100;
constexpr uint32_t STR_FLAG_FIXED_LENGTH = 0x00010000;
constexpr uint32_t STR_FLAG_IN_LOW_MEMORY = 0x01000000;
static_assert(std::endian::native == std::endian::little);
static_assert(offsetof(BasicString, readOnly) == offsetof(BasicString, temporary) + 1 &&
              offsetof(BasicString, fixedLength) == offsetof(BasicString, temporary) + 2 &&
              offsetof(BasicString, inLowMemory) == offsetof(BasicString, temporary) + 3 &&
              offsetof(BasicString, fieldLink) == offsetof(BasicString, temporary) + 4);

// The four flags in one word.
[[gnu::always_inline]] inline uint32_t Str_Flags(const BasicString* s) {
  uint32_t flags = 0;
  std::memcpy(&flags, reinterpret_cast<const char*>(s) + offsetof(BasicString, temporary), sizeof flags);
  return flags;
}

// The four flags and the field link in one word: 0 for a plain permanent string.
[[gnu::always_inline]] inline uint64_t Str_FlagsAndLink(const BasicString* s) {
  uint64_t word = 0;
  std::memcpy(&word, reinterpret_cast<const char*>(s) + offsetof(BasicString, temporary), sizeof word);
  return word;
}

// Sizes set before start-up.
constexpr int32_t STR_CHUNK_RECORDS = 65536;
constexpr int32_t STR_FREE_STACK_INITIAL = 65536;
constexpr int32_t STR_POOL_INITIAL_SIZE = 1048576;
constexpr int32_t STR_LIST_INITIAL_CAPACITY = 65535;  // capacity value; entries = value + 1
constexpr int32_t STR_TEMP_INITIAL_CAPACITY = 65535;
// Room left after every new text so that short growth stays in place.
constexpr int32_t STR_SPARE_BYTES = 32;
// The largest text length, pool size and list size the 32-bit fields hold.
constexpr int64_t STR_INT32_LIMIT = 0x7FFFFFFF;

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
[[gnu::always_inline]] inline void Str_CopyText(char* to, const char* from, int32_t length) {
  // A length of 0 or less wraps to a huge n, and so passes every range below.
  const size_t n = static_cast<uint32_t>(length);
  if (n - 1 < 3) {
    const char first = from[0];
    const char middle = from[n / 2];
    const char last = from[n - 1];
    to[0] = first;
    to[n / 2] = middle;
    to[n - 1] = last;
  } else if (n - 4 < 4) {
    Str_CopyEnds<uint32_t>(to, from, n);
  } else if (n - 8 < 9) {
    Str_CopyEnds<uint64_t>(to, from, n);
  } else if (length > 16) {
    std::memmove(to, from, n);
  }
}

// The operations below are inline: a statement's string work (a PRINT's working string, its
// literals and number texts, the join, the assignment and the frees) then needs no call. Each
// handles its common cases here and passes every other to its whole form in string.cpp, which
// does the same to the same records; the inline part only saves the call and the tests.

// The whole forms of the inline operations below, for the cases those pass on. Never inlined, so
// that the inline parts stay small where they are inlined.
[[gnu::noinline]] BasicString* Str_NewInPool(int32_t length, uint8_t temporary);
[[gnu::noinline]] BasicString* Str_FromTextLengthInPool(const char* text, int32_t length);
[[gnu::noinline]] BasicString* Str_AssignInPool(BasicString* destination, BasicString* source);
[[gnu::noinline]] BasicString* Str_ConcatInPool(BasicString* a, BasicString* b);
[[gnu::noinline]] void Str_FreeInPool(BasicString* s);
// Str_FreeTemps when live temporaries lie after the mark.
[[gnu::noinline]] int32_t Str_FreeTempsAfter(uint32_t mark, int32_t value);

// The text of every empty string that has not entered the pool: nothing is ever read or written
// through it, since its length is 0.
inline constexpr char STR_NO_POOL_TEXT[1] = {};

// Every field of a record set in five word stores: the flags as one word, no field link,
// descriptor or descriptor offset.
// NOTE: callers make these stores last, after every load and store of the lists and counts: a
// store through a char-typed copy may alias anything, so a list count read after it is read again.
[[gnu::always_inline]] inline void Str_FillRecord(BasicString* s, char* text, int32_t length, int32_t listIndex,
                                                  uint32_t flags, int32_t tempIndex) {
  static_assert(sizeof(BasicString) == 40 && offsetof(BasicString, length) == 8 &&
                offsetof(BasicString, listIndex) == 12 && offsetof(BasicString, temporary) == 16 &&
                offsetof(BasicString, tempIndex) == 24 && offsetof(BasicString, descriptorOffset) == 28 &&
                offsetof(BasicString, descriptor) == 32);
  // NOTE: one store a word, each from a register: words gathered in a local array would be
  // copied through the stack in wider loads than the stores that wrote them, which stall.
  char* record = reinterpret_cast<char*>(s);
  const uint64_t sizes = static_cast<uint32_t>(length) | static_cast<uint64_t>(static_cast<uint32_t>(listIndex)) << 32;
  const uint64_t flagWord = flags;
  const uint64_t tempWord = static_cast<uint32_t>(tempIndex);
  const uint64_t noDescriptor = 0;
  std::memcpy(record, &text, sizeof text);
  std::memcpy(record + offsetof(BasicString, length), &sizes, sizeof sizes);
  std::memcpy(record + offsetof(BasicString, temporary), &flagWord, sizeof flagWord);
  std::memcpy(record + offsetof(BasicString, tempIndex), &tempWord, sizeof tempWord);
  std::memcpy(record + offsetof(BasicString, descriptor), &noDescriptor, sizeof noDescriptor);
}

// Gives a record back to the free stack, which must have room.
[[gnu::always_inline]] inline void Str_PushRecord(BasicString* s) {
  StringRecordPool& records = Strings.records;
  records.freeStack[records.freeCount++] = s;
}

// The new count of the temporary list once entry tempIndex is free: the last entry pops without a
// look at it, and the free entries below it go with it. Entry 0 is never free, so the scan stops
// there at the latest.
[[gnu::always_inline]] inline uint32_t Str_CountAfterLeaving(BasicString* const* temps, uint32_t count,
                                                             uint32_t tempIndex) {
  if (tempIndex == count - 1) --count;
  while (temps[count - 1] == STR_FREE_ENTRY) --count;
  return count;
}

// Takes a temporary out of the temporary list. Statement temporaries go last in, first out.
[[gnu::always_inline]] inline void Str_LeaveTemps(const BasicString* s) {
  const auto tempIndex = static_cast<uint32_t>(s->tempIndex);
  BasicString** temps = Strings.temps;
  const uint32_t count = Strings.TempCount;
  temps[tempIndex] = STR_FREE_ENTRY;
  Strings.TempCount = Str_CountAfterLeaving(temps, count, tempIndex);
}

// Takes a record out of the temporary list (when it is in it) and gives it back to the free stack,
// which must have room, from the lists and counts its caller read before its first store (a pointer
// store may alias them).
[[gnu::always_inline]] inline void Str_ReleaseRecord(BasicString* s, uint32_t tempIndex, BasicString** temps,
                                                     uint32_t tempCount, BasicString** freeStack, int32_t freeCount) {
  if (tempIndex != 0) {
    temps[tempIndex] = STR_FREE_ENTRY;
    Strings.TempCount = Str_CountAfterLeaving(temps, tempCount, tempIndex);
  }
  freeStack[freeCount] = s;
  Strings.records.freeCount = freeCount + 1;
}

// Frees a consumed temporary. One that owns no text (a literal's record, the common operand) is
// given back here; any other goes through Str_FreeInPool.
[[gnu::always_inline]] inline void Str_FreeSource(BasicString* s) {
  constexpr uint64_t LINK = 0xFFFFFFFF00000000;
  StringState& st = Strings;
  const int32_t freeCount = st.records.freeCount;
  if ((Str_FlagsAndLink(s) & (LINK | STR_FLAG_READ_ONLY)) == STR_FLAG_READ_ONLY &&
      freeCount < st.records.freeCapacity) [[likely]] {
    const auto tempIndex = static_cast<uint32_t>(s->tempIndex);
    BasicString** temps = st.temps;
    BasicString** freeStack = st.records.freeStack;
    const uint32_t count = st.TempCount;
    Str_ReleaseRecord(s, tempIndex, temps, count, freeStack, freeCount);
    return;
  }
  Str_FreeInPool(s);
}

// Str_New(room, temporary), then write(text) for the new string's text and its length set to
// length (at most room). The text is written before the record, which is then the last store.
template <typename WriteText>
[[gnu::always_inline]] inline BasicString* Str_NewWritten(int32_t room, uint8_t temporary, int32_t length,
                                                          WriteText write) {
  StringState& st = Strings;
  StringTextPool& p = st.pool;
  // Every count and list is read before the first store, since a pointer store may alias them.
  const int32_t freeCount = st.records.freeCount;
  const uint32_t tempCount = st.TempCount;
  if (freeCount != 0 && (temporary == 0 || tempCount <= static_cast<uint32_t>(st.tempCapacity))) [[likely]] {
    BasicString** temps = st.temps;
    BasicString* s = st.records.freeStack[freeCount - 1];
    char* text = const_cast<char*>(STR_NO_POOL_TEXT);
    int32_t listIndex = STR_NO_LIST_ENTRY;
    bool taken = true;
    // Most empty strings are working strings about to take a value over: an entry and spare
    // bytes now would only leave a hole behind.
    if (room != 0) {
      const int32_t used = p.used;
      const int32_t count = p.count;
      const int64_t bytes = static_cast<int64_t>(room) + STR_SPARE_BYTES;
      taken = room > 0 && used + bytes <= p.size && count <= p.capacity;
      if (taken) [[likely]] {
        BasicString** list = p.list;
        text = p.start + used;
        listIndex = count;
        p.used = used + static_cast<int32_t>(bytes);
        p.count = count + 1;
        list[count] = s;
      }
    }
    if (taken) [[likely]] {
      st.records.freeCount = freeCount - 1;
      if (temporary != 0) {
        temps[tempCount] = s;
        st.TempCount = tempCount + 1;
      }
      write(text);
      Str_FillRecord(s, text, length, listIndex, temporary != 0 ? STR_FLAG_TEMPORARY : 0,
                     temporary != 0 ? static_cast<int32_t>(tempCount) : 0);
      return s;
    }
  }
  BasicString* s = Str_NewInPool(room, temporary);
  write(s->text);
  s->length = length;
  return s;
}

// A record with room for length bytes of uninitialised text in the text pool. A length of 0 takes
// no pool entry and no pool bytes: the string enters the pool when it first gets text.
[[gnu::always_inline]] inline BasicString* Str_New(int32_t length, uint8_t temporary) {
  return Str_NewWritten(length, temporary, length, [](char*) {});
}

// A temporary read-only record over a text of the given length; not copied.
[[gnu::always_inline]] inline BasicString* Str_FromTextLength(const char* text, int32_t length) {
  StringState& st = Strings;
  const int32_t freeCount = st.records.freeCount;
  const uint32_t tempCount = st.TempCount;
  if (freeCount == 0 || tempCount > static_cast<uint32_t>(st.tempCapacity) || length < 0) [[unlikely]] {
    return Str_FromTextLengthInPool(text, length);
  }
  BasicString* s = st.records.freeStack[freeCount - 1];
  st.records.freeCount = freeCount - 1;
  st.temps[tempCount] = s;
  st.TempCount = tempCount + 1;
  // Read-only: the record never writes, moves or frees this text.
  Str_FillRecord(s, const_cast<char*>(text), length, 0, STR_FLAG_TEMPORARY | STR_FLAG_READ_ONLY,
                 static_cast<int32_t>(tempCount));
  return s;
}

// The same over a zero-terminated text (null gives length 0). Inline, so a literal's length is
// counted when the program is built.
inline BasicString* Str_FromText(const char* text) {
  return Str_FromTextLength(text, text == nullptr ? 0 : static_cast<int32_t>(std::strlen(text)));
}

// d takes over the text and the list entry of s, a temporary of the same pool whose list is given;
// s leaves the temporary list and its record is the caller's to give back. Every field and count
// is read before the first store, since a pointer store may alias them.
[[gnu::always_inline]] inline void Str_TakeOverText(BasicString* d, BasicString* s, BasicString** list) {
  BasicString** temps = Strings.temps;
  const uint32_t tempCount = Strings.TempCount;
  const auto tempIndex = static_cast<uint32_t>(s->tempIndex);
  const int32_t destinationIndex = d->listIndex;
  const int32_t sourceIndex = s->listIndex;
  char* const sourceText = s->text;
  const int32_t sourceLength = s->length;
  if (destinationIndex != STR_NO_LIST_ENTRY) list[destinationIndex] = STR_FREE_ENTRY;
  if (sourceIndex != STR_NO_LIST_ENTRY) list[sourceIndex] = d;
  temps[tempIndex] = STR_FREE_ENTRY;
  if (tempIndex == tempCount - 1) Strings.TempCount = tempCount - 1;
  d->listIndex = sourceIndex;
  d->text = sourceText;
  d->length = sourceLength;
}

// Gives destination the source's text; consumes the source when it is a temporary.
inline BasicString* Str_Assign(BasicString* destination, BasicString* source) {
  BasicString* d = destination;
  BasicString* s = source;
  StringState& st = Strings;
  StringTextPool& p = st.pool;
  // Here only a text-pool destination without a descriptor and a temporary source of the text pool
  // that is not fixed-length.
  constexpr uint32_t OTHER_POOL = STR_FLAG_FIXED_LENGTH | STR_FLAG_IN_LOW_MEMORY;
  const uint32_t flags = Str_Flags(s);
  const int32_t freeCount = st.records.freeCount;
  if (d == s || (Str_Flags(d) & OTHER_POOL) != 0 || d->descriptor != nullptr ||
      (flags & (OTHER_POOL | STR_FLAG_TEMPORARY)) != STR_FLAG_TEMPORARY || freeCount >= st.records.freeCapacity)
      [[unlikely]] {
    return Str_AssignInPool(d, s);
  }
  // Every field and count is read before the first store, since a pointer store may alias them.
  BasicString** list = p.list;
  BasicString** temps = st.temps;
  BasicString** freeStack = st.records.freeStack;
  const uint32_t tempCount = st.TempCount;
  const auto tempIndex = static_cast<uint32_t>(s->tempIndex);
  const int32_t destinationIndex = d->listIndex;
  char* const sourceText = s->text;
  const int32_t sourceLength = s->length;
  if ((flags & STR_FLAG_READ_ONLY) == 0) {
    // A temporary's text is taken over: nothing is copied.
    Str_TakeOverText(d, s, list);
    freeStack[freeCount] = s;
    st.records.freeCount = freeCount + 1;
    return d;
  }
  // A literal into a string that has no text yet (a new working string): its first text goes to
  // the top of the pool, with no spare bytes after it.
  const int32_t used = p.used;
  const int32_t count = p.count;
  if (destinationIndex != STR_NO_LIST_ENTRY || sourceLength <= d->length || s->fieldLink != 0 ||
      static_cast<int64_t>(used) + sourceLength > p.size || count > p.capacity) [[unlikely]] {
    return Str_AssignInPool(d, s);
  }
  char* const text = p.start + used;
  list[count] = d;
  p.count = count + 1;
  p.used = used + sourceLength;
  Str_ReleaseRecord(s, tempIndex, temps, tempCount, freeStack, freeCount);
  d->listIndex = count;
  d->text = text;
  d->length = sourceLength;
  Str_CopyText(text, sourceText, sourceLength);
  return d;
}

// a then b; consumes temporaries. An empty operand returns the other one itself. A temporary a
// that is the pool's last text and whose spare bytes hold b is extended in place and returned.
[[gnu::always_inline]] inline BasicString* Str_Concat(BasicString* a, BasicString* b) {
  const StringTextPool& p = Strings.pool;
  const int32_t aLength = a->length;
  const int32_t bLength = b->length;
  if (aLength == 0 || bLength == 0 || Str_Flags(a) != STR_FLAG_TEMPORARY || a->listIndex != p.count - 1)
      [[unlikely]] {
    return Str_ConcatInPool(a, b);
  }
  // STR$(n) + " ": the spare bytes after the number take the space.
  const int64_t length = static_cast<int64_t>(aLength) + bLength;
  char* const aText = a->text;
  if (length > STR_INT32_LIMIT - STR_SPARE_BYTES || (aText - p.start) + length > p.used) [[unlikely]] {
    return Str_ConcatInPool(a, b);
  }
  const bool consumeB = b->temporary != 0 && b != a;
  a->length = static_cast<int32_t>(length);
  Str_CopyText(aText + aLength, b->text, bLength);
  if (consumeB) Str_FreeSource(b);
  return a;
}

// Frees the record and gives its text back.
inline void Str_Free(BasicString* s) {
  // Here only the pool's last text, a plain string (a PRINT's working string, a number's text) with
  // a live string below it: it leaves the temporary list if it is in it, the list's count drops by
  // one and used comes back to the end of the string below.
  StringState& st = Strings;
  StringTextPool& p = st.pool;
  const int32_t index = s->listIndex;
  const int32_t freeCount = st.records.freeCount;
  BasicString** list = p.list;
  if ((Str_FlagsAndLink(s) & ~uint64_t{STR_FLAG_TEMPORARY}) != 0 || index != p.count - 1 || index < 1 ||
      freeCount >= st.records.freeCapacity) [[unlikely]] {
    Str_FreeInPool(s);
    return;
  }
  const BasicString* last = list[index - 1];
  if (last == STR_FREE_ENTRY) [[unlikely]] {
    Str_FreeInPool(s);
    return;
  }
  // Every field and count is read before the first store, since a pointer store may alias them.
  const int64_t used = (last->text - p.start) + static_cast<int64_t>(last->length) + STR_SPARE_BYTES;
  const int32_t size = p.size;
  const auto tempIndex = static_cast<uint32_t>(s->tempIndex);
  BasicString** temps = st.temps;
  BasicString** freeStack = st.records.freeStack;
  const uint32_t tempCount = st.TempCount;
  list[index] = STR_FREE_ENTRY;
  p.count = index;
  p.used = static_cast<int32_t>(used < size ? used : size);
  Str_ReleaseRecord(s, tempIndex, temps, tempCount, freeStack, freeCount);
}

// Frees every temporary made after TempCount had the value mark; returns value. The entries at the
// top that are free already (consumed operands) go here; live ones through Str_FreeTempsAfter.
inline int32_t Str_FreeTemps(uint32_t mark, int32_t value) {
  uint32_t count = Strings.TempCount;
  if (count <= mark) return value;
  // Entry 0 is never free, so this stops there at the latest, whatever the mark.
  while (count > mark && Strings.temps[count - 1] == STR_FREE_ENTRY) --count;
  Strings.TempCount = count;
  // NOTE: entry 0 is not a string, so a mark of 0 counts as 1.
  if (count <= mark || count <= STR_FIRST_TEMP_INDEX) return value;
  return Str_FreeTempsAfter(mark, value);
}
