#include "runtime/frame/command_string.h"

std::string CommandString;
