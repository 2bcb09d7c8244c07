#pragma once
// The services on a POSIX system: standard output and standard error, the
// process's current directory, readdir and lstat, open and read, and the
// files of a read plan opened ahead so that the device fetches them while
// the run reports the ones before.

#include <cstddef>
#include <cstdint>
#include <vector>
#include <string>
#include <string_view>

#include "platform/dos_services.h"

// At most this many files of a plan are open ahead of the run; fewer when
// the process may hold few descriptors.
constexpr size_t ReadAheadFiles = 32;
// The kernel is asked ahead for no more than this of a file: the start of
// a large one, whose rest its own read-ahead fetches as the file is read.
constexpr uint64_t ReadAheadBytes = 128 * 1024;

class PosixServices : public DosServices {
 public:
  PosixServices() = default;
  ~PosixServices() override;
  PosixServices(const PosixServices&) = delete;
  PosixServices& operator=(const PosixServices&) = delete;

  void PrepareProcess() override;
  int WriteReport(const char* data, size_t size, size_t& written,
                  bool stopOnBreak) override;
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
  int SearchSubdirectories(const EntrySink& sink) override;
  int OpenFile(const std::string& name, int& handle,
               uint64_t& size) override;
  int ReadFile(int handle, uint8_t* buffer, size_t count,
               size_t& got) override;
  void CloseFile(int handle) override;
  void PlanReads(ReadPlan plan) override;
  void EndReadPlan() override;
  void Release(void* block) override;

 private:
  void* AllocateBlock(size_t size) override;

  // A file of the plan, opened ahead of its turn; Fd is -1 when that open
  // failed, and the open at its turn then tells why.
  struct OpenedAhead {
    std::string Name;
    int Fd = -1;
    uint64_t Size = 0;
  };

  void ReadZoneOnce();
  void FillWindow();
  OpenedAhead& WindowFront() { return Window[WindowFirst]; }
  void TakeWindowFront();

  int StartDirFd = -1;  // the starting directory, open for fchdir
  bool ZoneRead = false;  // tzset done
  ReadPlan Plan;  // empty when there is none, or it has no more files
  // The plan's next files, in its order: a ring of WindowCount entries
  // from WindowFirst, so that taking the first moves none of the others.
  // It takes no memory until a plan comes, so the services can be made
  // whatever is left of it before the run.
  std::vector<OpenedAhead> Window;
  size_t WindowFirst = 0;
  size_t WindowCount = 0;
  // Descriptors the window may hold; set from the process's limit at the
  // first plan, smaller once the system has refused one.
  size_t WindowLimit = 0;
  bool WindowLimitSet = false;
  // Whether the plan's files are worth the advice, told by its first one.
  enum { AdviceUnknown, AdviceGiven, AdviceNotNeeded } Advice = AdviceUnknown;
};
