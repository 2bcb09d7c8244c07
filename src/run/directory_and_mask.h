#pragma once
// The filespec cut into the directory to report and the mask of its files.

#include <string>

struct FilespecParts {
  std::string DirectoryPart;  // up to and including the last '/'; may be empty
  std::string FileMask;       // the rest
};

FilespecParts CutFilespec(const std::string& filespec);

// The path handed to the change of directory: the directory part without
// its last '/', except for the root "/" alone. Empty: no change is made.
std::string DirectoryToChange(const std::string& directoryPart);

// The directory part as the report names it when it is no directory:
// upper-cased, its last '/' shown as a blank, the root "/" alone whole.
std::string ShownDirectory(const std::string& directoryPart);
