// SPDX-License-Identifier: GPL-2.0-or-later
// LINE, its boxes, clipping to the view port and coordinate mapping.
#pragma once

#include <cstdint>

constexpr int32_t LINE_HAS_FIRST = 1;
constexpr int32_t LINE_STEP_SECOND = 2;
constexpr int32_t LINE_STEP_FIRST = 4;
constexpr int32_t LINE_HAS_COLOR = 8;
constexpr int32_t LINE_HAS_STYLE = 16;

constexpr int32_t LINE_BOX_NONE = 0;
constexpr int32_t LINE_BOX_OUTLINE = 1;
constexpr int32_t LINE_BOX_FILLED = 2;

constexpr int32_t LINE_STYLE_SOLID = 0xFFFF;

// LINE [[STEP](x1, y1)]-[STEP](x2, y2)[, color[, B|BF[, style]]] on WriteImage.
void Graphics_Line(float x1, float y1, float x2, float y2, uint32_t color, int32_t boxType, int32_t style,
                   int32_t flags);
// Maps, clips and draws one styled segment given in logical coordinates.
void Graphics_StyledLine(float x1, float y1, float x2, float y2, uint32_t color, int32_t style);
// Clips a physical segment to the inclusive rectangle; 1 if visible. Moves the end points in
// place; skip = how many pixels the start point moved.
int32_t Graphics_ClipLine(int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2, int32_t left, int32_t top, int32_t right,
                          int32_t bottom, int32_t* skip);
// Maps, clips and fills a box given in logical coordinates.
void Graphics_FillBox(float x1, float y1, float x2, float y2, uint32_t color);
// Clips and draws an unstyled segment in physical coordinates.
void Graphics_PlainLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color);
