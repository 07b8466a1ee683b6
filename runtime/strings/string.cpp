// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/strings/string.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

#include "runtime/common/conventional_memory.h"
#include "runtime/common/state.h"
#include "runtime/frame/errors.h"

// Records are handed out from zero-filled chunks; older chunks stay where they are.
struct StringRecordChunk {
  StringRecordChunk* older;
  BasicString records[STR_CHUNK_RECORDS];
};

StringState Strings;

namespace {

// Error_Raise shows the box and ends the process for these numbers; it never comes back.
[[noreturn]] void raise_critical(int32_t number) {
  Error_Raise(number);
  std::abort();
}

BasicString** allocate_entries(int32_t entries, int32_t error) {
  auto* list = static_cast<BasicString**>(std::calloc(static_cast<size_t>(entries), sizeof(BasicString*)));
  if (list == nullptr) raise_critical(error);
  return list;
}

// Doubles a capacity value and reallocates its list to value + 1 entries (new ones zero).
BasicString** double_entries(BasicString** list, int32_t* capacity, int32_t error) {
  const int64_t doubled = static_cast<int64_t>(*capacity) * 2;
  if (doubled + 1 > STR_INT32_LIMIT / static_cast<int64_t>(sizeof(BasicString*))) raise_critical(error);
  auto* grown = static_cast<BasicString**>(std::realloc(list, static_cast<size_t>(doubled + 1) * sizeof(BasicString*)));
  if (grown == nullptr) raise_critical(error);
  std::memset(grown + *capacity + 1, 0, static_cast<size_t>(doubled - *capacity) * sizeof(BasicString*));
  *capacity = static_cast<int32_t>(doubled);
  return grown;
}

// A new chunk of zero-filled records in front of the older ones.
[[gnu::noinline]] void add_record_chunk() {
  StringRecordPool& pool = Strings.records;
  // NOTE: no number of its own is given for a failed chunk; it is record storage like the
  // free stack, so it shares that stack's 508.
  auto* chunk = static_cast<StringRecordChunk*>(std::calloc(1, sizeof(StringRecordChunk)));
  if (chunk == nullptr) raise_critical(STR_ERROR_FREE_STACK);
  chunk->older = pool.chunk;
  pool.chunk = chunk;
  pool.nextInChunk = 0;
}

// What a new record holds before its text is set: a plain one, a read-only one, and an empty one
// that has no pool entry yet.
constexpr BasicString FRESH_RECORD{};
constexpr BasicString FRESH_READ_ONLY_RECORD{.readOnly = 1};
constexpr BasicString FRESH_EMPTY_RECORD{.text = const_cast<char*>(STR_NO_POOL_TEXT), .listIndex = STR_NO_LIST_ENTRY};

// A record set to `fresh` in whole copies. NOTE: copied, not set field by field, so that the
// neighbouring flag bytes, which later tests read as one word, come from one store (a word read
// across two narrower stores waits until both have reached the cache).
[[gnu::always_inline]] inline BasicString* take_record(const BasicString& fresh) {
  StringRecordPool& pool = Strings.records;
  BasicString* record = nullptr;
  if (pool.freeCount > 0) {
    record = pool.freeStack[--pool.freeCount];
  } else {
    if (pool.chunk == nullptr || pool.nextInChunk == STR_CHUNK_RECORDS) add_record_chunk();
    record = &pool.chunk->records[pool.nextInChunk++];
  }
  *record = fresh;
  return record;
}

// Doubles the free-record stack.
[[gnu::noinline]] void grow_free_stack() {
  StringRecordPool& pool = Strings.records;
  const int64_t doubled = static_cast<int64_t>(pool.freeCapacity) * 2;
  if (doubled > STR_INT32_LIMIT / static_cast<int64_t>(sizeof(BasicString*))) raise_critical(STR_ERROR_FREE_STACK);
  auto* grown =
      static_cast<BasicString**>(std::realloc(pool.freeStack, static_cast<size_t>(doubled) * sizeof(BasicString*)));
  if (grown == nullptr) raise_critical(STR_ERROR_FREE_STACK);
  pool.freeStack = grown;
  pool.freeCapacity = static_cast<int32_t>(doubled);
}

inline void give_record(BasicString* record) {
  StringRecordPool& pool = Strings.records;
  if (pool.freeCount == pool.freeCapacity) grow_free_stack();
  Str_PushRecord(record);
}

[[gnu::always_inline]] inline void enter_temp(BasicString* s) {
  if (Strings.TempCount > static_cast<uint32_t>(Strings.tempCapacity)) {
    // Temp indexes must stay valid, so the list is never squeezed.
    if (static_cast<uint32_t>(Strings.tempCapacity / 2) <= Strings.TempCount) {
      Strings.temps = double_entries(Strings.temps, &Strings.tempCapacity, STR_ERROR_TEMP_LIST);
    }
  }
  s->tempIndex = static_cast<int32_t>(Strings.TempCount);
  Strings.temps[Strings.TempCount] = s;
  ++Strings.TempCount;
  s->temporary = 1;
}

// Squeezes out the free entries (renumbering), then doubles the list when still half full.
void grow_list(BasicString*** list, int32_t* count, int32_t* capacity, int32_t error) {
  BasicString** entries = *list;
  int32_t kept = 0;
  for (int32_t i = 0; i < *count; ++i) {
    BasicString* s = entries[i];
    if (s == STR_FREE_ENTRY) continue;
    s->listIndex = kept;
    entries[kept++] = s;
  }
  *count = kept;
  if (*capacity / 2 <= kept) *list = double_entries(entries, capacity, error);
}

void grow_pool_list() {
  StringTextPool& p = Strings.pool;
  grow_list(&p.list, &p.count, &p.capacity, STR_ERROR_LIST);
}

void enter_in_pool_list(BasicString* s) {
  StringTextPool& p = Strings.pool;
  if (p.count > p.capacity) grow_pool_list();
  s->listIndex = p.count;
  p.list[p.count++] = s;
}

void enter_in_low_list(BasicString* s) {
  StringLowPool& low = Strings.low;
  if (low.count > low.capacity) grow_list(&low.list, &low.count, &low.capacity, STR_ERROR_LOW_LIST);
  s->listIndex = low.count;
  low.list[low.count++] = s;
}

// A new pool of size*2 + n bytes; every live text keeps its offset.
void grow_pool(int64_t n) {
  StringTextPool& p = Strings.pool;
  const int64_t size = static_cast<int64_t>(p.size) * 2 + n;
  if (size > STR_INT32_LIMIT) raise_critical(STR_ERROR_POOL);
  char* start = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
  if (start == nullptr) raise_critical(STR_ERROR_POOL);
  if (p.used > 0) std::memcpy(start, p.start, static_cast<size_t>(p.used));
  for (int32_t i = 0; i < p.count; ++i) {
    BasicString* s = p.list[i];
    if (s != STR_FREE_ENTRY) s->text = start + (s->text - p.start);
  }
  std::free(p.start);
  p.start = start;
  p.size = static_cast<int32_t>(size);
}

// Closes the holes above 32 bytes, then grows when the live text would still crowd the pool.
void compact(int64_t n) {
  StringTextPool& p = Strings.pool;
  if (p.count > 0) {
    char* cursor = p.start;
    for (int32_t i = 0; i < p.count; ++i) {
      BasicString* s = p.list[i];
      if (s == STR_FREE_ENTRY) continue;
      // Gaps of 32 bytes or less stay: they are the room for in-place growth.
      if (s->text - cursor > STR_SPARE_BYTES) {
        if (s->length > 0) std::memmove(cursor, s->text, static_cast<size_t>(s->length));
        s->text = cursor;
      }
      cursor = s->text + s->length;
    }
    p.used = static_cast<int32_t>(cursor - p.start);
  }
  if (static_cast<int64_t>(p.used) * 2 + n + STR_SPARE_BYTES >= p.size) grow_pool(n);
}

// Gives d a new place at the top of the pool, with no spare bytes after it (a string without an
// entry enters the pool here).
void move_to_top(BasicString* d, BasicString* s) {
  StringTextPool& p = Strings.pool;
  if (d->listIndex != STR_NO_LIST_ENTRY) p.list[d->listIndex] = STR_FREE_ENTRY;
  if (static_cast<int64_t>(p.used) + s->length > p.size) compact(s->length);
  enter_in_pool_list(d);
  d->text = p.start + p.used;
  d->length = s->length;
  p.used += s->length;
  Str_CopyText(d->text, s->text, s->length);
}

// d is the pool's last string: it may grow up to the pool's end, using its spare bytes.
void assign_as_last(BasicString* d, BasicString* s) {
  StringTextPool& p = Strings.pool;
  if ((d->text - p.start) + static_cast<int64_t>(s->length) <= p.size) {
    Str_CopyText(d->text, s->text, s->length);
    d->length = s->length;
    p.used = static_cast<int32_t>(d->text + d->length - p.start);
  } else {
    move_to_top(d, s);
  }
}

// A text-pool destination that needs more room than it has.
void assign_longer_in_pool(BasicString* d, BasicString* s) {
  StringTextPool& p = Strings.pool;
  const int32_t index = d->listIndex;
  if (index == STR_NO_LIST_ENTRY) {
    move_to_top(d, s);
    return;
  }
  if (index == p.count - 1) {
    assign_as_last(d, s);
    return;
  }
  // The first live string after d bounds its growth; a temporary source is passed over
  // because its text is freed right after the copy.
  BasicString* follower = nullptr;
  for (int32_t i = index + 1; i < p.count; ++i) {
    BasicString* e = p.list[i];
    if (e == STR_FREE_ENTRY || (e == s && s->temporary)) continue;
    follower = e;
    break;
  }
  if (follower != nullptr) {
    if (d->text + s->length <= follower->text) {
      Str_CopyText(d->text, s->text, s->length);
      d->length = s->length;
    } else {
      move_to_top(d, s);
    }
    return;
  }
  // Nothing live follows: d becomes the last entry. Only free entries or the temporary source
  // are cut off; the source is freed right after and only its record needs its stale index.
  p.count = index + 1;
  assign_as_last(d, s);
}

// Low-memory destination needing more room: the text goes above the area's current text.
void assign_longer_in_low(BasicString* d, BasicString* s) {
  StringLowPool& low = Strings.low;
  if (static_cast<int64_t>(low.textTop) + s->length > low.descriptorLow) raise_critical(STR_ERROR_LOW_POOL);
  low.list[d->listIndex] = STR_FREE_ENTRY;
  enter_in_low_list(d);
  d->text = reinterpret_cast<char*>(low.area + low.textTop);
  d->length = s->length;
  low.textTop += s->length;
  Str_CopyText(d->text, s->text, s->length);
}

void write_descriptor(const BasicString* d) {
  const auto length = static_cast<uint16_t>(d->length);
  const auto offset = static_cast<uint16_t>(reinterpret_cast<uint8_t*>(d->text) - Strings.low.area);
  std::memcpy(d->descriptor, &length, sizeof length);
  std::memcpy(d->descriptor + 2, &offset, sizeof offset);
}

// EmptyString: length 0 at the bottom of the low-memory text, with a descriptor.
BasicString* make_low_empty() {
  StringLowPool& low = Strings.low;
  BasicString* s = take_record(FRESH_RECORD);
  if (low.descriptorLow - 4 < low.textTop) raise_critical(STR_ERROR_LOW_DESCRIPTORS);
  low.descriptorLow -= 4;
  s->inLowMemory = 1;
  s->text = reinterpret_cast<char*>(low.area + low.textTop);
  s->length = 0;
  s->descriptorOffset = static_cast<uint16_t>(low.descriptorLow);
  s->descriptor = low.area + low.descriptorLow;
  enter_in_low_list(s);
  write_descriptor(s);
  return s;
}

}  // namespace

void Str_Init() {
  assert(ConventionalMemory.ConventionalMemory != nullptr);
  Str_Reset();
  StringState& st = Strings;
  st.records.freeStack = allocate_entries(STR_FREE_STACK_INITIAL, STR_ERROR_FREE_STACK);
  st.records.freeCapacity = STR_FREE_STACK_INITIAL;

  st.pool.start = static_cast<char*>(std::malloc(STR_POOL_INITIAL_SIZE));
  if (st.pool.start == nullptr) raise_critical(STR_ERROR_POOL);
  st.pool.size = STR_POOL_INITIAL_SIZE;
  st.pool.list = allocate_entries(STR_LIST_INITIAL_CAPACITY + 1, STR_ERROR_LIST);
  st.pool.capacity = STR_LIST_INITIAL_CAPACITY;

  st.temps = allocate_entries(STR_TEMP_INITIAL_CAPACITY + 1, STR_ERROR_TEMP_LIST);
  st.tempCapacity = STR_TEMP_INITIAL_CAPACITY;

  st.low.area = ConventionalMemory.ConventionalMemory + STR_LOW_AREA_OFFSET;
  st.low.textTop = STR_LOW_TEXT_START;
  st.low.descriptorLow = STR_LOW_AREA_SIZE - STR_LOW_RESERVED_TOP;
  st.low.list = allocate_entries(STR_LOW_LIST_INITIAL_CAPACITY + 1, STR_ERROR_LOW_LIST);
  st.low.capacity = STR_LOW_LIST_INITIAL_CAPACITY;

  Strings.EmptyString = make_low_empty();
  Strings.spaceString = Str_NewInPool(1, 0);
  Strings.spaceString->text[0] = ' ';
}

void Str_Reset() {
  StringState& st = Strings;
  while (st.records.chunk != nullptr) {
    StringRecordChunk* older = st.records.chunk->older;
    std::free(st.records.chunk);
    st.records.chunk = older;
  }
  std::free(st.records.freeStack);
  std::free(st.pool.start);
  std::free(st.pool.list);
  std::free(st.low.list);
  std::free(st.temps);
  State_Reset(Strings);
}

BasicString* Str_NewInPool(int32_t length, uint8_t temporary) {
  assert(length >= 0);
  if (length == 0) {
    // Most empty strings are working strings about to take a value over: an entry and spare
    // bytes now would only leave a hole behind.
    BasicString* s = take_record(FRESH_EMPTY_RECORD);
    if (temporary != 0) enter_temp(s);
    return s;
  }
  StringTextPool& p = Strings.pool;
  const int64_t room = static_cast<int64_t>(length) + STR_SPARE_BYTES;
  if (p.used + room > p.size) compact(room);
  BasicString* s = take_record(FRESH_RECORD);
  s->length = length;
  s->text = p.start + p.used;
  p.used += static_cast<int32_t>(room);
  enter_in_pool_list(s);
  if (temporary != 0) enter_temp(s);
  return s;
}

BasicString* Str_FromTextLengthInPool(const char* text, int32_t length) {
  assert(length >= 0);
  // Read-only: the record never writes, moves or frees this text.
  BasicString* s = take_record(FRESH_READ_ONLY_RECORD);
  s->length = length;
  s->text = const_cast<char*>(text);
  enter_temp(s);
  return s;
}

BasicString* Str_AssignInPool(BasicString* destination, BasicString* source) {
  BasicString* d = destination;
  BasicString* s = source;
  // Taking over or freeing a string's own text would leave d pointing at a freed record.
  if (d == s) return d;
  assert(d->readOnly == 0);
  bool takenOver = false;
  if (d->fixedLength != 0) {
    const int32_t n = s->length < d->length ? s->length : d->length;
    Str_CopyText(d->text, s->text, n);
    if (n < d->length) std::memset(d->text + n, ' ', static_cast<size_t>(d->length - n));
  } else if (s->temporary != 0 && s->fixedLength == 0 && s->readOnly == 0 && s->inLowMemory == d->inLowMemory) {
    Str_TakeOverText(d, s, d->inLowMemory != 0 ? Strings.low.list : Strings.pool.list);
    give_record(s);
    takenOver = true;
  } else if (s->length <= d->length) {
    Str_CopyText(d->text, s->text, s->length);
    d->length = s->length;
  } else if (d->inLowMemory != 0) {
    assign_longer_in_low(d, s);
  } else {
    assign_longer_in_pool(d, s);
  }
  if (!takenOver && s->temporary != 0) Str_FreeSource(s);
  if (d->descriptor != nullptr) write_descriptor(d);
  return d;
}

BasicString* Str_ConcatInPool(BasicString* a, BasicString* b) {
  if (b->length == 0) return a;
  if (a->length == 0) return b;
  const int64_t length = static_cast<int64_t>(a->length) + b->length;
  if (length > STR_INT32_LIMIT - STR_SPARE_BYTES) raise_critical(STR_ERROR_POOL);
  // A temporary a would be freed right after the copy. When it is the pool's last text and the
  // spare bytes after it hold b, it grows in place and is the result (STR$(n) + " ").
  const StringTextPool& p = Strings.pool;
  if (a->temporary != 0 && a->fixedLength == 0 && a->readOnly == 0 && a->inLowMemory == 0 &&
      a->listIndex == p.count - 1 && (a->text - p.start) + length <= p.used) {
    Str_CopyText(a->text + a->length, b->text, b->length);
    a->length = static_cast<int32_t>(length);
    if (b->temporary != 0 && b != a) Str_FreeSource(b);
    return a;
  }
  // Str_New may compact the pool: the operands' text pointers are read after it.
  BasicString* r = Str_NewInPool(static_cast<int32_t>(length), 1);
  Str_CopyText(r->text, a->text, a->length);
  Str_CopyText(r->text + a->length, b->text, b->length);
  if (a->temporary != 0) Str_FreeSource(a);
  if (b->temporary != 0 && b != a) Str_FreeSource(b);
  return r;
}

void Str_FreeInPool(BasicString* s) {
  if (s->fieldLink != 0 && Strings.fieldRelease != nullptr) Strings.fieldRelease(s);
  if (s->tempIndex != 0) Str_LeaveTemps(s);
  if (s->fixedLength != 0 || s->readOnly != 0) {
    give_record(s);
    return;
  }
  if (s->inLowMemory != 0) {
    StringLowPool& low = Strings.low;
    low.list[s->listIndex] = STR_FREE_ENTRY;
    if (s->listIndex == low.count - 1) --low.count;
    give_record(s);
    return;
  }
  StringTextPool& p = Strings.pool;
  if (s->listIndex == STR_NO_LIST_ENTRY) {
    give_record(s);
    return;
  }
  BasicString** list = p.list;
  const int32_t index = s->listIndex;
  list[index] = STR_FREE_ENTRY;
  // The last text of the pool, the common case, pops at once; the scan then passes the holes below.
  int32_t count = p.count;
  if (index == count - 1) --count;
  while (count != 0 && list[count - 1] == STR_FREE_ENTRY) --count;
  p.count = count;
  if (count == 0) {
    p.used = 0;
  } else {
    const BasicString* last = list[count - 1];
    const int64_t used = (last->text - p.start) + static_cast<int64_t>(last->length) + STR_SPARE_BYTES;
    p.used = static_cast<int32_t>(used < p.size ? used : p.size);
  }
  give_record(s);
}

int32_t Str_FreeTempsAfter(uint32_t mark, int32_t value) {
  // NOTE: entry 0 is the scan's stop and not a string; a mark of 0 would free it and let
  // the next temporary take index 0, which means "not in the list".
  if (mark < 1) mark = 1;
  while (Strings.TempCount > mark) {
    --Strings.TempCount;
    BasicString* s = Strings.temps[Strings.TempCount];
    if (s != STR_FREE_ENTRY) Str_Free(s);
  }
  return value;
}
