#include "support/zone_scope.h"
#include "platform/local_time.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/directory_rules.h"

namespace {

bool HasZoneFile(const std::string& name) {
  struct stat st {};
  return stat(("/usr/share/zoneinfo/" + name).c_str(), &st) == 0;
}

long OffsetAt(int64_t seconds) {
  time_t time = static_cast<time_t>(seconds);
  std::tm local{};
  localtime_r(&time, &local);
  return local.tm_gmtoff;
}

// The instants of 2021 where the zone's offset changes, to the second.
std::vector<int64_t> ChangesIn2021() {
  const int64_t start = 1609459200;  // 2021-01-01 00:00:00 UTC
  std::vector<int64_t> changes;
  for (int64_t t = start; t < start + 366 * 86400; t += 3600) {
    if (OffsetAt(t) == OffsetAt(t + 3600)) continue;
    int64_t low = t, high = t + 3600;  // the change lies in (low, high]
    while (high - low > 1) {
      int64_t middle = low + (high - low) / 2;
      (OffsetAt(middle) == OffsetAt(low) ? low : high) = middle;
    }
    changes.push_back(high);
  }
  return changes;
}

// Every field localtime_r gives, and the offset, are what the kept hour
// gives for each time in `order`, converted one after the other.
void ExpectAsLocaltime(const std::vector<int64_t>& order, const char* zone,
                       int* leapSeconds = nullptr) {
  LocalHour hour;
  for (int64_t seconds : order) {
    time_t time = static_cast<time_t>(seconds);
    std::tm want{};
    ASSERT_NE(localtime_r(&time, &want), nullptr);
    std::tm got{};
    long offset = 0;
    ASSERT_TRUE(LocalTimeOf(seconds, got, offset, hour));
    if (leapSeconds != nullptr && want.tm_sec == 60) ++*leapSeconds;
    ASSERT_TRUE(got.tm_year == want.tm_year && got.tm_mon == want.tm_mon &&
                got.tm_mday == want.tm_mday && got.tm_hour == want.tm_hour &&
                got.tm_min == want.tm_min && got.tm_sec == want.tm_sec &&
                got.tm_wday == want.tm_wday && got.tm_yday == want.tm_yday &&
                got.tm_isdst == want.tm_isdst &&
                got.tm_gmtoff == want.tm_gmtoff &&
                std::string(got.tm_zone) == want.tm_zone &&
                offset == want.tm_gmtoff)
        << zone << " at " << seconds << ": " << got.tm_hour << ":"
        << got.tm_min << ":" << got.tm_sec << " against " << want.tm_hour
        << ":" << want.tm_min << ":" << want.tm_sec;
    ASSERT_EQ(LocalStamp(seconds, hour), PackStamp(want)) << zone << seconds;
  }
}

// The times around `center` in the orders a listing may deliver stamps in:
// every second forward and backward, strides that step over hour ends,
// and a scatter that leaves the hour and comes back.
std::vector<std::vector<int64_t>> OrdersAround(int64_t center) {
  const int64_t span = 2 * 3600;
  std::vector<std::vector<int64_t>> orders(5);
  for (int64_t t = center - span; t <= center + span; ++t) orders[0].push_back(t);
  for (int64_t t = center + span; t >= center - span; --t) orders[1].push_back(t);
  for (int64_t t = center - span; t <= center + span; t += 599) orders[2].push_back(t);
  for (int64_t t = center - span; t <= center + span; t += 1801) orders[3].push_back(t);
  uint64_t state = 12345;
  for (int i = 0; i < 20000; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    orders[4].push_back(center - span +
                        static_cast<int64_t>((state >> 33) % (2 * span + 1)));
  }
  return orders;
}

// Across every change of offset in a year, whole hours and half hours, in
// rule zones and in the zone files where the system has them, the hour
// kept gives exactly localtime_r's answer.
TEST(LocalTimeTest, KeptHourGivesLocaltimeAcrossEveryChangeOfOffset) {
  const std::vector<std::string> zones = {
      "CET-1CEST,M3.5.0,M10.5.0/3",
      "EST5EDT,M3.2.0,M11.1.0",
      "LHST-10:30LHDT-11,M10.1.0,M4.1.0",  // a change of half an hour
      "NPT-5:45",
      "Europe/Berlin",
      "Australia/Lord_Howe",
      "America/St_Johns",
  };
  for (const std::string& zone : zones) {
    bool ruleZone = zone.find(',') != std::string::npos;
    bool fileZone = !ruleZone && zone.find('/') != std::string::npos;
    if (fileZone && !HasZoneFile(zone)) {
      std::cout << "[ note     ] no zone file " << zone << ", left out\n";
      continue;
    }
    ZoneScope scope(zone.c_str());
    std::vector<int64_t> changes = ChangesIn2021();
    if (ruleZone || fileZone) {
      EXPECT_EQ(changes.size(), 2u) << zone;
    }
    changes.push_back(1625140800);  // 2021-07-01 12:00 UTC, no change near
    for (int64_t change : changes) {
      for (const std::vector<int64_t>& order : OrdersAround(change)) {
        ExpectAsLocaltime(order, zone.c_str());
      }
    }
  }
}

// The stamps of a listing come through the kept hour alone, with no other
// conversion between them: each is exactly the packed local time, at the
// years where packing clamps (before 1980, after 2107) as between them,
// in a zone of whole hours and in one whose hours begin at a quarter past.
TEST(LocalTimeTest, KeptHourGivesEveryStampAsPacked) {
  const struct {
    const char* Zone;
    int64_t Offset;  // east of UTC, in seconds
  } zones[] = {{"EST5", -5 * 3600}, {"NPT-5:45", 5 * 3600 + 45 * 60}};
  for (const auto& zone : zones) {
    ZoneScope scope(zone.Zone);
    // Local midnight at the start of 1980 and of 2108, and a day between.
    for (int64_t utc : {int64_t{315532800}, int64_t{4354819200}, int64_t{1625140800}}) {
      for (const std::vector<int64_t>& order : OrdersAround(utc - zone.Offset)) {
        LocalHour hour;
        for (int64_t seconds : order) {
          time_t time = static_cast<time_t>(seconds);
          std::tm want{};
          ASSERT_NE(localtime_r(&time, &want), nullptr);
          ASSERT_EQ(LocalStamp(seconds, hour), PackStamp(want))
              << zone.Zone << " at " << seconds;
        }
      }
    }
  }
}

// A leap second makes its hour one second longer: where it falls inside a
// local hour (at 05:29:60 in India), that hour is never taken as one that
// follows the clock, and 23:59:60 shows as localtime_r shows it.
TEST(LocalTimeTest, KeptHourGivesLocaltimeAroundALeapSecond) {
  for (const char* zone : {"right/UTC", "right/Asia/Kolkata"}) {
    if (!HasZoneFile(zone)) {
      GTEST_SKIP() << "no zone file " << zone << ", which counts leap seconds";
    }
    ZoneScope scope(zone);
    int leapSeconds = 0;
    // 2016-12-31 23:59:60 UTC, 26 leap seconds after the epoch's count.
    for (const std::vector<int64_t>& order : OrdersAround(1483228826)) {
      ExpectAsLocaltime(order, zone, &leapSeconds);
    }
    EXPECT_GT(leapSeconds, 0) << zone;
  }
}

// A fresh hour is all it takes when the zone changes: the hour kept for
// the last zone would give the last zone's answer.
TEST(LocalTimeTest, FreshHourAfterAChangeOfZone) {
  const int64_t when = 803205010;  // 1995-06-15 08:30:10 UTC
  LocalHour hour;
  std::tm local{};
  long offset = 0;
  {
    ZoneScope scope("UTC0");
    for (int64_t t = when; t < when + 3; ++t) {
      ASSERT_TRUE(LocalTimeOf(t, local, offset, hour));
    }
    EXPECT_EQ(hour.State, LocalHour::Proof::Holds);
  }
  ZoneScope scope("EET-2");
  hour = LocalHour{};
  ASSERT_TRUE(LocalTimeOf(when, local, offset, hour));
  EXPECT_EQ(local.tm_hour, 10);
  EXPECT_EQ(offset, 7200);
}

// Years that do not fit the broken-down form fail as localtime_r fails,
// and leave no hour that a later time could take.
TEST(LocalTimeTest, TimeBeyondTheBrokenDownForm) {
  ZoneScope scope("UTC0");
  LocalHour hour;
  std::tm local{};
  long offset = 0;
  const int64_t huge = int64_t{1} << 62;
  EXPECT_FALSE(LocalTimeOf(huge, local, offset, hour));
  EXPECT_FALSE(LocalTimeOf(huge + 1, local, offset, hour));
  EXPECT_FALSE(hour.Known);
  EXPECT_EQ(LocalStamp(huge, hour), 0xFF9FBF7Du);
  EXPECT_EQ(LocalStamp(-huge, hour), 0x00210000u);
}

}  // namespace
