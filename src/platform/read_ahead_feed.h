#pragma once
// What the POSIX services tell the read-ahead (read_ahead/read_ahead.h) of
// what the run does with the file system, and the few answers they need
// from it: how a listing is to go, and a file opened ahead of its turn.
// The services work without one (NoReadAhead): every file is then opened
// at its turn. Every call comes from the run's own thread.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_masks.h"

#include "platform/dos_services.h"

// How a listing of the current directory goes.
struct ListingWay {
  // Whether the first regular file it delivers is to be probed (Probe),
  // since the read-ahead does not yet know whether the disk is cold.
  bool Probe = false;
  // Whether its names go to the read-ahead (Hand) as they are read.
  bool Hand = false;
  // Whether its entries' status may be asked from threads, a batch at a
  // time; not over a disk known to be cold, where the threads' queries
  // would wait on the same inodes as the read-ahead's opens.
  bool Batches = true;
};

// What the probe of a listed file found.
enum class Probed { Nothing, InMemory, OnDisk };
struct ProbeAnswer {
  Probed Found = Probed::Nothing;  // Nothing: the next file is asked
  bool Hand = false;               // the listing's names go to the read-ahead now
};

class ReadAheadFeed {
 public:
  virtual ~ReadAheadFeed() = default;

  // A listing of the current directory with `masks` begins.
  virtual ListingWay BeginListing(const FileMasks& masks) = 0;
  // A regular file of that listing, listed with bytes: whether its data is
  // in memory. The read-ahead may open it to ask, and keep that
  // descriptor for the file's turn (Open).
  virtual ProbeAnswer Probe(const char* name, const FileMasks& masks) = 0;
  // A name of the listing, with the type its directory gives it
  // (DT_UNKNOWN where it gives none), before its status is asked.
  virtual void Hand(const char* name, unsigned char type) = 0;
  // The recursion's search of the current directory's subdirectories
  // begins: the subdirectories the walk will enter come next.
  virtual void BeginSubdirectoryListing() = 0;
  // A listed file at its turn, as OpenListedFile gives it: opened ahead
  // already, or now.
  [[nodiscard]] virtual int Open(const std::string& name, int& handle,
                                 uint64_t& size) = 0;
  // The run has entered the listed directory `id`, or left the current
  // directory some other way.
  virtual void Entered(DirId id) = 0;
  virtual void Left() = 0;
};

// The services without read-ahead.
class NoReadAhead : public ReadAheadFeed {
 public:
  ListingWay BeginListing(const FileMasks&) override { return {}; }
  ProbeAnswer Probe(const char*, const FileMasks&) override { return {}; }
  void Hand(const char*, unsigned char) override {}
  void BeginSubdirectoryListing() override {}
  int Open(const std::string& name, int& handle, uint64_t& size) override;
  void Entered(DirId) override {}
  void Left() override {}
};
