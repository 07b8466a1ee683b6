// SPDX-License-Identifier: GPL-2.0-or-later
// Sequences of string operations chosen by the input, checked against the reference model of
// the string tests: texts, the temporary list's bookkeeping and the pool's invariants.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>

#include "tests/fuzz/fuzz_support.h"
#include "tests/support/bring_up.h"
#include "tests/support/string_model.h"

namespace {

constexpr uint32_t MODULES = BRING_UP_FRAME | BRING_UP_CONVENTIONAL_MEMORY | BRING_UP_STRINGS;
// Two input bytes a choice: lengths reach past the spare bytes and the pool's first size.
constexpr size_t BYTES_PER_STEP = 6;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  BringUp_Start(MODULES);
  int32_t literal = 0;
  // The literal bytes are fixed letters, so that every input byte chooses an operation.
  auto next = [&input, &literal]() -> uint32_t {
    if (literal < STRING_MODEL_LITERAL_CHOICES) return static_cast<uint32_t>(literal++ * 7);
    return input.ConsumeIntegral<uint16_t>();
  };
  const StringModelResult run = StringModel_Run(next, static_cast<int32_t>(size / BYTES_PER_STEP) + 1);
  if (!run.ok) {
    std::fprintf(stderr, "%s\n", run.failure.c_str());
    Fuzz_Fail("string model");
  }
  BringUp_Stop(MODULES);
  return 0;
}
