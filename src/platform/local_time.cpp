#include "platform/local_time.h"

#include "platform/directory_rules.h"

bool LocalTimeOf(int64_t seconds, std::tm& local, long& offset) {
  time_t time = static_cast<time_t>(seconds);
  if (localtime_r(&time, &local) == nullptr) return false;
  offset = local.tm_gmtoff;
  return true;
}

bool UtcTimeOf(int64_t seconds, std::tm& utc) {
  time_t time = static_cast<time_t>(seconds);
  return gmtime_r(&time, &utc) != nullptr;
}

uint32_t LocalStamp(int64_t seconds) {
  std::tm local{};
  long offset = 0;
  if (!LocalTimeOf(seconds, local, offset)) {
    // Only a year beyond an int fails; the clamp has the answer for it.
    local.tm_year = seconds < 0 ? 0 : 9999;
  }
  return PackStamp(local);
}
