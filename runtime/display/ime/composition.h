// SPDX-License-Identifier: GPL-2.0-or-later
// The input method's composition picture: the main loop takes the input method's messages one
// per input pass, draws the text being composed on CompositionSurface (the target clause white
// on black, a caret at the cursor) and feeds committed text to the keyboard; the renderer shows
// the picture at the window's top-right while a composition is under way.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <string>

#include "platform/platform.h"

constexpr int32_t COMPOSITION_SURFACE_WIDTH = 2048;
constexpr int32_t COMPOSITION_SURFACE_HEIGHT = 32;
constexpr int32_t COMPOSITION_FONT_SIZE = 29;
constexpr int32_t COMPOSITION_FONT_NAME_COUNT = 4;

// Test seam: when set, fonts are opened through it.
using CompositionFontOpener = TTF_Font* (*)(const char* file, int pointSize);

// The composition picture's process-wide state, every member at its start value.
struct CompositionPictureState {
  // Created by Composition_Start (2048 x 32, 32 bits per pixel); the record owns it.
  SDL_Surface* CompositionSurface = nullptr;
  // The TrueType fonts tried, in order, for the picture (Composition_Start stores them).
  std::string CompositionFontNames[COMPOSITION_FONT_NAME_COUNT];
  // The first of them that opened; CompositionFontFailed once all four have failed. A font file
  // is opened only when it is a regular file, never by a call that could wait, so a named pipe,
  // a folder or a device at a name counts as missing.
  // NOTE: once all four have failed, the platform's font service gives the picture its font: the
  // one it ranks first for the text being composed (one that also has the caret before one that
  // has not), taken when a change is drawn
  // and replaced when a later text needs glyphs it lacks. It stands where a Windows system has
  // the fonts folder of "WinDir", which a Linux desktop does not have.
  TTF_Font* CompositionFont = nullptr;
  int32_t CompositionFontFailed = 0;
  // Width of the picture last drawn.
  int32_t CompositionWidth = 0;
  // The file and face of the font service's font while it is CompositionFont (after the named
  // fonts failed).
  PlatformFont systemFont;
  // The test seam above; null: the font file is opened here.
  CompositionFontOpener fontOpenHook = nullptr;
};
extern CompositionPictureState Composition;

// Start-up: creates CompositionSurface and stores the font names for "WinDir" (null counts as
// empty); false when the surface cannot be created.
bool Composition_Start(const char* winDir);

// The four names: a bare file name (the working directory), then three under the fonts folder
// of the folder named by "WinDir" (null counts as empty).
void Composition_SetFontNames(const char* winDir);

// The main loop's input-method step: opens the font once a composition has begun, then handles
// the current input-method message, if any, and moves past it.
void Composition_InputPass();
// Opens the font when it is needed and has not been tried.
void Composition_OpenFont();
// Handles the head message: clears the picture, draws a change, feeds a result to the keyboard.
void Composition_HandleCurrentEvent();
// Draws the head message's string in pieces: before and after the target clause black on white,
// the clause white on black, with a caret at the cursor.
void Composition_Draw();
// The renderer's overlay: the picture at the top-right corner of the window surface.
void Composition_Overlay(SDL_Surface* window);

// Closes the font, frees the surface and puts the state above back to its start (tests).
void Composition_Reset();
