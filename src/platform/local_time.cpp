#include "platform/local_time.h"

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
