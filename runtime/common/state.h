// SPDX-License-Identifier: GPL-2.0-or-later
// Every module holds its process-wide state in one record whose members carry their start
// values. A reset builds the record again from that same definition, so no start value is ever
// written twice. Only for start-up and the tests: nothing may run on the module meanwhile.
#pragma once

#include <memory>

template <typename Record>
void State_Reset(Record& record) {
  std::destroy_at(&record);
  std::construct_at(&record);
}
