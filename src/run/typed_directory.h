#pragma once

#include <string>

#include "platform/dos_services.h"

// Changes into the directory the user typed. Each component is tried as
// typed, then, where no directory has that name, as the first entry, in
// byte order, that equals it with ASCII letters compared case-insensitively:
// typed names come from a world of case-insensitive names. Returns 0 or the error of the failing component
// as typed; the current directory is then undefined (the caller returns to
// its start).
int ChangeToTypedDirectory(DosServices& services, const std::string& path);
