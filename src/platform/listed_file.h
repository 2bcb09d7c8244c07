#pragma once
// The one way a listed file is opened on a POSIX system, at its turn or
// ahead of it, so that nothing opened early is let through that its turn
// would turn away.

#include <cstdint>
#include <string>

// Opens the entry `name` of the current directory for reading and tells
// its size at the open; 0 or an errno value. Only a regular file opens: a
// directory gives EISDIR, a device, FIFO or socket ENXIO, and none of them
// is waited on.
int OpenListedFile(const std::string& name, int& handle, uint64_t& size);

// Closes a descriptor that OpenListedFile gave.
void CloseListedFile(int handle);
