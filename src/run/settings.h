#pragma once
// The run-wide settings, fixed once by the switches before any directory
// work and read by everything after.

#include <cstddef>
#include <cstdint>
#include <string>

enum class DetailLevel : uint8_t { Limited = 1, Medium = 2, Extensive = 3 };
enum class ExtraBytesMode : uint8_t { Ignore = 1, ShowExtras = 2, Truncate = 3 };

constexpr size_t ReadBufferSize = 32768;

struct Settings {
  bool Recurse = false;
  std::string Filespec = "*.gif";         // upper-cased when given
  std::string FilespecAsTyped = "*.gif";  // for the change of directory
  DetailLevel Level = DetailLevel::Limited;
  ExtraBytesMode ExtraBytes = ExtraBytesMode::ShowExtras;  // recorded only
  size_t ReadSize = ReadBufferSize;
};
