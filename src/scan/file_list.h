#pragma once
// The matching files of one directory, in ascending byte order of their
// names; equal names keep the order the search delivered them in.

#include <cstdint>
#include <string>

struct Platform;
struct RunContext;

struct FileRecord {
  std::string Name;
  uint32_t Stamp = 0;
  uint64_t Size = 0;
  FileRecord* Next = nullptr;
};

// Builds the list of the current directory's files matching the run's
// FileMask into run.Pass.FileList and returns their number.
uint64_t BuildFileList(RunContext& run);

// Creates one record and links it in at `tail`, the end of the list being
// gathered; the list is sorted once gathering is complete (SortFileList).
// Without memory for it, writes the memory message and ends the run.
void InsertFileRecord(RunContext& run, const std::string& name, uint32_t stamp,
                      uint64_t size, FileRecord**& tail);

// Stable sort by byte order of the names.
FileRecord* SortFileList(FileRecord* head);

// Byte-wise comparison; a name that is a prefix of another is smaller.
bool NameLess(const std::string& a, const std::string& b);

// Frees the list, head first.
void FreeFileList(Platform& dos, FileRecord*& head);
