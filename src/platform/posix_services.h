#pragma once
// The services on a POSIX system: standard output and standard error, the
// process's current directory, readdir and lstat, open and read, and a
// window of the read plan's files opened ahead of their turn.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_services.h"
#include "platform/local_time.h"
#include "platform/read_ahead_window.h"

class PosixServices : public DosServices {
 public:
  PosixServices() = default;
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
  void ReadZoneOnce();

  int StartDirFd = -1;  // the starting directory, open for fchdir
  bool ZoneRead = false;  // tzset done
  LocalHour StampHour;    // of the listing's last stamp
  ReadAheadWindow Window;
};
