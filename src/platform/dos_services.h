#pragma once
// The operating-system services the run relies on, behind one interface:
// the POSIX implementation for the program, and an in-memory one in the
// tests' support that runs the whole program in-process with injected
// faults. No code outside src/platform, src/read_ahead and src/threads
// touches the operating system. What the run tells ahead of its reads
// goes to the read-ahead (read_ahead/read_ahead_hints.h), not here.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/file_masks.h"

// Attribute bits of a directory entry.
enum : uint8_t {
  AttrReadOnly = 0x01,
  AttrHidden = 0x02,
  AttrSystem = 0x04,
  AttrVolume = 0x08,
  AttrDirectory = 0x10,
  AttrArchive = 0x20,
};

// Search filters. Ordinary files pass every filter, so a search for them
// alone names a bit that restricts nothing (the archive bit); a search for
// every entry names all six.
constexpr uint8_t OrdinaryFiles = AttrArchive;
constexpr uint8_t AnyEntry = AttrReadOnly | AttrHidden | AttrSystem |
                             AttrVolume | AttrDirectory | AttrArchive;

// Which directory a path leads to: device and inode (a node id in memory).
struct DirId {
  uint64_t Device = 0;
  uint64_t Inode = 0;
};

inline bool operator==(DirId a, DirId b) {
  return a.Device == b.Device && a.Inode == b.Inode;
}
inline bool operator!=(DirId a, DirId b) { return !(a == b); }

// One result of a directory search.
struct DirEntry {
  std::string Name;
  uint8_t Attr = 0;
  uint32_t Stamp = 0;  // packed date (high 16 bits) and time (low 16 bits)
  uint64_t Size = 0;
  int64_t MTime = 0;   // the modification time, seconds since the epoch
  DirId Id;            // what the entry itself is (for directories)
  // A symbolic link that leads to a directory: a system entry, which the
  // recursion never follows, but to the user it names a directory.
  bool LinkToDirectory = false;
};

// The handle of the current directory, wherever the run stands.
constexpr int InCurrentDirectory = -1;

// The entry is made for the call alone, so the sink may take its name.
using EntrySink = std::function<void(DirEntry&)>;

// How a write of the report waits on an output that takes nothing.
enum class ReportWait {
  // While the run goes on: until the output takes the text or the user
  // breaks; a blocked write cannot hold the break back.
  UntilBreak,
  // At the run's end after any other end: as long as the output takes.
  Whole,
  // At the run's end after a break: as long as the output takes some of
  // the text within a second; an output that takes nothing for that long
  // is given up, so that one break always ends the run.
  BrieflyAfterBreak,
};

// Every call returns 0 or an errno value. None throws of its own, except
// std::bad_alloc where memory for a name or path it fills runs out, which
// ends the run as any exhausted memory does. The sink handed to a search
// may throw: the exception passes out of the search call as it is, the
// directory is let go on the way, and no entry after the one that threw
// is delivered. A caller that ignores a result says why.
//
// Threads: OpenFile, OpenFileIn, ReadFile, CloseFile, Allocate and
// Release may be called from any thread at once (the workers of --jobs
// open, read and walk files and hold their reports apart, in the current
// directory and in directories the walk holds open ahead of its turn), and
// so may SearchOpenDirectory, whose sinks are then the calling thread's.
// The progress line's thread
// calls WriteConsole, ConsoleColumns and SteadyMilliseconds, and never
// writes the console at the same time as the run (platform/console_share.h).
// Every other call is the run's own thread's, and so is every call of a
// sink of the other searches.
class DosServices {
 public:
  virtual ~DosServices() = default;

  // Sets up what the run needs of the process before anything else runs:
  // descriptors 0 to 2 open, SIGPIPE ignored, Ctrl-C and SIGTERM setting
  // the break flag (break_flag.h).
  virtual void PrepareProcess() = 0;

  // Standard output. Writes as much of data as it can; `written` tells how
  // much was taken. At UntilBreak, a write interrupted while a break is
  // pending gives up with EINTR; at the run's end interrupted writes are
  // retried, and at BrieflyAfterBreak an output that takes nothing for a
  // second is given up with ETIMEDOUT.
  [[nodiscard]] virtual int WriteReport(const char* data, size_t size,
                                        size_t& written, ReportWait wait) = 0;
  [[nodiscard]] virtual int CloseReport() = 0;
  // Standard error. A failure is ignored: the console is the place that
  // would tell of it, and the report and the status do not depend on it.
  virtual void WriteConsole(std::string_view text) = 0;
  // What the progress line asks: whether standard error and standard
  // output are terminals, the console's width in columns (0 where it
  // cannot tell), and a clock that only goes forward, in milliseconds.
  [[nodiscard]] virtual bool ConsoleIsTerminal() = 0;
  [[nodiscard]] virtual bool ReportIsTerminal() = 0;
  [[nodiscard]] virtual size_t ConsoleColumns() = 0;
  [[nodiscard]] virtual uint64_t SteadyMilliseconds() = 0;

  // The physical absolute path of the current directory, no trailing '/'
  // except for the root.
  [[nodiscard]] virtual int CurrentDirectory(std::string& path) = 0;
  // The same path also where it is too long for CurrentDirectory, as the
  // C library works it out by reading every directory up to the root: for
  // the report directory, once a run.
  [[nodiscard]] virtual int PhysicalPath(std::string& path) = 0;
  [[nodiscard]] virtual int CurrentDirectoryId(DirId& id) = 0;
  // One change of directory to exactly this path (relative or absolute).
  [[nodiscard]] virtual int ChangeDirectory(const std::string& path) = 0;
  // Changes into the entry `name` of the current directory only when it is
  // still the directory `listed` that a search delivered, and no symbolic
  // link, so that ".." leads back to where the change was made. ESTALE:
  // something else stands under the name now, and the current directory
  // has not changed; so it is after any other error.
  [[nodiscard]] virtual int ChangeIntoListed(const std::string& name,
                                             DirId listed) = 0;
  // The same change into a directory held open ahead of its turn
  // (OpenListedDirectory), through that handle: only when the entry `name`
  // of the current directory still leads to it, the directory `listed`,
  // and is no symbolic link; ESTALE otherwise, as for ChangeIntoListed.
  [[nodiscard]] virtual int ChangeIntoHeld(const std::string& name, int handle,
                                           DirId listed) = 0;
  // Remembers the current directory so that ChangeToStartDir can return to
  // it even when it was renamed meanwhile; `path` receives its path.
  [[nodiscard]] virtual int RecordStartDir(std::string& path) = 0;
  [[nodiscard]] virtual int ChangeToStartDir() = 0;

  // A directory of the walk held open ahead of its turn, so that its
  // files can be listed and opened while the run is elsewhere: the entry
  // `path` (a name, after as many "../" as it lies levels above) of the
  // directory `from` (InCurrentDirectory, or one held open), only when it
  // is still the directory `listed` that a search delivered and no
  // symbolic link. ESTALE as for ChangeIntoListed; EMFILE where the
  // services would hold more directories open than leaves room for the
  // run's own files.
  [[nodiscard]] virtual int OpenListedDirectory(int from, const std::string& path,
                                                DirId listed, int& handle) = 0;
  // As SearchDirectory, of a directory held open, which stays open; but
  // from any thread, several at once (each of a handle of its own), once
  // the run's own thread has made a search: the statuses are asked on the
  // calling thread alone, which the sinks are called on, and nothing of the
  // run's own listings is touched, so the look-ahead lists directories on
  // threads of its own while the run waits for them.
  [[nodiscard]] virtual int SearchOpenDirectory(
      int handle, const FileMasks& masks, uint8_t filter, const EntrySink& sink,
      const EntrySink* subdirectories = nullptr) = 0;
  virtual void CloseDirectory(int handle) = 0;

  // Hands every entry of the current directory whose name one of `masks`
  // takes (FileMasks::Takes) and whose attributes pass `filter` (PassesFilter) to
  // `sink`, in the order the directory delivers them. Up to `threads`
  // threads may ask the entries' status at once, the run's own among
  // them (--jobs); 1 asks each on the run's thread, one after the other,
  // and gives back, before it begins, whatever earlier searches allowed
  // more took for their threads, so that a run short of memory lists as
  // --jobs=1 lists.
  // Where `subdirectories` is given, the same search hands it, whatever
  // the masks, every entry with the directory bit whose name does not
  // begin with '.' (hidden): the ones the recursion may enter. Entries
  // that the directory itself marks as no directory cost no status query
  // for it. So a directory of the walk is read once for both.
  // Whatever the number, the entries come to the sinks on the run's thread,
  // in the same order and with the same facts. The return value is the
  // error that stopped the search, 0 when it ran to its end.
  [[nodiscard]] virtual int SearchDirectory(
      const FileMasks& masks, uint8_t filter, const EntrySink& sink,
      size_t threads = 1, const EntrySink* subdirectories = nullptr) = 0;

  // The entry that `path` (relative to the current directory, or
  // absolute) names, as a search of its directory would deliver it:
  // attribute bits, stamp, size and time, its identity, and whether a
  // link leads to a directory; its Name is the path's last component.
  // ENOENT where nothing has that name.
  [[nodiscard]] virtual int StatusOfEntry(const std::string& path,
                                          DirEntry& entry) = 0;

  // A list of names to report (--files-from): the file `path`, or
  // standard input for "-", opened for reading as it is, a pipe or a
  // terminal included. ReadList takes what one read gives, up to `count`
  // bytes, so that a list that comes slowly is reported as it comes;
  // `got` 0 is the list's end (or a break, which the caller looks at).
  [[nodiscard]] virtual int OpenList(const std::string& path, int& handle) = 0;
  [[nodiscard]] virtual int ReadList(int handle, char* buffer, size_t count,
                                     size_t& got) = 0;
  virtual void CloseList(int handle) = 0;

  // A listed file, opened for reading in the current directory, and its
  // size at the open. An entry that is no longer a regular file fails to
  // open.
  [[nodiscard]] virtual int OpenFile(const std::string& name, int& handle,
                                     uint64_t& size) = 0;
  // The same of the directory `directory` holds open (InCurrentDirectory:
  // OpenFile).
  [[nodiscard]] virtual int OpenFileIn(int directory, const std::string& name,
                                       int& handle, uint64_t& size) = 0;
  // Reads up to `count` bytes; fewer only at the end of the file.
  [[nodiscard]] virtual int ReadFile(int handle, uint8_t* buffer,
                                     size_t count, size_t& got) = 0;
  virtual void CloseFile(int handle) = 0;

  // Heap blocks the run owns explicitly; nullptr when memory is exhausted.
  // Memory that runs out here gives back the memory set aside for the
  // run's end, exactly as when operator new finds none (spare_memory.h),
  // whichever services these are.
  [[nodiscard]] void* Allocate(size_t size);
  // A block of the memory that is free alone, for a probe of the room that
  // threads would take: nothing held for the run goes back for it, and the
  // memory set aside stays.
  [[nodiscard]] void* AllocateFree(size_t size) { return AllocateBlock(size); }
  virtual void Release(void* block) = 0;

 private:
  // The block itself, from wherever the services take it; nullptr when
  // there is none to be had.
  [[nodiscard]] virtual void* AllocateBlock(size_t size) = 0;
};
