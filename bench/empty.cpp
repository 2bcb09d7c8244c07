// The reference for peak memory: the start of trovik's main without the
// run, so that it loads the same C++ runtime and nothing else.

#include <string>
#include <vector>

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return args.empty() ? 0 : 1;
}
