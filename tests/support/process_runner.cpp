/*
 * Runs programs as child processes and collects their output, and supplies the temporary trees,
 * paths and descriptor counts that tests need. A run goes from StartChild through ReadBoth, which
 * drains both pipes, to WaitForExit for the status. The file and directory helpers report errors
 * as non-fatal gtest failures, so the test goes on after them.
 */
#include "support/process_runner.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

#include "support/child_process.h"

namespace {

// Waits on both pipes at once: reading one to its end first could block forever once the child
// fills the other.
void ReadBoth(int outFd, int errFd, std::string& out, std::string& err) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open = 2;
  char buffer[65536];
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, not just POLLIN, since a closed pipe may report only a hangup
      // and the read then returns 0.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(fds[i].fd);
        // poll skips a negative descriptor, so the finished pipe no longer wakes the loop while
        // the other is open.
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

ProcessResult RunTrovikBinary(const std::vector<std::string>& args,
                              const std::string& directory) {
  return RunProcess(Trovik(args), directory);
}

ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::string& directory) {
  ProcessResult result;
  Child child;
  StartChild(child, argv, directory);
  // Without a child, Status stays -1 and both texts stay empty.
  if (child.Pid < 0) return result;
  ReadBoth(child.Out, child.Err, result.Out, result.Err);
  // ReadBoth closes what it has read to the end, and the system may hand those numbers out again,
  // so the child must not keep them.
  child.Out = -1;
  child.Err = -1;
  result.Status = WaitForExit(child);
  return result;
}

bool CommandOutput(const std::string& command, std::string& text) {
  text.clear();
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  char chunk[4096];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, got);
  return pclose(pipe) == 0;
}

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

bool HaveTool(const std::string& tool) {
  std::string path;
  return CommandOutput("command -v " + ShellQuoted(tool) + " 2>/dev/null", path);
}

TempDir::TempDir() {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr ? base : "/tmp") +
                        "/trovik-test-XXXXXX";
  // mkdtemp replaces the six X in place, so afterwards pattern holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
  }
  Path = pattern;
}

TempDir::~TempDir() {
  // Permissions a test took away must not keep the tree from going.
  std::string command = "chmod -R u+rwx '" + Path + "' 2>/dev/null; rm -rf '" +
                        Path + "'";
  if (system(command.c_str()) != 0) {
    ADD_FAILURE() << "could not remove " << Path;
  }
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

void MakeDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
    ADD_FAILURE() << "mkdir " << path << ": " << std::strerror(errno);
  }
}

std::string PhysicalPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) {
    ADD_FAILURE() << "realpath " << path << ": " << std::strerror(errno);
    return path;
  }
  return resolved;
}

int OpenDescriptors() {
  int open = 0;
  for (int fd = 0; fd < 4096; ++fd) {
    // F_GETFD fails on a number that is not open; descriptors from 4096 up are not counted.
    if (fcntl(fd, F_GETFD) >= 0) ++open;
  }
  return open;
}
