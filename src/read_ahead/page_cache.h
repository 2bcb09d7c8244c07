#pragma once
// What the read-ahead asks of the page cache about a listed file: whether
// its data is in memory already, and to start fetching it.

#include <cstdint>

// Whether the file's first byte is in memory, asked without waiting for
// the device. Where the system cannot tell, the answer is no.
bool StartIsInMemory(int handle);

// Whether the page cache holds the file's first page, asked without
// starting a read of it: 1 or 0, or -1 where the system cannot say (a
// kernel before Linux 6.5, or a filter that refuses the call).
int FirstPageCached(int handle);

// Asks the kernel to start reading the file's first `bytes` now. Only
// advice: where it is not taken, a later read waits for the device as it
// would without it.
void AdviseWillNeed(int handle, uint64_t bytes);
