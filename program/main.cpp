// SPDX-License-Identifier: GPL-2.0-or-later
#include "program/scatter.h"
#include "runtime/startup/startup.h"

// Passes the command line and the scatter routine to the runtime, whose result becomes the exit
// status.
int main(int argc, char** argv) { return Runtime_Main(argc, argv, ScatterProgram); }
