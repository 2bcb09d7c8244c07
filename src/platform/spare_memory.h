#pragma once
// Memory set aside before the run and given back the moment memory runs
// out, so that ending the run still finds what it needs: the exception
// that carries the end to the run sequence is itself made on the heap.
// The second of the program's two mutable globals, beside the break flag
// (break_flag.h): like it, it serves a handler that the runtime calls
// without any context (the new-handler), so it is held by the process,
// not by the run; it is set once per run and given back once.

// Sets the memory aside and installs the new-handler that gives it back
// and then reports the exhaustion as std::bad_alloc. False when not even
// that much memory is to be had: the run cannot start.
bool SetMemoryAside();

// Gives the memory back, if it is still set aside; the new-handler goes
// with it. Memory runs out by one of two ways, and both come here: the
// new-handler, and DosServices::Allocate, whichever services serve it.
void GiveBackSpareMemory();
