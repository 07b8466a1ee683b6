// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/string_model.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "runtime/strings/string.h"
#include "tests/support/strings_fixture.h"

namespace {

// What the model knows about one live string.
struct ModelString {
  std::string text;
  bool temporary = false;
  bool readOnly = false;
  bool fixed = false;
  uint32_t slot = 0;
  // A pool string is in the pool's list from its first text on; an empty new one is not.
  bool entered = false;
};

// Temporary-list slots as the documented rules see them: never written, freed, or holding a string.
enum class Slot { Unused, Freed, Live };

constexpr int32_t FIXED_RECORDS = 4;
constexpr std::array<int32_t, FIXED_RECORDS> FIXED_LENGTHS = {0, 3, 17, 64};
constexpr int32_t LITERAL_BYTES = STRING_MODEL_LITERAL_CHOICES;

class StringModel {
 public:
  explicit StringModel(std::function<uint32_t()> next) : rng_(std::move(next)) {
    for (char& c : literals_) c = static_cast<char>('A' + rng_() % 26);
    for (int32_t i = 0; i < FIXED_RECORDS; ++i) {
      fixedBuffers_[i].assign(static_cast<size_t>(FIXED_LENGTHS[i]), '#');
      fixed_[i] = StrTest_FixedLength(fixedBuffers_[i].data(), FIXED_LENGTHS[i]);
      live_[&fixed_[i]] = ModelString{fixedBuffers_[i], false, false, true, 0};
    }
    slots_.assign(1, Slot::Unused);
    tempCount_ = Strings.TempCount;
    slots_.resize(tempCount_, Slot::Unused);
  }

  // Runs steps random operations; returns false at the first broken invariant.
  bool run(int32_t steps) {
    for (step_ = 0; step_ < steps; ++step_) {
      // Phases of few and many live strings, so the pool both churns and has to grow.
      const bool crowded = (step_ / 1500) % 2 == 1;
      liveLimit_ = crowded ? 900 : 40;
      // While crowded, fewer frees let the live text outgrow the pool.
      const uint32_t op = rng_() % (crowded ? 80 : 100);
      if (crowded && rng_() % 3 == 0) {
        op_new();
        if (!check()) return false;
      }
      if (op < 22) {
        op_new();
      } else if (op < 34) {
        op_literal();
      } else if (op < 46) {
        op_concat();
      } else if (op < 66) {
        op_assign();
      } else if (op < 84) {
        op_free();
      } else if (op < 92) {
        op_free_temps_random();
      } else {
        op_routine();
      }
      if (!check()) return false;
    }
    return true;
  }

  int32_t compactions = 0;
  std::array<int32_t, STRING_MODEL_BRANCHES> branches{};

 private:
  int32_t random_length() {
    const uint32_t pick = rng_() % 100;
    if (pick < 70) return static_cast<int32_t>(rng_() % 41);
    if (pick < 90) return static_cast<int32_t>(40 + rng_() % 600);
    return static_cast<int32_t>(600 + rng_() % 40000);
  }

  std::string random_text(int32_t length) {
    std::string text(static_cast<size_t>(length), ' ');
    for (char& c : text) c = static_cast<char>('a' + rng_() % 26);
    return text;
  }

  // A live string picked at random, optionally only among the pool's permanent strings.
  BasicString* pick(bool permanentOnly) {
    std::vector<BasicString*> candidates;
    for (const auto& [s, m] : live_) {
      if (!permanentOnly || (!m.temporary && !m.readOnly)) candidates.push_back(s);
    }
    if (candidates.empty()) return nullptr;
    return candidates[rng_() % candidates.size()];
  }

  void model_new_temp(BasicString* s, ModelString* m) {
    m->temporary = true;
    m->slot = tempCount_;
    if (slots_.size() <= tempCount_) slots_.resize(tempCount_ + 1, Slot::Unused);
    slots_[tempCount_] = Slot::Live;
    slotOwner_[tempCount_] = s;
    ++tempCount_;
  }

  // Str_Free's rule: the slot is freed, then the mark drops over freed slots at the top.
  void model_free_slot(uint32_t slot) {
    slots_[slot] = Slot::Freed;
    while (slots_[tempCount_ - 1] == Slot::Freed) --tempCount_;
  }

  void model_free(BasicString* s) {
    const ModelString m = live_.at(s);
    if (m.temporary) model_free_slot(m.slot);
    live_.erase(s);
  }

  void op_new() {
    lastOp_ = "new";
    if (static_cast<int32_t>(live_.size()) > liveLimit_) return op_free();
    const int32_t length = random_length();
    const bool temporary = rng_() % 2 == 0;
    const int32_t usedBefore = Strings.pool.used;
    BasicString* s = Str_New(length, temporary ? 1 : 0);
    if (StrTest_Offset(s) < usedBefore) ++compactions;
    ModelString m;
    m.text = random_text(length);
    m.entered = length > 0;
    if (length > 0) std::memcpy(s->text, m.text.data(), static_cast<size_t>(length));
    if (temporary) model_new_temp(s, &m);
    live_[s] = m;
    lastFreedPoolString_ = false;
  }

  void op_literal() {
    lastOp_ = "literal";
    const auto length = static_cast<int32_t>(rng_() % 200);
    const char* text = literals_.data() + rng_() % (LITERAL_BYTES - 200);
    BasicString* s = nullptr;
    if (rng_() % 2 == 0) {
      s = Str_FromTextLength(text, length);
    } else {
      // Zero-terminated copies of the literal bytes, kept alive for the whole run.
      zeroTerminated_.push_back(std::string(text, static_cast<size_t>(length)));
      s = Str_FromText(zeroTerminated_.back().c_str());
    }
    ModelString m;
    m.text = std::string(text, static_cast<size_t>(length));
    m.readOnly = true;
    model_new_temp(s, &m);
    live_[s] = m;
    lastFreedPoolString_ = false;
  }

  void op_concat() {
    lastOp_ = "concat";
    BasicString* a = pick(false);
    BasicString* b = pick(false);
    if (a == nullptr || a == b) return;
    const ModelString ma = live_.at(a);
    const ModelString mb = live_.at(b);
    const int32_t usedBefore = Strings.pool.used;
    // A temporary pool text that is the pool's last, with b fitting into the bytes up to used.
    const StringTextPool& p = Strings.pool;
    const bool extendsInPlace = !ma.text.empty() && !mb.text.empty() && ma.temporary && !ma.readOnly && !ma.fixed &&
                                ma.entered && p.count > 0 && p.list[p.count - 1] == a &&
                                StrTest_Offset(a) + static_cast<int64_t>(ma.text.size() + mb.text.size()) <= usedBefore;
    const char* const aText = a->text;
    BasicString* r = Str_Concat(a, b);
    lastFreedPoolString_ = false;
    if (mb.text.empty()) {
      if (r != a) fail("concat with empty b did not return a");
      return;
    }
    if (ma.text.empty()) {
      if (r != b) fail("concat with empty a did not return b");
      return;
    }
    if (extendsInPlace) {
      // a is the result: same record, same slot, its text extended where it stands.
      if (r != a) fail("concat did not extend the last temporary in place");
      if (r->text != aText) fail("an in-place concat moved its text");
      live_.at(a).text = ma.text + mb.text;
      if (mb.temporary) model_free(b);
      return;
    }
    if (r == a || r == b) fail("concat returned an operand");
    if (StrTest_Offset(r) < usedBefore) ++compactions;
    // The result is entered before the operands are freed.
    ModelString m;
    m.text = ma.text + mb.text;
    m.entered = true;
    model_new_temp(r, &m);
    live_[r] = m;
    if (ma.temporary) model_free(a);
    if (mb.temporary) model_free(b);
  }

  StringModelBranch predict_branch(BasicString* d, BasicString* s) const {
    if (d->fixedLength) return STRING_MODEL_FIXED_DEST;
    if (s->temporary && !s->fixedLength && !s->readOnly) return STRING_MODEL_TAKEN_OVER;
    if (s->length <= d->length) return STRING_MODEL_SHORTER;
    // A string without text yet gets its first place at the top.
    if (!live_.at(d).entered) return STRING_MODEL_MOVED;
    const StringTextPool& p = Strings.pool;
    for (int32_t i = d->listIndex + 1; i < p.count; ++i) {
      const BasicString* e = p.list[i];
      if (e == STR_FREE_ENTRY || (e == s && s->temporary)) continue;
      return d->text + s->length <= e->text ? STRING_MODEL_FOLLOWER_IN_PLACE : STRING_MODEL_MOVED;
    }
    return (d->text - p.start) + s->length <= p.size ? STRING_MODEL_LAST_IN_PLACE : STRING_MODEL_MOVED;
  }

  void op_assign() {
    lastOp_ = "assign";
    BasicString* d = rng_() % 5 == 0 ? &fixed_[rng_() % FIXED_RECORDS] : pick(true);
    BasicString* s = pick(false);
    if (d == nullptr || s == nullptr || d == s) return;
    const ModelString ms = live_.at(s);
    ModelString& md = live_.at(d);
    const StringModelBranch branch = predict_branch(d, s);
    ++branches[branch];
    const char* sourceText = s->text;
    if (Str_Assign(d, s) != d) fail("assign did not return the destination");
    // Taking over moves no bytes: d now points at the source's text.
    if (branch == STRING_MODEL_TAKEN_OVER && d->text != sourceText) fail("a temporary's text was not taken over");
    if (md.fixed) {
      std::string text = ms.text.substr(0, md.text.size());
      text.resize(md.text.size(), ' ');
      md.text = text;
    } else {
      md.text = ms.text;
      if (branch == STRING_MODEL_TAKEN_OVER) {
        md.entered = ms.entered;
      } else if (branch != STRING_MODEL_SHORTER) {
        md.entered = true;
      }
    }
    if (ms.temporary) {
      if (branch == STRING_MODEL_TAKEN_OVER) {
        // Taking over lowers the mark by one only when the source was the top slot.
        slots_[ms.slot] = Slot::Freed;
        if (ms.slot == tempCount_ - 1) --tempCount_;
        live_.erase(s);
      } else {
        model_free(s);
      }
    }
    lastFreedPoolString_ = false;
  }

  void op_free() {
    lastOp_ = "free";
    BasicString* s = pick(false);
    if (s == nullptr || live_.at(s).fixed) return;
    const bool poolString = !live_.at(s).readOnly && live_.at(s).entered;
    Str_Free(s);
    model_free(s);
    lastFreedPoolString_ = poolString;
  }

  void model_free_temps(uint32_t mark) {
    mark = std::max<uint32_t>(mark, 1);
    while (tempCount_ > mark) {
      --tempCount_;
      if (slots_[tempCount_] == Slot::Live) {
        live_.erase(slotOwner_[tempCount_]);
        model_free_slot(tempCount_);
      }
    }
  }

  void op_free_temps_random() {
    lastOp_ = "free_temps_random";
    const uint32_t mark = tempCount_ <= 1 ? 0 : static_cast<uint32_t>(rng_() % (tempCount_ + 1));
    const int32_t value = static_cast<int32_t>(rng_());
    if (Str_FreeTemps(mark, value) != value) fail("free-temps did not pass its value through");
    model_free_temps(mark);
    lastFreedPoolString_ = false;
  }

  // Entering a routine takes a mark; leaving one frees the temporaries made since.
  void op_routine() {
    lastOp_ = "routine";
    if (marks_.empty() || (marks_.size() < 6 && rng_() % 2 == 0)) {
      marks_.push_back(Strings.TempCount);
      return;
    }
    const uint32_t mark = marks_.back();
    marks_.pop_back();
    // A mark above the current count (its temporaries went already) frees nothing.
    Str_FreeTemps(mark, 0);
    model_free_temps(mark);
    lastFreedPoolString_ = false;
  }

  void fail(const std::string& what) {
    if (failure_.empty()) failure_ = "step " + std::to_string(step_) + " (" + lastOp_ + "): " + what;
  }

  bool check() {
    if (!failure_.empty()) return false;
    const ::testing::AssertionResult pool = StrTest_PoolInvariants();
    if (!pool) {
      fail(pool.message());
      return false;
    }
    if (Strings.TempCount != tempCount_) {
      fail("TempCount " + std::to_string(Strings.TempCount) + ", model " + std::to_string(tempCount_));
      return false;
    }
    int64_t poolStrings = 1;  // SpaceString
    for (const auto& [s, m] : live_) {
      if (s->length != static_cast<int32_t>(m.text.size()) ||
          (s->length > 0 && std::memcmp(s->text, m.text.data(), m.text.size()) != 0)) {
        fail("text of a live string changed");
        return false;
      }
      if (m.temporary) {
        if (s->tempIndex != static_cast<int32_t>(m.slot) || Strings.temps[m.slot] != s || !s->temporary) {
          fail("temporary not at its slot");
          return false;
        }
      } else if (s->tempIndex != 0) {
        fail("permanent string in the temporary list");
        return false;
      }
      if (!m.readOnly && !m.fixed && !m.entered) {
        if (s->listIndex != STR_NO_LIST_ENTRY || s->length != 0) {
          fail("a string without text holds a list entry");
          return false;
        }
      } else if (!m.readOnly && !m.fixed) {
        ++poolStrings;
        if (s->listIndex >= Strings.pool.count || Strings.pool.list[s->listIndex] != s) {
          fail("pool string missing from the list");
          return false;
        }
      }
    }
    int64_t listed = 0;
    for (int32_t i = 0; i < Strings.pool.count; ++i) listed += Strings.pool.list[i] != STR_FREE_ENTRY ? 1 : 0;
    if (listed != poolStrings) {
      fail("list holds " + std::to_string(listed) + " live entries, model " + std::to_string(poolStrings));
      return false;
    }
    // Records: every live string plus EmptyString and SpaceString (fixed ones are the test's).
    const int64_t records = static_cast<int64_t>(live_.size()) - FIXED_RECORDS + 2;
    if (StrTest_RecordsInUse() != records) {
      fail("records in use " + std::to_string(StrTest_RecordsInUse()) + ", model " + std::to_string(records));
      return false;
    }
    if (lastFreedPoolString_) {
      // Freeing a pool string leaves used just past the last live string and its spare bytes.
      const StringTextPool& p = Strings.pool;
      const BasicString* last = p.list[p.count - 1];
      const int64_t expected = std::min<int64_t>(StrTest_Offset(last) + last->length + STR_SPARE_BYTES, p.size);
      if (last == STR_FREE_ENTRY || p.used != expected) {
        fail("used " + std::to_string(p.used) + " after a free, expected " + std::to_string(expected));
        return false;
      }
    }
    return true;
  }

 public:
  const std::string& failure() const { return failure_; }

 private:
  std::function<uint32_t()> rng_;
  std::array<char, LITERAL_BYTES> literals_{};
  std::deque<std::string> zeroTerminated_;  // a deque never moves its elements
  std::array<std::string, FIXED_RECORDS> fixedBuffers_;
  std::array<BasicString, FIXED_RECORDS> fixed_{};
  std::map<BasicString*, ModelString> live_;
  std::map<uint32_t, BasicString*> slotOwner_;
  std::vector<Slot> slots_;
  std::vector<uint32_t> marks_;
  uint32_t tempCount_ = 1;
  int32_t liveLimit_ = 40;
  int32_t step_ = 0;
  bool lastFreedPoolString_ = false;
  const char* lastOp_ = "";
  std::string failure_;
};

}  // namespace

StringModelResult StringModel_Run(std::function<uint32_t()> next, int32_t steps) {
  StringModel model(std::move(next));
  StringModelResult result;
  result.ok = model.run(steps);
  result.failure = model.failure();
  result.compactions = model.compactions;
  result.branches = model.branches;
  return result;
}
