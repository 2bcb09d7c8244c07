#pragma once
// Notes for a user whose command line may not say what was meant. They are
// only hints: they change neither the report nor the status.

#include <cstddef>
#include <string>

#include "platform/dos_services.h"

// "N further parameters ignored; ...": what a shell makes of an unquoted
// mask such as *.gif.
std::string IgnoredParametersNote(size_t ignored);

// The note for a filespec that names a directory instead of its files, or
// empty: a mask without '*' or '?' that is empty (the filespec ends in '/')
// or that matches a directory of the current directory, which is the
// report directory, or a symbolic link to one.
std::string DirectoryNamedNote(DosServices& services,
                               const std::string& filespec,
                               const std::string& mask);
