// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/common/text_stamp.h"

TextStampState TextStamp;
