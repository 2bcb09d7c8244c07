#pragma once
// Memory set aside before the run and given back the moment memory runs
// out, so that ending the run still finds what it needs: the exception
// that carries the end to the run sequence is itself made on the heap.
// The second of the program's two mutable globals, beside the break flag
// (break_flag.h): like it, it serves a handler that the runtime calls
// without any context (the new-handler), so it is held by the process,
// not by the run; it is set once per run and given back once.
//
// Beside the spare, the memory set aside knows of memory held for the run
// that the run can do without: the workers' (scan/file_workers.h), the
// frame checks' (gif/frame_checks.h), the listing's threads and batches
// between listings (platform/status_queries.h), the look-ahead's threads
// between its batches (scan/walk_ahead.h). When
// the run's own thread finds no memory, that memory goes back first, and
// the allocation is tried again; only then is the spare given back. The
// workers' own exhaustion gives back nothing: it ends their work, not the
// run, which then needs the spare still.

#include <cstddef>

// Sets the memory aside and installs the new-handler that gives it back
// and then reports the exhaustion as std::bad_alloc. The thread that calls
// it is the run's own. False when not even that much memory is to be had:
// the run cannot start.
bool SetMemoryAside();

// Gives the memory back, if it is still set aside; the new-handler goes
// with it. Memory runs out by one of two ways, and both come here: the
// new-handler, and DosServices::Allocate, whichever services serve it.
void GiveBackSpareMemory();

// Memory that others hold for the run and give back at its thread's call,
// on that thread, once (`giveBack` with `holder`): they hold none
// afterwards. The run's thread sets it. Up to HeldMemoryHolders holders
// at once (the file workers, the frame checks of the file the pass checks
// itself, the listing's threads, and the threads that list the walk's
// directories ahead); a holder held again replaces its entry, and is then
// the last held.
constexpr size_t HeldMemoryHolders = 4;
using GiveBackMemory = void (*)(void* holder);
void HoldMemoryFor(GiveBackMemory giveBack, void* holder);
// The holder holds nothing for the run any longer.
void ForgetHeldMemory(void* holder);

// On the run's thread, with memory exhausted: the holder held last gives
// its memory back (and is forgotten), and the caller may try again. False
// where there was none to give back, or on any other thread.
bool TakeBackHeldMemory();
