// Local time on Linux follows the zone rules of the date itself.
#include "fs/file_time.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <string>

namespace {

// The zone belongs to the whole process, and a change takes effect for certain only after tzset.
// HadZone tells an unset TZ from an empty one, since the two select different zones.
class ScopedTimeZone {
public:
  explicit ScopedTimeZone(const char* Zone) {
    const char* Old = std::getenv("TZ");
    HadZone = Old != nullptr;
    // The text is copied because setenv may invalidate the pointer that getenv returned.
    if (HadZone) Saved = Old;
    setenv("TZ", Zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (HadZone)
      setenv("TZ", Saved.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

private:
  bool HadZone;
  std::string Saved;
};

// File times count steps of 100 nanoseconds from 1601-01-01, and this is 1970-01-01 on that scale.
constexpr FileTime UNIX_EPOCH = 116444736000000000ull;
constexpr FileTime TICKS_PER_HOUR = 36000000000ull;

// 2024-01-15 12:00 and 2024-07-15 12:00 UTC.
constexpr FileTime WINTER_NOON = UNIX_EPOCH + 1705320000ull * 10000000;
constexpr FileTime SUMMER_NOON = UNIX_EPOCH + 1721044800ull * 10000000;

TEST(PosixTimeTest, ZoneRulesOfTheDate) {
  // In this notation the offset counts westward, so CET-1 is one hour ahead of UTC. The rules
  // stand in the string itself, so no zone database is needed: noon UTC is 13:00 in January and
  // 14:00 in July.
  ScopedTimeZone Zone("CET-1CEST,M3.5.0,M10.5.0/3");
  struct Case {
    FileTime Utc;
    int Hour;
  } Cases[] = {{WINTER_NOON + 1234567, 13}, {SUMMER_NOON + 1, 14}};
  for (const Case& C : Cases) {
    TimeValue Local;
    Local.FromFileTime(C.Utc);
    EXPECT_EQ(Local.Hour, C.Hour);
    EXPECT_EQ(Local.Minute, 0);
    EXPECT_EQ(Local.Fraction, int32_t(C.Utc % 10000000));
    FileTime Back;
    ASSERT_TRUE(Local.ToFileTime(Back));
    EXPECT_EQ(Back, C.Utc);
  }
  // 02:30 on the spring-forward day does not exist; it is taken as the hour after the gap.
  TimeValue Gap;
  Gap.Year = 2024, Gap.Month = 3, Gap.Day = 31, Gap.Hour = 2, Gap.Minute = 30;
  FileTime GapUtc;
  ASSERT_TRUE(Gap.ToFileTime(GapUtc));
  // 02:30 is read with the winter offset of one hour, which is the same moment as 03:30 summer
  // time.
  EXPECT_EQ(GapUtc, UNIX_EPOCH + 1711848600ull * 10000000); // 01:30 UTC
}

TEST(PosixTimeTest, UtcZoneAndEpoch) {
  ScopedTimeZone Zone("UTC0");
  TimeValue Epoch;
  Epoch.FromFileTime(UNIX_EPOCH);
  EXPECT_EQ(Epoch.Year, 1970);
  EXPECT_EQ(Epoch.Month, 1);
  EXPECT_EQ(Epoch.Day, 1);
  EXPECT_EQ(Epoch.Hour, 0);
  TimeValue Early;
  // 25 hours after the start of the scale is 01:00 on 2 January 1601, far before 1970, so the
  // system's time value is negative here.
  Early.FromFileTime(TICKS_PER_HOUR * 25);
  EXPECT_EQ(Early.Year, 1601);
  EXPECT_EQ(Early.Day, 2);
  EXPECT_EQ(Early.Hour, 1);
  EXPECT_EQ(Early.ToUtc64(), TICKS_PER_HOUR * 25);
}

TEST(PosixTimeTest, ComparisonsAcrossZones) {
  ScopedTimeZone Zone("EST5EDT,M3.2.0,M11.1.0");
  TimeValue Winter, Summer;
  Winter.FromFileTime(WINTER_NOON);
  Summer.FromFileTime(SUMMER_NOON);
  EXPECT_EQ(Winter.Hour, 7);
  EXPECT_EQ(Summer.Hour, 8);
  EXPECT_TRUE(Summer.IsLater(Winter));
  // The local hours 7 and 8 use different offsets, but the distance is taken in UTC and gains no
  // extra hour.
  EXPECT_EQ(Summer.ToUtc64() - Winter.ToUtc64(), SUMMER_NOON - WINTER_NOON);
}

} // namespace
