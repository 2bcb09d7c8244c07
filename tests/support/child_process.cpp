#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto Patience = std::chrono::seconds(60);

// Leaves -1 behind through the reference, so a second call on the same variable closes nothing.
void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Runs in the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void BecomeChild(char** argv, char** envp, const char* directory,
                              int outFd, int errFd) {
  int null = open("/dev/null", O_RDONLY);
  if (null < 0 || dup2(null, STDIN_FILENO) < 0 || dup2(outFd, STDOUT_FILENO) < 0 ||
      dup2(errFd, STDERR_FILENO) < 0 || chdir(directory) != 0) {
    _exit(127);
  }
  // The program starts with standard input, output and error alone, as
  // from a shell: a descriptor the test process inherited (from the test
  // runner, say) would take one of the few that a test with a low
  // descriptor limit leaves it, and the sanitizers' runtime needs two of
  // them for a pipe of its own.
  closefrom(STDERR_FILENO + 1);
  // What the test process ignores or blocks must not carry over: the
  // program has to show it sets up its own signals.
  for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGXFSZ}) {
    ::signal(signal, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(argv[0], argv, envp);
  _exit(127);
}

}  // namespace

Child::~Child() {
  // The check matters beyond saving work: kill with pid -1 would signal every process the user may
  // signal.
  if (Pid > 0) {
    kill(Pid, SIGKILL);
    while (waitpid(Pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  CloseIfOpen(Out);
  CloseIfOpen(Err);
}

std::vector<std::string> Trovik(const std::vector<std::string>& args) {
  std::vector<std::string> argv{TROVIK_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

void StartChild(Child& child, const std::vector<std::string>& argv,
                const std::string& directory, int outFd, int errFd) {
  int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
  if ((outFd < 0 && pipe2(outPipe, O_CLOEXEC) != 0) ||
      (errFd < 0 && pipe2(errPipe, O_CLOEXEC) != 0)) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return;
  }
  std::vector<std::string> copies(argv);
  std::vector<char*> pointers;
  for (std::string& arg : copies) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  std::vector<std::string> environment{"TZ=UTC0"};
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (std::strncmp(*variable, "TZ=", 3) != 0) environment.push_back(*variable);
  }
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    BecomeChild(pointers.data(), envp.data(), directory.c_str(),
                outFd >= 0 ? outFd : outPipe[1], errFd >= 0 ? errFd : errPipe[1]);
  }
  if (outFd < 0) close(outPipe[1]);
  if (errFd < 0) close(errPipe[1]);
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    if (outFd < 0) close(outPipe[0]);
    if (errFd < 0) close(errPipe[0]);
    return;
  }
  child.Pid = pid;
  child.Out = outFd < 0 ? outPipe[0] : -1;
  child.Err = errFd < 0 ? errPipe[0] : -1;
}

// Waits with poll before each read, so the minute of patience starts anew whenever bytes arrive;
// slow but steady output does not time out. A read error ends the text just as the end of the
// output does.
std::string ReadToEnd(int fd, size_t limit) {
  std::string text;
  char buffer[65536];
  for (;;) {
    pollfd ready = {fd, POLLIN, 0};
    int n = poll(&ready, 1,
                 static_cast<int>(Patience / std::chrono::milliseconds(1)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ADD_FAILURE() << "no end of output after " << text.size() << " bytes";
      return text;
    }
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return text;
    text.append(buffer, static_cast<size_t>(got));
    // Checked after appending, so the returned text can exceed the limit by up to one buffer.
    if (text.size() > limit) {
      ADD_FAILURE() << "more output than the " << limit << " bytes expected";
      return text;
    }
  }
}

std::string ReadSome(int fd, size_t count) {
  std::string text;
  while (text.size() < count) {
    char buffer[65536];
    // Asks for no more than is still wanted, so that later bytes stay in the pipe for the next
    // reader.
    ssize_t got = read(fd, buffer, std::min(sizeof buffer, count - text.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  return text;
}

// Polls with WNOHANG every 2 ms, since waitpid itself has no time limit. A child that was never
// started or is already reaped gives -1 without failing the test.
int WaitForExit(Child& child, std::chrono::seconds patience) {
  if (child.Pid <= 0) return -1;
  auto deadline = Clock::now() + patience;
  int status = 0;
  for (;;) {
    pid_t done = waitpid(child.Pid, &status, WNOHANG);
    if (done == child.Pid) break;
    if (done < 0 && errno != EINTR) {
      ADD_FAILURE() << "waitpid: " << std::strerror(errno);
      return -1;
    }
    if (Clock::now() > deadline) {
      ADD_FAILURE() << "the program did not end";
      return -1;  // the destructor kills it
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The system may reuse the number once the child is reaped; clearing it keeps the destructor
  // from killing a stranger.
  child.Pid = -1;
  // An exit with 3 gives 3; an end by SIGTERM, signal 15, gives 128 + 15 = 143.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Compares the bytes queued with the pipe's capacity and takes none out, so nobody else may be
// reading meanwhile.
bool WaitUntilPipeIsFull(int fd) {
  int capacity = fcntl(fd, F_GETPIPE_SZ);
  if (capacity <= 0) {
    ADD_FAILURE() << "F_GETPIPE_SZ: " << std::strerror(errno);
    return false;
  }
  auto deadline = Clock::now() + Patience;
  for (;;) {
    int held = 0;
    if (ioctl(fd, FIONREAD, &held) != 0) {
      ADD_FAILURE() << "FIONREAD: " << std::strerror(errno);
      return false;
    }
    if (held >= capacity) return true;
    if (Clock::now() > deadline) {
      ADD_FAILURE() << "the pipe never filled: " << held << " of " << capacity;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

namespace {

// The child's state and whether `signal` is still pending, from its status
// file; false when the file cannot be read.
bool ReadSignalState(pid_t pid, int signal, bool& asleep, bool& pending) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  if (!status) return false;
  // Signal n is bit n - 1 of the hexadecimal masks: SIGINT, number 2, gives 0x2.
  const unsigned long long bit = 1ULL << (signal - 1);
  asleep = false;
  pending = false;
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("State:", 0) == 0) {
      asleep = line.find("S (sleeping)") != std::string::npos;
    } else if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) {
      // SigPnd covers signals sent to the thread, ShdPnd those sent to the whole process, as kill
      // does; either one counts. Both labels are 7 characters long, and stoull skips the tab after
      // them.
      if ((std::stoull(line.substr(7), nullptr, 16) & bit) != 0) pending = true;
    }
  }
  return true;
}

}  // namespace

// kill has woken the child by the time it returns, and only the child
// itself takes the signal off the pending set; so once it is off and the
// child sleeps, the child has run the handler and blocked again.
bool WaitUntilSignalIsTaken(const Child& child, int signal) {
  auto deadline = Clock::now() + Patience;
  for (;;) {
    bool asleep = false, pending = false;
    if (!ReadSignalState(child.Pid, signal, asleep, pending)) {
      ADD_FAILURE() << "no status of process " << child.Pid;
      return false;
    }
    if (asleep && !pending) return true;
    if (Clock::now() > deadline) {
      ADD_FAILURE() << "the signal was never taken, or the child never slept";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}
