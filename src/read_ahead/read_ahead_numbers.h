#pragma once
// Every number of the read-ahead, in one place: how far ahead of the run
// it reads, how much of each file, and what it holds meanwhile. The
// reasons stand beside each; doc/design.md tells how they play together.

#include <cstddef>
#include <cstdint>

// The window (read_ahead_window.h): at most this many files of a plan are
// open ahead of the run, and known ahead of it unless helpers fetch its
// files; fewer are open when the process may hold few descriptors (half
// of its limit at most).
constexpr size_t ReadAheadFiles = 32;
// The kernel is asked ahead for no more than this of a file: the start of
// a large one, whose rest its own read-ahead fetches as the file is read.
constexpr uint64_t ReadAheadBytes = 128 * 1024;

// The helper threads that read ahead over a cold disk, as the build was
// made (TROVIK_READ_AHEAD_THREADS; 0: none, the way to weigh them).
unsigned BuiltHelperThreads();
// The helpers never fetch more than this many files, nor this many bytes
// (in whole pages), beyond what the run has opened, so that the fetching
// of a huge tree cannot push out of memory what it fetched for the run's
// next files. A listing's own names are still opened past the bound, which
// brings in their status for the listing, but their bytes are not asked.
constexpr size_t HelperFilesAhead = 16384;
constexpr uint64_t HelperBytesAhead = uint64_t{128} << 20;
// Names of the listing waiting for a helper; more are not handed.
constexpr size_t HelperNamesQueued = 512;
// An idle helper is woken for the first name that waits, and then only
// once this many more wait than helpers work: each wake-up costs the
// listing a system call.
constexpr size_t HelperNamesPerWaking = 8;
// Files of a plan, or beyond those handed to the workers, known ahead of
// the run when the helpers run and the listing left some for them to
// fetch, so that they keep ahead of the run's opens.
constexpr size_t HelperPlanDepth = 256;
// Subdirectories waiting; the last in the walk's order give way.
constexpr size_t HelperDirectoriesQueued = 1024;
// Directories kept open for the helpers to find names in.
constexpr size_t HelperDirectoriesKept = 16;
// Each helper holds two descriptors at most, and the directories kept for
// them a few more: a process that may hold fewer than this leaves them
// all to the run, whose opens must never fail for want of one.
constexpr uint64_t HelperDescriptorsNeeded = 256;
