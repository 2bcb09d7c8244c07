#include "run/typed_directory.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/directory_rules.h"

namespace {

// The all-capitals spelling of a name is the smallest of its spellings in
// byte order, so trying the case-insensitive matches in byte order also
// tries the upper-cased name before the others.
int ChangeIntoComponent(DosServices& services, const std::string& name) {
  int code = services.ChangeDirectory(name);
  if (code == 0 || name == "." || name == "..") return code;
  // Another spelling stands in only where no directory has the typed name:
  // one that exists and refuses the change is the answer, not a cue to
  // look for another.
  if (code != ENOENT && code != ENOTDIR) return code;
  std::vector<std::string> matches;
  // A search that fails finds no other spelling, and the typed name's own
  // error is the one to tell.
  static_cast<void>(services.SearchDirectory(
      "*", AnyEntry, [&](const DirEntry& entry) {
        if (entry.Name != name && SameNameIgnoringCase(entry.Name, name)) {
          matches.push_back(entry.Name);
        }
      }));
  std::sort(matches.begin(), matches.end());
  for (const std::string& match : matches) {
    if (services.ChangeDirectory(match) == 0) return 0;
  }
  return code;
}

}  // namespace

int ChangeToTypedDirectory(DosServices& services, const std::string& path) {
  if (!path.empty() && path[0] == '/') {
    int code = services.ChangeDirectory("/");
    if (code != 0) return code;
  }
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) {
      int code = ChangeIntoComponent(services, path.substr(start, end - start));
      if (code != 0) return code;
    }
    start = end + 1;
  }
  return 0;
}
