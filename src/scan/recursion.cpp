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

namespace {

// One directory of the walk: its subdirectories in name order, and how far
// the walk has come through them.
struct Level {
  DirId Id;
  SubdirectoryList Subdirectories;
  size_t Next = 0;
};

// The level takes the subdirectories that its directory's listing
// gathered with the files; a listing that failed has been told with the
// files, and leaves what it delivered to be walked, so what lies below the
// rest is not reached.
Level StartLevel(ScanContext& scan, DirId id) {
  Level level{id, std::move(scan.Subdirectories)};
  for (size_t i = 0; i < level.Subdirectories.Size(); ++i) {
    const Subdirectory& sub = level.Subdirectories[i];
    scan.Hints.WillEnter(sub.Name, sub.Id);
  }
  return level;
}

std::string PathBelow(const std::string& path, const std::string& name) {
  return path == "/" ? "/" + name : path + "/" + name;
}

bool OnCurrentPath(const std::vector<Level>& levels, DirId id) {
  for (const Level& level : levels) {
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
// leaves the run where it stood.
bool EnterSubdirectory(ScanContext& scan, ReportContext& report,
                       const Subdirectory& sub) {
  std::string path = PathBelow(scan.BuiltPath, sub.Name);
  int code = scan.Io.Services.ChangeIntoListed(sub.Name, sub.Id);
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

}  // namespace

// Depth first and pre-order, with the levels on a stack of their own rather
// than the call stack, so that a tree thousands of levels deep is walked
// like any other.
void RecurseDirectories(ScanContext& scan, ByteReader& reader, ReportContext& report) {
  DirId top;
  int code = scan.Io.Services.CurrentDirectoryId(top);
  if (code != 0) EndRunOnFailure(scan, code, scan.BuiltPath);
  std::vector<Level> levels;
  levels.push_back(StartLevel(scan, top));
  while (!levels.empty()) {
    // A break ends the walk between two steps up or down the tree.
    CheckBreak();
    Level& level = levels.back();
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
    ProcessDirectory(scan, reader, report);
    levels.push_back(StartLevel(scan, sub.Id));
  }
}
