/*
 * Makes the read-ahead first, as services and run share it, and exits with the run's status.
 */
#include "platform/posix_services.h"
#include "read_ahead/read_ahead.h"
#include "run/run_context.h"

int main(int argc, char** argv) {
  ReadAhead readAhead;
  PosixServices services(readAhead);
  return RunTrovik(services, readAhead, ScanTuning{}, argc, argv);
}
