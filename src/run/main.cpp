/*
 * Runs the program over the POSIX services, its result the exit status.
 */
#include "platform/posix_services.h"
#include "run/run_context.h"

int main(int argc, char** argv) {
  PosixServices services;
  return RunTrovik(services, argc, argv);
}
