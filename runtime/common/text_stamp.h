// SPDX-License-Identifier: GPL-2.0-or-later
// The text stamp: one word that moves on whenever a field that PRINT and the glyph drawer work out
// ahead may have changed, so that what they worked out is tested by one compare.
#pragma once

#include <cstdint>

// What is covered: of every image record its kind (valid, isText, isConsole), size, depth, pixels,
// colorMask, foreColor and backColor, font, printMode, textTop and textBottom; and the font tables
// and glyph bitmaps. Every writer of any of them calls TextStamp_Bump afterwards (a writer that
// stores the value the field had already may skip it). Which record is WriteImage is not covered:
// the text paths key on the record as well.
struct TextStampState {
  // 0 is never a stamp: what is worked out starts with it, so it never matches.
  uint64_t value = 1;
};
// NOTE: never reset. A value once handed out must never come back, or something worked out before
// the reset could be taken for what the fields hold after it; 64 bits do not wrap.
extern TextStampState TextStamp;

inline void TextStamp_Bump() { ++TextStamp.value; }
