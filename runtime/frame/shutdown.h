// The shutdown sequence.
#pragma once

struct SDL_Cursor;

// The window's arrow cursor: made by start-up, freed by the shutdown; null while there is none.
extern SDL_Cursor* MainCursor;

// Stops both threads, waits for them, exits with code 0.
[[noreturn]] void Runtime_Shutdown();
