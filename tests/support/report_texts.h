#pragma once
// What many tests expect to see, said once: the banner is the program's
// own; the heading and the dates are written as the report writes them.

#include <cstdint>
#include <ctime>
#include <string>

#include "run/run_context.h"

// The console's first lines in every run but --version.
inline const std::string ConsoleBanner = Banner;

// A directory's heading and count line: "Processing Directory: PATH ... REST".
inline std::string Heading(const std::string& path, const std::string& rest) {
  return "Processing Directory: " + path + " ... " + rest + "\n";
}

// A file's date and time as the listing packs them: the date in the high
// 16 bits, the time (hours, minutes, seconds / 2) in the low 16.
constexpr uint32_t PackedStamp(unsigned year, unsigned month, unsigned day,
                               unsigned time = 0) {
  return ((year - 1980) << 9 | month << 5 | day) << 16 | time;
}

// The day the tests date their files on: packed, and as the file system
// holds it (midnight UTC).
constexpr uint32_t March7th1991 = PackedStamp(1991, 3, 7);
constexpr time_t March7th1991Seconds = 668304000;
