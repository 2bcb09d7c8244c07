#pragma once
// The services over an in-memory tree, for running the whole program
// in-process: names, attributes, stamps, sizes and contents are set by the
// test, standard output and the console are captured, and faults can be
// injected at each kind of operation.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <cerrno>

#include "platform/dos_services.h"
#include "read_ahead/read_ahead_hints.h"
#include "scan/scan_tuning.h"

struct MemoryNode {
  std::string Name;
  bool IsDirectory = false;
  // Extra attribute bits as the search reports them, on top of those that
  // follow from the node (AttrDirectory, AttrHidden for a leading '.').
  uint8_t Attr = 0;
  uint32_t Stamp = 0;
  int64_t MTime = 0;  // seconds since the epoch; apart from Stamp
  std::string Content;
  // The size the search lists; the content's size when not set, so that a
  // file can shrink or grow between listing and reading.
  int64_t ListedSize = -1;
  std::vector<std::unique_ptr<MemoryNode>> Children;  // in delivery order
  // The first child of each name, so that a tree of a hundred thousand
  // names is looked up as fast as it is listed.
  std::unordered_map<std::string, MemoryNode*> ByName;
  MemoryNode* Parent = nullptr;
  uint64_t Inode = 0;
  MemoryNode* MountOf = nullptr;  // set: this entry is that directory
  // The search reports it as a symbolic link to a directory (give it
  // AttrSystem, as the listing does).
  bool LinkToDirectory = false;
};

// A listing that fails: after reading `After` entries of the directory
// (matching or not), the search stops with `Code`.
struct ListingFault {
  size_t After = 0;
  int Code = EACCES;
};

// Faults to inject; each is off at its default.
struct MemoryFaults {
  // directory path -> the failure of its listings, the file search's and
  // the recursion's alike
  std::map<std::string, ListingFault> FailListing;
  std::map<std::string, int> FailChangeInto;  // directory path -> errno
  std::map<std::string, int> FailOpen;        // file path -> errno
  std::map<std::string, uint64_t> FailReadAt;  // file path -> byte offset
  // file path -> the size the open tells, as when the file changed after
  // it was asked
  std::map<std::string, uint64_t> StaleSize;
  int64_t FailWriteAfter = -1;     // standard output takes this many bytes
  int FailWriteCode = ENOSPC;
  bool FailWriteOnce = false;      // after the failure, output takes all again
  int64_t FailAllocation = -1;     // the n-th allocation (from 1) fails
  // And so many after it: memory that ran out, not a passing refusal.
  uint64_t FailAllocationsAfter = 0;
  // The n-th thread asked for (from 1) and every later one are refused
  // with EAGAIN, as where the user's processes reach their limit.
  int64_t RefuseThreadsFrom = -1;
  int64_t BreakAfterWrite = -1;    // break once this many bytes are written
  // Once this many bytes are written, the run's thread takes back what is
  // held for it, once, as when it found no memory there.
  int64_t TakeBackAfterWrite = -1;
  bool TookBack = false;  // and something was held
  // Standard output takes this many bytes, then nothing, as a reader that
  // stopped reading: the run's write that meets the stall waits until the
  // user breaks it, as BreakAfterWrite; one after the break gives up with
  // ETIMEDOUT, as the program's does after a second; one that would wait
  // as long as the output does would never return, and the services note
  // that in Hung and end it with EIO.
  int64_t StallAfterWrite = -1;
  int FailChangeToStartDir = 0;    // errno for the change back
  int FailCurrentDirectory = 0;    // errno for the current-directory query
  int FailPhysicalPath = 0;        // errno for the slower path query
  // directory path -> the directory that a symbolic link put in its place
  // after the listing leads to
  std::map<std::string, std::string> SwappedForLink;
};

// The read-ahead's hints are recorded as they are told, so that a test can
// check what the scan said ahead of its reads.
class MemoryServices : public DosServices, public ReadAheadHints {
 public:
  MemoryServices();

  // Tree building; paths are absolute ("/a/b") or relative to the root.
  MemoryNode& AddDirectory(const std::string& path, uint8_t attr = 0);
  MemoryNode& AddFile(const std::string& path, const std::string& content,
                      uint32_t stamp = 0, uint8_t attr = 0);
  // An entry `path` that leads to the existing directory `target`, as a
  // bind mount does: the way to build a directory loop.
  void AddMount(const std::string& path, const std::string& target);
  MemoryNode* Find(const std::string& path);
  void SetCurrent(const std::string& path);
  std::string CurrentPath() const;

  MemoryFaults Faults;
  std::string Report;   // what standard output received
  std::string Console;  // what standard error received
  // Standard error and output as terminals, the console's width, and a
  // clock that moves ClockStep milliseconds at every look (it stands still
  // by default). While the console is a terminal, each write to it is kept
  // apart as well, so that a test can tell the progress line's writes from
  // the run's; ConsoleWritten() is the count, safe from any thread.
  bool ConsoleTerminal = false;
  bool ReportTerminal = false;
  size_t Columns = 80;
  uint64_t ClockStep = 0;
  std::vector<std::string> ConsoleWrites;
  size_t LineWrites() const;
  // Called at every open, before anything else of it, on the thread that
  // opens: the way a test holds the run at a file until something happened.
  std::function<void(const std::string& name)> OnOpen;
  // Called as the search of a directory held open begins, with its path,
  // on the thread that searches: the way a test holds one listing ahead
  // until another has begun.
  std::function<void(const std::string& path)> OnSearchOpen;
  // Called on the run's thread as a directory is opened ahead of its turn,
  // with its path: the way a test makes memory run out there.
  std::function<void(const std::string& path)> OnOpenListed;
  // Called on the run's thread as it is about to enter a listed
  // directory, with that directory's path: the way a test changes the
  // tree at a chosen point of the walk (Renew, say).
  std::function<void(const std::string& path)> OnChangeInto;
  // The directory at `path` is now another one under the same name, with
  // the same entries: what was listed of it before is stale.
  void Renew(const std::string& path);
  // The directories held open ahead of the walk, in the order they were
  // opened, and how many are open now.
  std::vector<std::string> OpenedAhead;
  size_t HeldDirectories() const;
  // The changes into a directory made through the handle it was held by.
  size_t EnteredHeld = 0;
  bool ReportClosed = false;
  // Standard input, for a list read from "-"; each read of a list gives at
  // most ListReadLimit bytes, as a pipe does, so that a test can cut its
  // names anywhere. The most bytes of lists open at once that the run
  // was handed, and the lists still open.
  std::string Input;
  size_t ListReadLimit = SIZE_MAX;
  size_t OpenLists = 0;
  // Every status query of a named entry, in order.
  std::vector<std::string> StatusAsked;
  bool Hung = false;  // a write waited on a stalled output for ever
  // What the run asked of its files and its start, in order: "open NAME",
  // "read NAME" (one per read request), "read list" (one per read of a
  // list) and "back to start".
  std::vector<std::string> Log;
  size_t OpenFiles() const;
  // Every file the run planned to read in the list's order, as it was
  // told (FileAhead after FilesAhead(FileOrder::Listed)): "NAME BYTES" for
  // each, in the plan's order; and whether a plan is in force.
  std::vector<std::string> PlannedReads;
  bool ReadPlanInForce = false;
  // How many files ahead of the run's opens the hints ask to be told of,
  // and at each open, how many files were planned and not yet opened (the
  // one opened among them); the plan ends at each EndFiles.
  size_t PlanDepth = 32;
  std::vector<size_t> PlannedAtOpen;
  // How many files beyond those handed to the workers the hints ask to be
  // told of (none unless a test asks), and each file told, in order:
  // "NAME BYTES".
  size_t FetchDepth = 0;
  std::vector<std::string> FetchedAhead;
  // What ExpectReads said last (0 before), and the subdirectories the
  // recursion said it would enter, in the order it said so.
  uint64_t ExpectedBytes = 0;
  std::vector<std::string> WillEnterNames;
  // The threads each file search was allowed, in order (0 for a search of
  // a directory held open, which any thread may make); memory lists on one
  // thread whatever it says.
  std::vector<size_t> ListingThreadsAsked;
  std::vector<std::string> ListingMasks;  // of the same searches
  // Whether the services hold memory for the searches' threads, as the
  // program's do from a search allowed more than one to the next allowed
  // one, which gives it back; and how often it was given back.
  bool ListingThreadsHold = false;
  size_t ListingThreadsGivenUp = 0;
  uint64_t Allocations = 0;
  uint64_t LiveBlocks = 0;
  uint64_t ThreadsAsked = 0;  // refused ones included
  // The threads made start their work only once a file has been closed:
  // a pool whose threads take nothing of the file being read.
  bool ThreadsWaitForAClose = false;
  std::atomic<uint64_t> Closes{0};
  // Every directory of two files or more goes to the workers, so that the
  // tests' small trees exercise them.
  uint64_t WorkersWorth = 2;
  // Where the images of a file the pass checks go to threads: as in the
  // program unless a test lowers them.
  uint64_t FileWorthFrames = FileWorthFramesBytes;
  uint64_t ImageWorthFrame = ImageWorthFrameBytes;
  size_t FrameWindow = FrameWindowBytes;
  // The tuning of a run over these services: WorkersWorth, and threads
  // made for real but for those Faults.RefuseThreadsFrom refuses.
  ScanTuning Tuning();

  void PrepareProcess() override;
  int WriteReport(const char* data, size_t size, size_t& written,
                  ReportWait wait) override;
  int CloseReport() override;
  void WriteConsole(std::string_view text) override;
  bool ConsoleIsTerminal() override;
  bool ReportIsTerminal() override;
  size_t ConsoleColumns() override;
  uint64_t SteadyMilliseconds() override;
  int CurrentDirectory(std::string& path) override;
  int PhysicalPath(std::string& path) override;
  int CurrentDirectoryId(DirId& id) override;
  int ChangeDirectory(const std::string& path) override;
  int ChangeIntoListed(const std::string& name, DirId listed) override;
  int ChangeIntoHeld(const std::string& name, int handle, DirId listed) override;
  int RecordStartDir(std::string& path) override;
  int ChangeToStartDir() override;
  int OpenListedDirectory(int from, const std::string& path, DirId listed,
                          int& handle) override;
  int SearchOpenDirectory(int handle, const FileMasks& masks, uint8_t filter,
                          const EntrySink& sink,
                          const EntrySink* subdirectories = nullptr) override;
  void CloseDirectory(int handle) override;
  int SearchDirectory(const FileMasks& masks, uint8_t filter,
                      const EntrySink& sink, size_t threads = 1,
                      const EntrySink* subdirectories = nullptr) override;
  int StatusOfEntry(const std::string& path, DirEntry& entry) override;
  int OpenList(const std::string& path, int& handle) override;
  int ReadList(int handle, char* buffer, size_t count, size_t& got) override;
  void CloseList(int handle) override;
  int OpenFile(const std::string& name, int& handle,
               uint64_t& size) override;
  int OpenFileIn(int directory, const std::string& name, int& handle,
                 uint64_t& size) override;
  int ReadFile(int handle, uint8_t* buffer, size_t count,
               size_t& got) override;
  void CloseFile(int handle) override;
  void Release(void* block) override;

  void ExpectReads(uint64_t bytesPerFile) override;
  size_t FilesAhead(FileOrder order) override;
  void FileAhead(const std::string& name, uint64_t bytes) override;
  void EndFiles() override;
  void WillEnter(const std::string& name, DirId id) override;

 private:
  void* AllocateBlock(size_t size) override;
  int Stalled(ReportWait wait);
  struct OpenListState {
    const std::string* Content = nullptr;
    size_t Offset = 0;
  };
  std::vector<OpenListState> Lists;  // index = handle
  struct OpenFileState {
    MemoryNode* Node = nullptr;
    uint64_t Offset = 0;
    std::string Path;
  };
  int CheckListed(const std::string& name, DirId listed, MemoryNode*& node);
  int CheckListedNode(const MemoryNode* node, DirId listed);
  int Search(MemoryNode* dir, const FileMasks& masks, uint8_t filter,
             const EntrySink& sink, const EntrySink* subdirectories);
  void NoteSearch(const FileMasks& masks, size_t threads);
  int OpenFileFrom(MemoryNode* dir, const std::string& name, int& handle,
                   uint64_t& size);
  MemoryNode* Resolve(MemoryNode* from, const std::string& path);
  std::string PathOf(const MemoryNode* node) const;

  // The run's workers open, read and close files and take blocks from
  // several threads at once (--jobs); everything else is the run's own
  // thread's.
  mutable std::mutex FileLock;
  // Searches of directories held open, from the look-ahead's threads,
  // against a renewal from the run's.
  std::mutex TreeLock;
  // The console is written from the progress line's thread too.
  mutable std::mutex ConsoleLock;
  std::atomic<uint64_t> Clock{0};
  MemoryNode Root;
  MemoryNode* Current = &Root;
  MemoryNode* StartDir = nullptr;
  uint64_t NextInode = 2;
  std::vector<OpenFileState> Files;  // index = handle; Node null when closed
  // Directories held open: index = handle; null when closed. Under
  // FileLock, as the workers open files in them.
  std::vector<MemoryNode*> Held;
  size_t PlanAhead = 0;  // planned and not yet opened
  FileOrder Order = FileOrder::Listed;  // as FilesAhead said last
};
