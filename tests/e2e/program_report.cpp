// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/e2e/program_report.h"

#include <cstdio>

void ProgramReport_Replace(const std::string& marker, const std::string& text) {
  const std::string partial = marker + ".part";
  std::FILE* file = std::fopen(partial.c_str(), "w");
  if (file == nullptr) return;
  std::fputs(text.c_str(), file);
  // Closing flushes the buffered text, so it must come before the rename, or a reader could find
  // an incomplete report.
  std::fclose(file);
  std::rename(partial.c_str(), marker.c_str());
}
