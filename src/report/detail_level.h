#pragma once

#include <cstdint>

// How much the table tells: it selects the columns and lines of each
// file's entry. How deep the walk goes and how much of a file is read is
// the walk depth's (gif/walk_depth.h), which also depends on the form.
enum class DetailLevel : uint8_t { Limited = 1, Medium = 2, Extensive = 3 };
