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

// One hour of local time that follows the clock second for second, kept
// so that the files of a directory made within the same hour cost one
// conversion between them, not one each. Its first and last second are
// converted before it is used: the same date, hour, offset, zone and
// daylight flag at both ends, and the minutes and seconds running from
// 00:00 to 59:59, prove that no change of offset and no leap second lies
// between (no zone changes its offset and back again within an hour).
struct LocalHour {
  enum class Proof { Unknown, Holds, Fails };
  bool Known = false;  // Start and Local hold the hour of the last conversion
  Proof State = Proof::Unknown;
  int64_t Start = 0;   // its first second, since the epoch
  std::tm Local{};     // the local time then, minute and second 0
  // Once the hour is proven and its year packs without a clamp, the packed
  // stamp of its first second (PackStamp); 0 otherwise. Any second of the
  // hour packs as this with its minute and second put in.
  uint32_t Stamp = 0;
};

// As LocalTimeOf, exactly, through the hour kept: a time in the hour of
// the last conversion costs none of its own once that hour is proven, and
// a time outside it is converted and its hour kept instead. The hour holds
// for the zone in force when it was kept; start it afresh (LocalHour{})
// wherever the zone may have changed.
bool LocalTimeOf(int64_t seconds, std::tm& local, long& offset,
                 LocalHour& hour);

// The packed date and time (PackStamp) of `seconds` in local time, through
// the hour kept; a year that does not fit the broken-down form is clamped
// like any other.
uint32_t LocalStamp(int64_t seconds, LocalHour& hour);
