#include <string>
#include <vector>

#include "platform/posix_services.h"
#include "run/run_context.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  PosixServices services;
  return RunTrovik(services, args);
}
