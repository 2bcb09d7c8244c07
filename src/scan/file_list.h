#pragma once
// The matching files of one directory, in ascending byte order of their
// names; equal names keep the order the search delivered them in.

#include <cstdint>
#include <string>

#include "platform/run_io.h"
#include "report/gif_facts.h"
#include "report/report.h"
#include "scan/scan_context.h"

struct FileRecord : ListedFile {
  FileRecord* Next = nullptr;
  uint64_t SortKey = 0;  // SortKeyOf(Name), set by SortFileList
};

// Builds the list of the current directory's files matching the scan's
// mask into scan.FileList and returns their number; where scan.Walk says
// so, the same listing fills scan.Subdirectories. Without memory for a
// record, the report gets the memory message and the run ends; where the
// listing's threads held memory then, the list is first made once more
// without them, and every later listing goes without them too. A listing
// that fails keeps what it delivered and leaves its error in
// scan.ListingFailure.
uint64_t BuildFileList(ScanContext& scan, ReportContext& report);

// Links a record of the entry in at `tail`, the end of a list being
// gathered, and takes its name; std::bad_alloc without memory for it.
FileRecord& AppendFileRecord(RunIo& io, DirEntry& entry, FileRecord**& tail);

// The refusal of a list that does not fit in memory, a directory's files
// or its subdirectories: the report's memory message, then the run's end.
[[noreturn]] void EndForWantOfMemory(ScanContext& scan, ReportContext& report);

// From now on the run goes as --jobs=1 goes, where memory ran out while
// threads held some: the workers and the frame checks stop, the listings
// are allowed one thread, and what the workers held is back, the memory set aside for the
// run's end among it; what the listing's threads held goes back at the
// next listing. Whether the workers ran or the listings were allowed
// threads.
bool GoOnWithoutThreads(ScanContext& scan);
// As GoOnWithoutThreads, but what the listing's threads held goes back at
// once, for the directory's files still to come: by a search allowed one
// thread, of the empty mask, which no name matches, so that it reads the
// names and asks no status.
void GoOnWithoutThreadsNow(ScanContext& scan);

// Stable sort by byte order of the names; `count` is the list's length,
// so that the order is made in one allocation.
FileRecord* SortFileList(FileRecord* head, uint64_t count);

// Byte-wise comparison; a name that is a prefix of another is smaller.
bool NameLess(const std::string& a, const std::string& b);

// The first eight bytes of a name, the first the highest, zero bytes after
// a shorter name's end. Two keys that differ order their names as NameLess
// does; equal keys leave it to the names.
uint64_t SortKeyOf(const std::string& name);

// Frees the list, head first.
void FreeFileList(RunIo& io, FileRecord*& head);
// Frees the list's first record: the rest is the list.
void FreeFirstFileRecord(RunIo& io, FileRecord*& head);
