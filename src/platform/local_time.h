#pragma once
// A time in the local time zone, as the TZ variable sets it.

#include <cstdint>
#include <ctime>

// The broken-down local time of `seconds` since the epoch and the zone's
// offset east of UTC in seconds at that time. False when the year does not
// fit the broken-down form.
bool LocalTimeOf(int64_t seconds, std::tm& local, long& offset);

// The broken-down UTC time of `seconds` since the epoch; false as above.
bool UtcTimeOf(int64_t seconds, std::tm& utc);

// The packed date and time (PackStamp) of `seconds` in local time; a year
// that does not fit the broken-down form is clamped like any other.
uint32_t LocalStamp(int64_t seconds);
