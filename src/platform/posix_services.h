#pragma once
// The services on a POSIX system: standard output and standard error, the
// process's current directory, readdir and lstat (from a few threads at
// once where --jobs allows), open and read, a window of the read plan's
// files opened ahead of their turn, and over a cold disk, helper threads
// that fetch the listed files ahead of the listing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_services.h"
#include "platform/local_time.h"
#include "platform/read_ahead_helpers.h"
#include "platform/read_ahead_window.h"
#include "platform/status_queries.h"

class PosixServices : public DosServices {
 public:
  explicit PosixServices(const ReadAheadSettings& settings = {})
      : Settings(settings), Helpers(settings), Queries(settings.MakeThread) {}
  ~PosixServices() override;
  PosixServices(const PosixServices&) = delete;
  PosixServices& operator=(const PosixServices&) = delete;

  void PrepareProcess() override;
  int WriteReport(const char* data, size_t size, size_t& written,
                  ReportWait wait) override;
  int CloseReport() override;
  void WriteConsole(std::string_view text) override;
  int CurrentDirectory(std::string& path) override;
  int PhysicalPath(std::string& path) override;
  int CurrentDirectoryId(DirId& id) override;
  int ChangeDirectory(const std::string& path) override;
  int ChangeIntoListed(const std::string& name, DirId listed) override;
  int RecordStartDir(std::string& path) override;
  int ChangeToStartDir() override;
  int SearchDirectory(std::string_view mask, uint8_t filter,
                      const EntrySink& sink) override;
  void ListWithThreads(size_t threads) override;
  int SearchSubdirectories(const EntrySink& sink) override;
  int OpenFile(const std::string& name, int& handle,
               uint64_t& size) override;
  int ReadFile(int handle, uint8_t* buffer, size_t count,
               size_t& got) override;
  void CloseFile(int handle) override;
  void ExpectReads(uint64_t bytesPerFile) override;
  size_t ReadPlanDepth() override;
  void PlanRead(const std::string& name, uint64_t bytes) override;
  void EndReadPlan() override;
  size_t FetchAheadDepth() override;
  void FetchAhead(const std::string& name, uint64_t bytes) override;
  void WillEnter(const std::string& name, DirId id) override;
  int StartThread(pthread_t& thread, void* (*body)(void*), void* arg) override;
  uint64_t FilesWorthWorkers() override;
  void Release(void* block) override;

  // What the helpers did so far, once they have done all they were
  // handed; for the tests.
  ReadAheadCounts HelperCounts();
  // The threads the listing's status queries have made so far; for the
  // tests.
  size_t ListingThreads() const { return Queries.Threads(); }

 private:
  void* AllocateBlock(size_t size) override;
  template <typename Deliver, typename Serial, typename SerialEnd>
  int SearchInBatches(std::string_view mask, bool& hand, bool& probe,
                      Deliver& deliver, Serial& serial, SerialEnd& serialEnd);
  void ReadZoneOnce();
  enum class Probed { InMemory, OnDisk, Nothing };
  Probed ProbeDisk(const char* name);
  void StartHelpers();
  // Whether the helpers are to fetch the current list's files ahead of the
  // run: they run, the directory was not found in memory, and the listing
  // left some of its files to them unfetched.
  bool HelpersFetchTheList();

  int StartDirFd = -1;  // the starting directory, open for fchdir
  bool ZoneRead = false;  // tzset done
  LocalHour StampHour;    // of the listing's last stamp
  ReadAheadSettings Settings;
  ReadAheadWindow Window;
  ReadAheadHelpers Helpers;
  uint64_t BytesPerFile = 0;  // what ExpectReads said
  // Whether the listed files' data has been found in memory: asked of each
  // directory's listing until once it is not, and the helpers run from
  // then on, where they can.
  enum class Disk { Unknown, Cold, NoHelpers } Found = Disk::Unknown;
  // With the helpers running, each directory they did not read ahead is
  // asked again: one found in memory (a tree only partly out of memory)
  // gives them nothing of its own, neither names nor plan nor the
  // subdirectories the walk will enter, which would only be opened twice.
  bool ListedWarm = false;
  bool PlanToHelpers = false;  // the current plan's files go to them
  // The names a listing has handed to the helpers but not yet queried,
  // so that the helpers' open of a file comes before the listing's status
  // query, not with it.
  static constexpr size_t ListingLag = 128;
  std::array<std::string, ListingLag> Lagging;
  // Where --jobs allows threads, the listing's status queries are asked
  // from them, a batch of names at a time.
  StatusQueries Queries;
};
