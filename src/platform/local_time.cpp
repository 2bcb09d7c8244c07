#include "platform/local_time.h"

#include "platform/directory_rules.h"

namespace {

constexpr int64_t SecondsAnHour = 3600;

bool SameHour(const std::tm& a, const std::tm& b) {
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon &&
         a.tm_mday == b.tm_mday && a.tm_hour == b.tm_hour &&
         a.tm_wday == b.tm_wday && a.tm_yday == b.tm_yday &&
         a.tm_isdst == b.tm_isdst && a.tm_gmtoff == b.tm_gmtoff &&
         a.tm_zone == b.tm_zone;
}

// The conversion of `seconds` is the kept hour's at that minute and second.
bool ConvertsInHour(int64_t seconds, const std::tm& hourStart, int minute,
                    int second) {
  std::tm local{};
  long offset = 0;
  return LocalTimeOf(seconds, local, offset) && SameHour(local, hourStart) &&
         local.tm_min == minute && local.tm_sec == second;
}

bool HourHolds(const LocalHour& hour) {
  return ConvertsInHour(hour.Start, hour.Local, 0, 0) &&
         ConvertsInHour(hour.Start + SecondsAnHour - 1, hour.Local, 59, 59);
}

bool InHour(const LocalHour& hour, int64_t seconds) {
  return hour.Known && seconds >= hour.Start &&
         seconds - hour.Start < SecondsAnHour;
}

// PackStamp clamps the years outside 1980 to 2107 to a fixed stamp, which
// no minute or second may be added to.
uint32_t StampOfProvenHour(const std::tm& local) {
  int year = local.tm_year + 1900;
  return year >= 1980 && year <= 2107 ? PackStamp(local) : 0;
}

}  // namespace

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

bool LocalTimeOf(int64_t seconds, std::tm& local, long& offset,
                 LocalHour& hour) {
  bool inHour = InHour(hour, seconds);
  // The proof costs two conversions, so it waits for a second time in the
  // same hour: a directory whose files were made in many different hours
  // then costs no more than one conversion a file.
  if (inHour && hour.State == LocalHour::Proof::Unknown) {
    hour.State = HourHolds(hour) ? LocalHour::Proof::Holds
                                 : LocalHour::Proof::Fails;
    if (hour.State == LocalHour::Proof::Holds) {
      hour.Stamp = StampOfProvenHour(hour.Local);
    }
  }
  if (inHour && hour.State == LocalHour::Proof::Holds) {
    int64_t into = seconds - hour.Start;
    local = hour.Local;
    local.tm_min = static_cast<int>(into / 60);
    local.tm_sec = static_cast<int>(into % 60);
    offset = local.tm_gmtoff;
    return true;
  }
  if (!LocalTimeOf(seconds, local, offset)) return false;
  int64_t start = seconds - (local.tm_min * 60 + local.tm_sec);
  // An hour that failed its proof is not tried again.
  if (hour.Known && start == hour.Start &&
      hour.State == LocalHour::Proof::Fails) {
    return true;
  }
  hour.Known = true;
  hour.State = LocalHour::Proof::Unknown;
  hour.Stamp = 0;
  hour.Start = start;
  hour.Local = local;
  hour.Local.tm_min = 0;
  hour.Local.tm_sec = 0;
  return true;
}

uint32_t LocalStamp(int64_t seconds, LocalHour& hour) {
  // A file made in the proven hour of the one before, as the files of a
  // directory made together are, needs no broken-down time to copy and
  // pack.
  if (hour.Stamp != 0 && InHour(hour, seconds)) {
    auto into = static_cast<uint32_t>(seconds - hour.Start);
    return hour.Stamp | (into / 60) << 5 | (into % 60) / 2;
  }
  std::tm local{};
  long offset = 0;
  if (!LocalTimeOf(seconds, local, offset, hour)) {
    // Only a year beyond an int fails; the clamp has the answer for it.
    local.tm_year = seconds < 0 ? 0 : 9999;
  }
  return PackStamp(local);
}
