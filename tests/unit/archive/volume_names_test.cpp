#include "archive/volume_names.h"
#include "fs/charset.h"

#include <cstring>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

struct NameCase {
  const char* Current;
  bool OldNumbering;
  const char* Next;
};

void PrintTo(const NameCase& Case, std::ostream* Out) {
  *Out << Case.Current << (Case.OldNumbering ? " (old numbering)" : " (new numbering)");
}

class VolumeNamesTest : public ::testing::TestWithParam<NameCase> {
protected:
  void SetUp() override { InitLeadBytes(); }
};

TEST_P(VolumeNamesTest, NextName) {
  PathBuffer Name(GetParam().Current);
  NextVolumeFileName(Name, GetParam().OldNumbering);
  EXPECT_STREQ(Name.Data(), GetParam().Next);
}

constexpr bool NEW = false;
constexpr bool OLD = true;

INSTANTIATE_TEST_SUITE_P(
    Numberings, VolumeNamesTest,
    ::testing::Values(
        // New numbering: the number before the extension counts up.
        NameCase{"data.part1.vok", NEW, "data.part2.vok"},
        NameCase{"data.part9.vok", NEW, "data.part10.vok"},
        NameCase{"data.part09.vok", NEW, "data.part10.vok"},
        NameCase{"data.part99.vok", NEW, "data.part100.vok"}, NameCase{"9.vok", NEW, "10.vok"},
        // A program as the first volume is followed by .vok volumes, whatever the case.
        NameCase{"data.part1.exe", NEW, "data.part2.vok"},
        NameCase{"setup.part1.SFX", NEW, "setup.part2.vok"},
        NameCase{"data.part1.", NEW, "data.part2.vok"},
        // Without an extension the number is still the last one in the name.
        NameCase{"backup.part1", NEW, "backup.part2"},
        NameCase{"name.part5of9.vok", NEW, "name.part6of9.vok"},
        NameCase{"name.part12of19.vok", NEW, "name.part13of19.vok"},
        // A number in a folder is not the volume number when the name has its own.
        NameCase{"C:\\disk7\\data9.vok", NEW, "C:\\disk7\\data10.vok"},
        NameCase{"disk2\\set.part3.vok", NEW, "disk2\\set.part4.vok"},
        // No digit at all: the first character counts up as if it were one.
        NameCase{"data.vok", NEW, "eata.vok"},
        // Old numbering: the extension becomes a letter and a two-digit number.
        NameCase{"DATA.VOK", OLD, "DATA.V00"}, NameCase{"DATA.V09", OLD, "DATA.V10"},
        NameCase{"DATA.V99", OLD, "DATA.W00"}, NameCase{"data.v00", OLD, "data.v01"},
        NameCase{"data.999", OLD, "data.A00"}, NameCase{"data.r5", OLD, "data.r00"},
        NameCase{"DATA", OLD, "DATA.v00"}, NameCase{"SETUP.SFX", OLD, "SETUP.v00"},
        NameCase{"setup.exe", OLD, "setup.v00"},
        // What the extractor tries when a new-numbering volume is missing.
        NameCase{"data.part1.exe", OLD, "data.part1.v00"},
        NameCase{"dir.v1\\data", OLD, "dir.v1\\data.v00"}));

TEST(VolumeNumberPosTest, FindsTheVolumeNumber) {
  struct {
    const char* Name;
    const char* Digit; // the volume number's last digit, by its text from there on
  } const Cases[] = {
      {"name.part5of9.vok", "5of9.vok"},   {"data.part12.vok", "2.vok"}, {"data.v07", "7"},
      {"C:\\v7\\data.vok", "7\\data.vok"}, {"a1b2.vok", "2.vok"},        {"12", "2"},
  };
  for (const auto& Case : Cases) {
    const size_t Pos = VolumeNumberPos(Case.Name);
    EXPECT_STREQ(Case.Name + Pos, Case.Digit) << Case.Name;
  }
  EXPECT_EQ(VolumeNumberPos("data.vok"), 0u);
  EXPECT_EQ(VolumeNumberPos(""), 0u);
}

// Names at the buffer's limit are cut, never overrun.
TEST(VolumeNamesLimitTest, CutsAtTheBuffer) {
  InitLeadBytes();
  const std::string Stem(PATH_CAPACITY - 1 - std::strlen(".part9.vok"), 'x');
  PathBuffer Name((Stem + ".part9.vok").c_str());
  NextVolumeFileName(Name, false);
  EXPECT_EQ(std::string(Name.Data()), Stem + ".part10.vo");

  PathBuffer Full(std::string(PATH_CAPACITY - 1, 'y').c_str());
  NextVolumeFileName(Full, true);
  EXPECT_EQ(Full.Length(), PATH_CAPACITY - 1);
  EXPECT_EQ(std::string(Full.Data()), std::string(PATH_CAPACITY - 1, 'y'));
}

} // namespace
