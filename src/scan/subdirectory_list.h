#pragma once
// The subdirectories of one directory that the walk will enter, in
// ascending byte order of their names, as the files of a directory are:
// the order a directory delivers its entries in is its own, and may differ
// from one listing of it to the next.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/dos_services.h"
#include "report/report.h"
#include "scan/scan_context.h"

struct Subdirectory {
  std::string Name;
  DirId Id;
};

// Each record's memory is asked of the services, as a file record's is,
// and goes back to them with the list.
class SubdirectoryList {
 public:
  explicit SubdirectoryList(DosServices& services) : Services(services) {}
  // Moved as its level is onto the walk's stack; never copied.
  SubdirectoryList(SubdirectoryList&& other) noexcept;
  SubdirectoryList& operator=(SubdirectoryList&&) = delete;
  ~SubdirectoryList();

  size_t Size() const { return Records.size(); }
  const Subdirectory& operator[](size_t i) const { return *Records[i]; }

  // The entry's name is taken. False without memory for the record.
  bool Add(DirEntry& entry);
  // By NameLess; names of one directory are never equal.
  void Sort();
  // Every record given back.
  void Clear();

 private:
  DosServices& Services;
  std::vector<Subdirectory*> Records;
};

// Lists the current directory's subdirectories that `qualifies` takes,
// sorted. Memory is what it is for the file list (BuildFileList): where it
// runs out while threads held some, the run goes on without them and the
// list is made once more; without memory for the list then, the report
// gets the file list's memory message and the run ends. A search that
// fails leaves what it delivered in the list; its error is returned, 0
// when it ran to its end.
int BuildSubdirectoryList(ScanContext& scan, ReportContext& report,
                          bool (*qualifies)(const DirEntry&),
                          SubdirectoryList& list);
