#include "run/console_hints.h"

#include "report/shown_name.h"

namespace {

bool MatchesADirectory(DosServices& services, const std::string& mask) {
  bool found = false;
  // A listing that fails has had its note; a hint needs no second one.
  // A link to a directory is a system entry, as a FIFO or a device is, but
  // 'lnk/*.gif' reports where it leads, so it is named as a directory too.
  static_cast<void>(services.SearchDirectory(
      mask, AttrDirectory | AttrHidden | AttrSystem,
      [&](const DirEntry& entry) {
        if ((entry.Attr & AttrDirectory) != 0 || entry.LinkToDirectory) {
          found = true;
        }
      }));
  return found;
}

}  // namespace

std::string IgnoredParametersNote(size_t ignored) {
  return std::to_string(ignored) +
         (ignored == 1 ? " further parameter ignored"
                       : " further parameters ignored") +
         "; quote a filespec with wildcards, as in 'pics/*.gif'";
}

std::string DirectoryNamedNote(DosServices& services,
                               const std::string& filespec,
                               const std::string& mask) {
  if (mask.find_first_of("*?") != std::string::npos) return "";
  if (!mask.empty() && !MatchesADirectory(services, mask)) return "";
  std::string name = filespec;
  if (name.size() > 1 && name.back() == '/') name.pop_back();
  std::string shown = ShownName(name);
  std::string files = shown.back() == '/' ? shown + "*.gif" : shown + "/*.gif";
  return shown + " is a directory; to report on its GIF files give '" + files +
         "'";
}
