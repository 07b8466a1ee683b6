/*
 * Holds the one shared pointer to the PC memory block, initially null.
 */
#include "runtime/frame/conventional_memory.h"

uint8_t* ConventionalMemory = nullptr;
