#pragma once

#include <cstddef>

// The processors this process may run on; 1 when the system cannot tell.
size_t AvailableProcessors();
