#pragma once
// The built program as a child process whose standard output the test
// chooses and reads at its own pace, and may signal meanwhile. Each wait
// ends as soon as its condition holds and gives up only after a generous
// limit: a child that hangs fails the test and is killed instead of hanging
// the test run.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

struct Child {
  Child() = default;
  ~Child();  // kills and reaps a child that still runs
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t Pid = -1;
  int Out = -1;  // the read end of its standard output when that is a pipe
  int Err = -1;  // the read end of its standard error when that is a pipe
};

// Starts argv (argv[0] a path) in `directory` with TZ=UTC0, standard input
// from /dev/null, standard output on `outFd` and standard error on `errFd`,
// each on a pipe when it is -1, and the signals the program relies on at
// their defaults.
void StartChild(Child& child, const std::vector<std::string>& argv,
                const std::string& directory, int outFd = -1, int errFd = -1);

// TROVIK_BINARY followed by `args`.
std::vector<std::string> Trovik(const std::vector<std::string>& args);

// Everything up to the end of the output; reading gives up, failing the
// test, when nothing comes for a minute or more than `limit` bytes come.
std::string ReadToEnd(int fd, size_t limit = size_t{1} << 30);

// Exactly `count` bytes, or fewer at the end of the output.
std::string ReadSome(int fd, size_t count);

// The exit status, or 128 + the signal that ended it; -1, failing the test,
// when it has not ended within `patience` (it is killed then).
int WaitForExit(Child& child,
                std::chrono::seconds patience = std::chrono::seconds(60));

// Waits until the pipe `fd` holds as much as it can take, so that its
// writer blocks; false, failing the test, when it never fills.
bool WaitUntilPipeIsFull(int fd);

// Waits until the child has taken `signal`, sent to it, and sleeps again,
// blocked in whatever the signal led it to; false, failing the test, when
// that does not come.
bool WaitUntilSignalIsTaken(const Child& child, int signal);
