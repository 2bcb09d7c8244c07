#pragma once
// The read-ahead: the one policy of how far ahead of the run Trovik reads.
// The scan tells it of the files coming up (ReadAheadHints), the POSIX
// services of every listing, open and change of directory (ReadAheadFeed);
// it owns what acts on them:
//   - the window (read_ahead_window.h), which opens the next files of a
//     read plan ahead of their turn and asks the kernel for their bytes;
//   - the helper threads (read_ahead_helpers.h), which over a cold disk
//     open and fetch the listed files, the plan's and the subdirectories
//     the walk will enter, ahead of the listing itself;
//   - the probe, which asks the page cache whether a directory's first
//     file is in memory, and the state of the disk it leaves: unknown
//     until a probe tells, then cold (the helpers run) for the rest of the
//     run, each directory the helpers did not read ahead being asked again.
// Its numbers are in read_ahead_numbers.h.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/read_ahead_feed.h"
#include "read_ahead/read_ahead_helpers.h"
#include "read_ahead/read_ahead_hints.h"
#include "read_ahead/read_ahead_window.h"

class ReadAhead : public ReadAheadHints, public ReadAheadFeed {
 public:
  explicit ReadAhead(const ReadAheadSettings& settings = {})
      : Settings(settings), Helpers(settings) {}
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The scan's hints.
  void ExpectReads(uint64_t bytesPerFile) override;
  size_t FilesAhead(FileOrder order) override;
  void FileAhead(const std::string& name, uint64_t bytes) override;
  void EndFiles() override;
  void WillEnter(const std::string& name, DirId id) override;

  // What the services tell.
  ListingWay BeginListing(const FileMasks& masks) override;
  ProbeAnswer Probe(const char* name, const FileMasks& masks) override;
  void Hand(const char* name, unsigned char type) override;
  void BeginSubdirectoryListing() override;
  int Open(const std::string& name, int& handle, uint64_t& size) override;
  void Entered(DirId id) override;
  void Left() override;

  // What the helpers did so far, once they have done all they were
  // handed; for the tests.
  ReadAheadCounts HelperCounts();

 private:
  void StartHelpers();
  // Whether the helpers are to fetch the current list's files ahead of the
  // run: they run, the directory was not found in memory, and the listing
  // left some of its files to them unfetched.
  bool HelpersFetchTheList();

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
  // Who opens the files told ahead now, as FilesAhead last said.
  FileOrder Order = FileOrder::Listed;
  bool PlanToHelpers = false;  // the current plan's files go to them
};
