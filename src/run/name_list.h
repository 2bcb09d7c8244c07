#pragma once
// The names of a list (--files-from, --files0-from), read a chunk at a
// time as the run takes them, so that a list of any length needs no more
// memory than its longest name and one chunk.

#include <cstddef>
#include <string>

#include "platform/run_io.h"

// What one read of a list asks for: large enough that a long list costs
// few system calls, small enough to be nothing beside the report's buffer.
constexpr size_t ListChunk = 64 * 1024;

class NameList {
 public:
  NameList(RunIo& io, std::string path, char separator);
  ~NameList();
  NameList(const NameList&) = delete;
  NameList& operator=(const NameList&) = delete;

  // 0 or the error that keeps the list from being read at all.
  int Open();
  // The next name, false after the last. An empty name (an empty line,
  // two separators together) is none, as an empty argument is none. A
  // break ends the run here; a failed read ends it as a fatal failure
  // of the list.
  bool Next(std::string& name);
  // How the notes name the list.
  std::string Shown() const;

 private:
  bool ReadChunk();

  RunIo& Io;
  std::string Path;
  char Separator;
  int Handle = -1;
  std::string Buffer;  // read and not yet taken from Start on
  size_t Start = 0;
  bool Ended = false;
};
