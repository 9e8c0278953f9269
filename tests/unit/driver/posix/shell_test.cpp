/*
 * Checks that module and current-folder paths change form on the way in and out of the system.
 */
#include "driver/shell.h"
#include "unit/extract/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

// The core holds paths with backslashes; the system and the programs the script starts see
// them with slashes.
TEST(PosixShell, PathsCrossTheSystemBoundaryInTheirForms) {
  PathBuffer Module;
  WidePathBuffer ModuleW;
  GetModulePath(Module, ModuleW);
  // The kernel's own link gives the expected path independently of the code under test.
  const std::string Self = fs::read_symlink("/proc/self/exe").string();
  EXPECT_EQ(std::string(Module.Data()), test_support::CorePath(Self));
  PublishModulePath(Module);
  EXPECT_EQ(std::string(std::getenv("sfxname")), Self);

  test_support::ScratchFolder Scratch;
  // ScratchFolder has made its root the current folder, so this relative path lands inside it.
  fs::create_directories("a b/c");
  ASSERT_TRUE(SetCurrentFolder("a b\\c"));
  PathBuffer Current;
  ASSERT_TRUE(GetCurrentFolder(Current));
  EXPECT_EQ(std::string(Current.Data()), test_support::CorePath(Scratch.Root / "a b" / "c"));
  EXPECT_FALSE(SetCurrentFolder("missing"));
  EXPECT_FALSE(SetCurrentFolder(""));
}
