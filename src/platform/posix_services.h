#pragma once
// The services on a POSIX system: standard output and standard error, the
// process's current directory, the listings (posix_listing.h; readdir and
// fstatat, from a few threads at once where --jobs allows), open and read.
// What the run does with the file system is told to the read-ahead
// (read_ahead_feed.h), which may have opened a file before its turn.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/dos_services.h"
#include "platform/local_time.h"
#include "platform/posix_listing.h"
#include "platform/read_ahead_feed.h"
#include "platform/status_queries.h"
#include "threads/thread_group.h"

class PosixServices : public DosServices {
 public:
  // Without a feed the services read nothing ahead. `makeThread` makes the
  // threads of the listings' status queries.
  explicit PosixServices(ReadAheadFeed& feed, ThreadMaker makeThread = {})
      : Feed(feed), Queries(std::move(makeThread)) {}
  explicit PosixServices(ThreadMaker makeThread = {})
      : PosixServices(Plain, std::move(makeThread)) {}
  ~PosixServices() override;
  PosixServices(const PosixServices&) = delete;
  PosixServices& operator=(const PosixServices&) = delete;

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

  // The threads the listing's status queries have made so far; for the
  // tests.
  size_t ListingThreads() const { return Queries.Threads(); }

 private:
  void* AllocateBlock(size_t size) override;
  ListingTools Tools() {
    return ListingTools{Feed, StampHour, Lagging, Entries};
  }
  void ReadZoneOnce();
  void DropEntered();

  NoReadAhead Plain;
  ReadAheadFeed& Feed;
  int StartDirFd = -1;  // the starting directory, open for fchdir
  // The current directory as ChangeIntoListed entered it, open for
  // reading, until its listing takes it or the run leaves it; -1 for none.
  int EnteredFd = -1;
  // Directories held open ahead of the walk, and how many may be: a share
  // of the descriptors the process may have (0: not asked yet).
  size_t DirectoriesHeld = 0;
  size_t DirectoriesHeldLimit = 0;
  bool ZoneRead = false;  // tzset done
  LocalHour StampHour;    // of the listing's last stamp
  LaggingNames Lagging;
  EntryBuffer Entries;
  // Where --jobs allows threads, the listing's status queries are asked
  // from them, a batch of names at a time.
  StatusQueries Queries;
};
