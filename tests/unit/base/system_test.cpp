// The machine's memory as the process sees it: on Linux the same figure /proc/meminfo gives.

#include "base/system.h"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <fstream>
#include <string>
#endif

namespace {

TEST(SystemTest, PhysicalMemoryIsTheMachines) {
  const uint64_t Size = PhysicalMemorySize();
  EXPECT_GE(Size, uint64_t{64} << 20);
#if !defined(_WIN32)
  std::ifstream Info("/proc/meminfo");
  std::string Key;
  uint64_t Kilobytes = 0;
  ASSERT_TRUE(Info >> Key >> Kilobytes);
  ASSERT_EQ(Key, "MemTotal:");
  EXPECT_EQ(Size, Kilobytes * 1024);
#endif
}

} // namespace
