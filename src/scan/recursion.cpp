#include "scan/recursion.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/break_flag.h"
#include "report/shown_name.h"
#include "run/end_run.h"
#include "run/run_context.h"
#include "scan/directory_pass.h"

namespace {

struct Subdirectory {
  std::string Name;
  DirId Id;
};

// One directory of the walk: the subdirectories its search delivered, in
// that order, and how far the walk has come through them.
struct Level {
  DirId Id;
  std::vector<Subdirectory> Subdirectories;
  size_t Next = 0;
};

// Only a plain directory qualifies: the attribute byte is exactly the
// directory bit, so hidden, system (a link to a directory among them) and
// marked directories are not entered, nor is anything below them.
bool Qualifies(const DirEntry& entry) {
  return entry.Attr == AttrDirectory && !entry.Name.empty() &&
         entry.Name[0] != '.';
}

// The search reads the whole directory when the level starts, so no
// descriptor stays open while deeper levels run.
Level StartLevel(RunContext& run, DirId id) {
  Level level;
  level.Id = id;
  run.Dos.Services.SearchSubdirectories([&](const DirEntry& entry) {
    if (Qualifies(entry)) level.Subdirectories.push_back({entry.Name, entry.Id});
  });
  return level;
}

std::string PathBelow(const std::string& path, const std::string& name) {
  return path == "/" ? "/" + name : path + "/" + name;
}

void SkipSubdirectory(RunContext& run, const std::string& path,
                      const char* reason) {
  WriteConsoleNote(run.Dos, ShownName(path) + ": " + reason);
  run.SkippedDirectory = true;
}

bool OnCurrentPath(const std::vector<Level>& levels, DirId id) {
  for (const Level& level : levels) {
    if (level.Id == id) return true;
  }
  return false;
}

void ChangeBackUp(RunContext& run, DirId parent) {
  Platform& dos = run.Dos;
  std::string& path = dos.BuiltPath;
  std::string parentPath = path.substr(0, path.rfind('/'));
  if (parentPath.empty()) parentPath = "/";
  int code = dos.Services.ChangeDirectory("..");
  DirId id;
  if (code == 0) code = dos.Services.CurrentDirectoryId(id);
  if (code == 0 && id != parent) code = ESTALE;
  if (code != 0) EndRunFatal(PendingIoError{code, parentPath});
  path = parentPath;
}

// Changes into the subdirectory and makes sure it is the one the search
// saw; a failure skips it with a note and leaves the run where it stood.
bool EnterSubdirectory(RunContext& run, const Level& level,
                       const Subdirectory& sub) {
  Platform& dos = run.Dos;
  std::string path = PathBelow(dos.BuiltPath, sub.Name);
  int code = dos.Services.ChangeDirectory(sub.Name);
  if (code != 0) {
    SkipSubdirectory(run, path, std::strerror(code));
    return false;
  }
  dos.BuiltPath = path;
  DirId id;
  code = dos.Services.CurrentDirectoryId(id);
  if (code != 0 || id != sub.Id) {
    ChangeBackUp(run, level.Id);
    SkipSubdirectory(run, path, "changed while being read, skipped");
    return false;
  }
  return true;
}

}  // namespace

// Depth first and pre-order, with the levels on a stack of their own rather
// than the call stack, so that a tree thousands of levels deep is walked
// like any other.
void RecurseDirectories(RunContext& run) {
  Platform& dos = run.Dos;
  DirId top;
  int code = dos.Services.CurrentDirectoryId(top);
  if (code != 0) EndRunFatal(PendingIoError{code, dos.BuiltPath});
  std::vector<Level> levels;
  levels.push_back(StartLevel(run, top));
  while (!levels.empty()) {
    CheckBreak();
    Level& level = levels.back();
    if (level.Next == level.Subdirectories.size()) {
      levels.pop_back();
      if (!levels.empty()) ChangeBackUp(run, levels.back().Id);
      continue;
    }
    Subdirectory sub = level.Subdirectories[level.Next++];
    if (OnCurrentPath(levels, sub.Id)) {
      SkipSubdirectory(run, PathBelow(dos.BuiltPath, sub.Name),
                       "directory loop, skipped");
      continue;
    }
    if (!EnterSubdirectory(run, level, sub)) continue;
    ProcessDirectory(run);
    levels.push_back(StartLevel(run, sub.Id));
  }
}
