#pragma once
// Background work that must give way to the thread setting the pace.

// Lowers the calling thread's scheduling priority by steps nice levels
// (1..19); threads it starts afterwards inherit the lower priority. Lowering
// needs no rights. False where the system cannot do it for one thread.
bool LowerThisThreadPriority(int steps);

// The number of processors this process may run on (at least 1).
int UsableProcessors();
