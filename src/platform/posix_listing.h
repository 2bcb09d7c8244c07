#pragma once
// The listing of the current directory on a POSIX system: readdir, the
// mask first, so that the names it turns away cost no status query, then
// each name's status (fstatat). Two ways, which the read-ahead and the
// threads allowed choose between (ListingWay), and the way can change
// within a listing once its probe has found the disk cold:
//   - one name after the other (ListInOrder): each status asked as its
//     name is read, or, where the names go to the read-ahead's helpers,
//     ListingLag names later, by when a helper's open of the file has
//     most likely fetched it;
//   - a batch of names at a time (ListInBatches): while threads ask the
//     statuses of one batch's names (status_queries.h), the run reads the
//     next batch, then delivers the first in its order.
// Either way the entries come to the sink on the run's thread, in readdir
// order and with the same facts.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos_services.h"
#include "platform/local_time.h"
#include "platform/read_ahead_feed.h"
#include "platform/status_queries.h"

// Names a listing has handed to the helpers but not yet queried.
constexpr size_t ListingLag = 128;
using LaggingNames = std::array<std::string, ListingLag>;

// Where the listing reads the directory's records, kept from listing to
// listing.
using EntryBuffer = std::unique_ptr<char[]>;

// What one listing uses: the read-ahead it tells, the stamps' hour, the
// memory of its lagging names and of its records, kept from listing to
// listing, and the
// current directory's descriptor where the walk entered it by one open for
// reading, which the listing takes and closes (-1: none, "." is opened),
// or a directory held open ahead of the walk, which stays open (Kept).
struct ListingTools {
  ReadAheadFeed& Feed;
  LocalHour& Hour;
  LaggingNames& Lagging;
  EntryBuffer& Buffer;
  int Held = -1;
  bool Kept = false;
};

// Every entry of the current directory whose name the masks take and
// whose attributes pass the filter, as DosServices::SearchDirectory hands
// them, and the subdirectories to `subdirectories` where it is given.
// `queries` asks the statuses from threads, where they are allowed (null:
// none).
int ListDirectory(ListingTools tools, StatusQueries* queries,
                  const FileMasks& masks, uint8_t filter,
                  const EntrySink& sink, const EntrySink* subdirectories);
// The entry `path` names, as a listing of its directory would deliver it
// (DosServices::StatusOfEntry).
int StatusOfPath(LocalHour& hour, const std::string& path, DirEntry& entry);
