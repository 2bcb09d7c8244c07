#pragma once
// What the scan tells the read-ahead of the files it is about to read, so
// that the device may fetch them before their turn. Only hints: each open
// succeeds or fails at the file's turn as it would without them, and the
// defaults do nothing. The program's read-ahead is read_ahead.h; the
// in-memory services of the tests record what they are told. Every call
// comes from the run's own thread.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dos_services.h"

// Who opens a directory's files: the run, one after the other in the
// list's order, or the workers of --jobs, each in an order of its own.
enum class FileOrder { Listed, Any };

class ReadAheadHints {
 public:
  virtual ~ReadAheadHints() = default;

  // Each file that the listings deliver from now on will be read up to
  // this many bytes (all of a smaller one); 0, the start: nothing is read.
  virtual void ExpectReads(uint64_t bytesPerFile) { static_cast<void>(bytesPerFile); }
  // A directory's files are about to be opened in this order: how many
  // files ahead of those the run has opened (Listed) or handed to the
  // workers (Any) the read-ahead wants to know of; 0: none. The scan tells
  // that many with FileAhead before the first open, and one more as each
  // file is done (Listed) or handed out (Any), so that no more are ever
  // known ahead.
  virtual size_t FilesAhead(FileOrder order) {
    static_cast<void>(order);
    return 0;
  }
  // The next file of the list, after those told before it, and the bytes
  // that will be read of it. The name is copied where it is kept.
  virtual void FileAhead(const std::string& name, uint64_t bytes) {
    static_cast<void>(name);
    static_cast<void>(bytes);
  }
  // No more of the directory's files will be opened; what was started for
  // them is let go.
  virtual void EndFiles() {}
  // A subdirectory of the current directory that the walk will enter, one
  // call each in the walk's order, right after the search of the current
  // directory's subdirectories.
  virtual void WillEnter(const std::string& name, DirId id) {
    static_cast<void>(name);
    static_cast<void>(id);
  }
};
