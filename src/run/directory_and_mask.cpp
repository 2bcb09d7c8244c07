/*
 * Cuts a filespec after its last '/' and turns the directory half into a path to enter or a text
 * to show.
 */
#include "run/directory_and_mask.h"

#include "run/command_line.h"

FilespecParts CutFilespec(const std::string& filespec) {
  size_t slash = filespec.rfind('/');
  if (slash == std::string::npos) return FilespecParts{"", filespec};
  return FilespecParts{filespec.substr(0, slash + 1), filespec.substr(slash + 1)};
}

std::string DirectoryToChange(const std::string& directoryPart) {
  if (directoryPart.size() > 1) {
    return directoryPart.substr(0, directoryPart.size() - 1);
  }
  return directoryPart;
}

std::string ShownDirectory(const std::string& directoryPart) {
  std::string shown = UpCaseString(directoryPart);
  // "pics/" becomes "PICS ", while "/" and an empty part keep their length.
  if (shown.size() > 1) shown.back() = ' ';
  return shown;
}
