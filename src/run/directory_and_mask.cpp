#include "run/directory_and_mask.h"

FilespecParts CutFilespec(const std::string& filespec) {
  size_t slash = filespec.rfind('/');
  if (slash == std::string::npos) return FilespecParts{"", filespec};
  return FilespecParts{filespec.substr(0, slash + 1), filespec.substr(slash + 1)};
}

std::string AdjustDirectoryPart(std::string directoryPart) {
  if (directoryPart.size() > 1 && directoryPart.back() == '/') {
    directoryPart.back() = ' ';
  }
  return directoryPart;
}

std::string DirectoryToChange(const std::string& adjusted) {
  if (adjusted.size() > 1 && adjusted.back() == ' ') {
    return adjusted.substr(0, adjusted.size() - 1);
  }
  return adjusted;
}
