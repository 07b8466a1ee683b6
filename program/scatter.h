// The scatter program: the program thread's routine.
#pragma once

// Thread entry; ignores its argument and never returns.
int ScatterProgram(void* unused);
