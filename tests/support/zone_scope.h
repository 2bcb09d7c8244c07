#pragma once
// TZ set for one test, and the one it found put back.

#include <time.h>

#include <cstdlib>
#include <string>

struct ZoneScope {
  explicit ZoneScope(const char* zone) {
    const char* old = std::getenv("TZ");
    Had = old != nullptr;
    if (Had) Old = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneScope() {
    if (Had) {
      setenv("TZ", Old.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  bool Had = false;
  std::string Old;
};
