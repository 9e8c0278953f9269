/*
 * Checks TimeValue, a calendar time with a fraction of a second, in its conversions to and from
 * MS-DOS times and FileTime values and in its comparisons. The MS-DOS conversion carries
 * impossible dates through unchanged, while the conversion to FileTime refuses them and yields 0.
 * The last test sends a time through FileObject to the disk and reads it back with LookupFile, so
 * it alone sets up the sink, lead byte table and folder.
 */
#include "fs/file.h"
#include "fs/file_time.h"
#include "fs/finder.h"
#include "support/recording_sink.h"
#include "support/scoped_lead_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace {

// Checks nothing, so that tests can build dates such as month 15. Fraction counts ten-millionths
// of a second, which makes 9999999 the largest valid one.
TimeValue MakeTime(int Year, int Month, int Day, int Hour, int Minute, int Second,
                   int Fraction = 0) {
  TimeValue T;
  T.Year = Year, T.Month = Month, T.Day = Day, T.Hour = Hour, T.Minute = Minute;
  T.Second = Second, T.Fraction = Fraction;
  return T;
}

TEST(FileTimeTest, DosTime) {
  // The upper half of the value packs 7 bits of year since 1980, 4 of month and 5 of day; the
  // lower half 5 of hour, 6 of minute and 5 of seconds divided by two. 0x5A8F splits into 45, 4,
  // 15 and 0x6B2E into 13, 25, 14, which gives 2025-04-15 13:25:28.
  struct Case {
    uint32_t Dos;
    TimeValue Time;
  } Cases[] = {
      {0, MakeTime(1980, 0, 0, 0, 0, 0)},
      {0x5A8F6B2E, MakeTime(2025, 4, 15, 13, 25, 28)},
      {0xFFFFFFFF, MakeTime(2107, 15, 31, 31, 63, 62)},
  };
  for (const Case& C : Cases) {
    TimeValue T;
    // A stale fraction: the comparison fails unless FromDosTime resets it.
    T.Fraction = 77;
    T.FromDosTime(C.Dos);
    EXPECT_TRUE(T.Equals(C.Time)) << std::hex << C.Dos;
    EXPECT_EQ(T.ToDosTime(), C.Dos);
  }
  // Odd seconds are lost.
  EXPECT_EQ(MakeTime(1980, 1, 1, 0, 0, 59).ToDosTime() & 0x1F, 29u);
}

TEST(FileTimeTest, SetAndCompare) {
  TimeValue Unset;
  EXPECT_FALSE(Unset.HasValue());
  EXPECT_FALSE(Unset.IsLater(Unset));
  EXPECT_TRUE(Unset.IsLaterOrEqual(Unset));
  EXPECT_EQ(Unset.ToUtc64(), 0u);
  const TimeValue Early = MakeTime(2001, 2, 3, 4, 5, 6);
  // Later by a single fraction unit, so the comparisons must reach down to the last field.
  const TimeValue Late = MakeTime(2001, 2, 3, 4, 5, 6, 1);
  EXPECT_TRUE(Late.IsLater(Early));
  EXPECT_FALSE(Early.IsLater(Late));
  EXPECT_TRUE(Early.IsLater(Unset));
  EXPECT_TRUE(Late.IsLaterOrEqual(Late));
  EXPECT_FALSE(Early.Equals(Late));
  TimeValue Cleared = Late;
  Cleared.Clear();
  EXPECT_TRUE(Cleared.Equals(Unset));
}

// Times that no calendar holds (an MS-DOS value from a damaged archive) count as not set.
TEST(FileTimeTest, InvalidFieldsDoNotConvert) {
  const TimeValue Cases[] = {
      MakeTime(1980, 0, 0, 0, 0, 0),     MakeTime(2023, 2, 29, 0, 0, 0),
      MakeTime(2024, 4, 31, 0, 0, 0),    MakeTime(2024, 1, 1, 24, 0, 0),
      MakeTime(2024, 1, 1, 0, 60, 0),    MakeTime(2024, 1, 1, 0, 0, 62),
      MakeTime(2024, 1, 1, 0, 0, 0, -1), MakeTime(2024, 1, 1, 0, 0, 0, 10000000),
      MakeTime(1600, 12, 31, 0, 0, 0),   MakeTime(2107, 15, 31, 31, 63, 62),
  };
  for (const TimeValue& T : Cases) {
    // Starts at 1 so that the check below can tell that a refusal writes 0.
    FileTime Out = 1;
    EXPECT_FALSE(T.ToFileTime(Out)) << T.Year << "-" << T.Month << "-" << T.Day;
    EXPECT_EQ(Out, 0u);
    EXPECT_EQ(T.ToUtc64(), 0u);
  }
  EXPECT_TRUE(IsValidCalendarTime(MakeTime(2024, 2, 29, 23, 59, 59, 9999999)));
  // 2000 is divisible by 400 and has a 29 February; 1900 is divisible by 100 but not by 400 and
  // has none.
  EXPECT_TRUE(IsValidCalendarTime(MakeTime(2000, 2, 29, 0, 0, 0)));
  EXPECT_FALSE(IsValidCalendarTime(MakeTime(1900, 2, 29, 0, 0, 0)));
}

TEST(FileTimeTest, LocalRoundTripKeepsTheFraction) {
  // Summer and winter dates, so that both offsets of a zone with daylight saving are used.
  const TimeValue Cases[] = {MakeTime(2024, 1, 15, 10, 30, 45, 1234567),
                             MakeTime(2024, 7, 15, 10, 30, 45, 9999999),
                             MakeTime(1601, 1, 2, 0, 0, 0, 1), MakeTime(2099, 12, 31, 23, 59, 58)};
  // The earliest case is 2 January 1601 because FileTime starts on the 1st: midnight of that day
  // in a zone ahead of UTC would fall before the start.
  for (const TimeValue& T : Cases) {
    FileTime Utc;
    ASSERT_TRUE(T.ToFileTime(Utc)) << T.Year;
    TimeValue Back;
    Back.FromFileTime(Utc);
    EXPECT_TRUE(Back.Equals(T)) << T.Year << "-" << T.Month << " " << Back.Hour << ":"
                                << Back.Minute << ":" << Back.Second << "." << Back.Fraction;
    EXPECT_EQ(T.ToUtc64(), Utc);
  }
  TimeValue Huge;
  Huge.FromFileTime(0x8000000000000000ull);
  EXPECT_FALSE(Huge.HasValue());
}

TEST(FileTimeTest, SetTimesReachesTheFile) {
  ScopedLeadBytes Table;
  RecordingSink Sink;
  TempFolder Temp;
  const std::string Name = Temp.Path("timed.txt");
  const TimeValue Modified = MakeTime(2010, 6, 7, 8, 9, 10, 5000000);
  {
    FileObject File;
    ASSERT_TRUE(File.Create(Name.c_str()));
    File.Write("t", 1);
    const TimeValue Unset;
    // Null and an unset value stand beside Modified, and neither may disturb the write time. It is
    // set through the open handle and must still hold after Close.
    File.SetTimes(&Modified, nullptr, &Unset);
    File.Close();
  }
  FoundFile Found;
  ASSERT_TRUE(LookupFile(Name.c_str(), nullptr, Found));
  EXPECT_TRUE(Found.WriteTime.Equals(Modified))
      << Found.WriteTime.Hour << ":" << Found.WriteTime.Second << "." << Found.WriteTime.Fraction;
  EXPECT_EQ(Found.WriteFileTime, Modified.ToUtc64());
}

} // namespace
