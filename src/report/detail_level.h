#pragma once

#include <cstdint>

// How much the report tells: it selects the columns, whether a file's
// blocks are walked, and how much of a file each read asks for.
enum class DetailLevel : uint8_t { Limited = 1, Medium = 2, Extensive = 3 };
