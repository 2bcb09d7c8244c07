#include "scan/recursion.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/break_flag.h"
#include "platform/end_run.h"
#include "scan/directory_pass.h"
#include "scan/subdirectory_list.h"
#include "scan/walk_ahead.h"

namespace {

// The level takes the subdirectories that its directory's listing
// gathered with the files; a listing that failed has been told with the
// files, and leaves what it delivered to be walked, so what lies below the
// rest is not reached.
WalkLevel StartLevel(ScanContext& scan, DirId id) {
  WalkLevel level{id, std::move(scan.Subdirectories)};
  for (size_t i = 0; i < level.Subdirectories.Size(); ++i) {
    const Subdirectory& sub = level.Subdirectories[i];
    scan.Hints.WillEnter(sub.Name, sub.Id);
  }
  return level;
}

bool OnCurrentPath(const std::vector<WalkLevel>& levels, DirId id) {
  for (const WalkLevel& level : levels) {
    if (level.Id == id) return true;
  }
  return false;
}

// A failure of the walk's own way ends the run, as the one told: a failure
// already pending (of standard output, say) is told in its place.
void EndRunOnFailure(ScanContext& scan, int code, const std::string& path) {
  SetIoError(scan.Io, code, path);
  CheckIoError(scan.Io);
}

void ChangeBackUp(ScanContext& scan, DirId parent) {
  DosServices& services = scan.Io.Services;
  std::string& path = scan.BuiltPath;
  std::string parentPath = path.substr(0, path.rfind('/'));
  if (parentPath.empty()) parentPath = "/";
  int code = services.ChangeDirectory("..");
  DirId id;
  if (code == 0) code = services.CurrentDirectoryId(id);
  if (code == 0 && id != parent) code = ESTALE;
  if (code != 0) EndRunOnFailure(scan, code, parentPath);
  path = parentPath;
}

// Changes into the subdirectory only when it is the one the search saw, so
// that the way back up is the way in; a failure skips it with a note and
// leaves the run where it stood. A directory listed ahead is entered
// through the handle it is held by.
bool EnterSubdirectory(ScanContext& scan, ReportContext& report,
                       const Subdirectory& sub) {
  std::string path = PathBelow(scan.BuiltPath, sub.Name);
  DosServices& services = scan.Io.Services;
  const int held = HeldAhead(scan.Coming, sub.Id, path);
  int code = held == InCurrentDirectory
                 ? services.ChangeIntoListed(sub.Name, sub.Id)
                 : services.ChangeIntoHeld(sub.Name, held, sub.Id);
  if (code == ESTALE) {
    NoteLeftOut(scan, report, path, "changed while being read, skipped");
    return false;
  }
  if (code != 0) {
    NoteLeftOut(scan, report, path, std::strerror(code));
    return false;
  }
  scan.BuiltPath = path;
  return true;
}

// The look-ahead knows the walk's path while the walk lasts; however the
// walk ends, what it holds goes with it, and no worker is left in a file
// of a directory ahead while the run ends.
struct WalkShown {
  WalkShown(ScanContext& scan, const std::vector<WalkLevel>& levels)
      : Scan(scan) {
    scan.Coming.Levels = &levels;
  }
  ~WalkShown() {
    DropDirectoriesAhead(Scan);
    Scan.Coming.Levels = nullptr;
  }
  WalkShown(const WalkShown&) = delete;
  WalkShown& operator=(const WalkShown&) = delete;
  ScanContext& Scan;
};

}  // namespace

// Depth first and pre-order, with the levels on a stack of their own rather
// than the call stack, so that a tree thousands of levels deep is walked
// like any other.
void RecurseDirectories(ScanContext& scan, ByteReader& reader, ReportContext& report) {
  DirId top;
  int code = scan.Io.Services.CurrentDirectoryId(top);
  if (code != 0) EndRunOnFailure(scan, code, scan.BuiltPath);
  std::vector<WalkLevel> levels;
  WalkShown shown(scan, levels);
  levels.push_back(StartLevel(scan, top));
  while (!levels.empty()) {
    // A break ends the walk between two steps up or down the tree.
    CheckBreak();
    WalkLevel& level = levels.back();
    if (level.Next == level.Subdirectories.Size()) {
      levels.pop_back();
      if (!levels.empty()) ChangeBackUp(scan, levels.back().Id);
      continue;
    }
    Subdirectory sub = level.Subdirectories[level.Next++];
    if (OnCurrentPath(levels, sub.Id)) {
      NoteLeftOut(scan, report, PathBelow(scan.BuiltPath, sub.Name),
                  "directory loop, skipped");
      continue;
    }
    if (!EnterSubdirectory(scan, report, sub)) continue;
    scan.Coming.HereId = sub.Id;
    ProcessDirectory(scan, reader, report);
    levels.push_back(StartLevel(scan, sub.Id));
  }
}
