// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/frame/command_string.h"

std::string CommandString;
