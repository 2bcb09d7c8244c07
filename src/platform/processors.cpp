/*
 * Counts the processors in the calling thread's affinity mask.
 */
#include "platform/processors.h"

#include <sched.h>

size_t AvailableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Fails too where the kernel's mask outgrows cpu_set_t.
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<size_t>(count) : 1;
}
