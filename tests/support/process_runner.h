#pragma once
// Runs the built program as a separate process, the way a user does, and
// captures what it writes.

#include <string>
#include <vector>

struct ProcessResult {
  int Status = -1;  // exit status; 128 + signal when killed
  std::string Out;
  std::string Err;
};

// Runs TROVIK_BINARY with `args` in `directory`, standard input from
// /dev/null, TZ=UTC0.
ProcessResult RunTrovikBinary(const std::vector<std::string>& args,
                              const std::string& directory);
// Any program (argv[0] a path) the same way, e.g. the program under a tool
// that limits it.
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::string& directory);

// Runs `command` through the shell and takes all it writes to standard
// output into `text`; true when the command exited with status 0.
bool CommandOutput(const std::string& command, std::string& text);
// `text` as one word of a shell command line, whatever bytes it holds.
std::string ShellQuoted(const std::string& text);
// Whether the shell finds `tool` on the PATH.
bool HaveTool(const std::string& tool);

// A fresh directory under the system's temporary directory, removed with
// everything in it when the value goes.
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string Path;
};

// Helpers for building trees in tests; each fails the test on error.
void WriteFile(const std::string& path, const std::string& content);
void MakeDirectory(const std::string& path);
// The physical path, as the program's heading shows it.
std::string PhysicalPath(const std::string& path);
// How many descriptors the process holds; unlike the lowest free one, not
// misled by a gap in those it inherited.
int OpenDescriptors();
