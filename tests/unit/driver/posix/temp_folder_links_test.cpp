#include "base/globals.h"
#include "driver/run_flow.h"
#include "fs/charset.h"
#include "unit/extract/test_support.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

// A link planted inside the temporary folder is removed as a link; what it points at stays.
TEST(TempFolderLinks, RemovalNeverFollowsLinks) {
  ResetGlobals();
  InitLeadBytes();
  test_support::ScratchFolder Scratch;
  fs::create_directories("outside");
  test_support::WriteWhole("outside/keep.txt", "keep");
  fs::create_directories("VokSFX7");
  fs::create_directory_symlink(Scratch.Root / "outside", "VokSFX7/link");
  fs::create_symlink(Scratch.Root / "outside" / "keep.txt", "VokSFX7/file-link");
  fs::current_path("VokSFX7");
  RemoveTempFolder();
  EXPECT_FALSE(fs::exists(Scratch.Root / "VokSFX7"));
  EXPECT_EQ(test_support::ReadWhole(Scratch.Root / "outside/keep.txt"), "keep");
}
