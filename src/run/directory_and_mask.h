#pragma once
// The filespec cut into the directory to report and the mask of its files.

#include <string>

struct FilespecParts {
  std::string DirectoryPart;  // up to and including the last '/'; may be empty
  std::string FileMask;       // the rest
};

FilespecParts CutFilespec(const std::string& filespec);

// A trailing '/' becomes a blank, except for the root "/" alone.
std::string AdjustDirectoryPart(std::string directoryPart);

// The path handed to the change of directory: the adjusted part without the
// one blank that stands for its '/'. Empty: no change is made.
std::string DirectoryToChange(const std::string& adjusted);
