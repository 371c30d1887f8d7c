#include "lib/canonicalize.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

namespace tessu {
namespace {

// A fixture tree in a fresh folder, entered for the test so relative names can be tried:
//   dir/            real folder holding file, sub/
//   file            regular file
//   self -> self    loop of one
//   ping -> pong -> ping
//   up -> dir/sub/..    relative target with ".."
//   abs -> <root>/dir   absolute target
//   dangling -> nowhere
//   chain -> up
//   grow -> grow/x      a loop whose expansion is longer each time round
class CanonicalizeTest : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/canonicalize-test-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    // The folder itself may sit below a link (/tmp often does): compare with its real name.
    char *real = realpath(name, nullptr);
    ASSERT_NE(real, nullptr);
    root_ = real;
    free(real);
    char *old = getcwd(nullptr, 0);
    old_cwd_ = old;
    free(old);
    ASSERT_EQ(chdir(root_.c_str()), 0);
    ASSERT_EQ(mkdir("dir", 0755), 0);
    ASSERT_EQ(mkdir("dir/sub", 0755), 0);
    int fd = open("file", O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_EQ(symlink("self", "self"), 0);
    ASSERT_EQ(symlink("pong", "ping"), 0);
    ASSERT_EQ(symlink("ping", "pong"), 0);
    ASSERT_EQ(symlink("dir/sub/..", "up"), 0);
    ASSERT_EQ(symlink((root_ + "/dir").c_str(), "abs"), 0);
    ASSERT_EQ(symlink("nowhere", "dangling"), 0);
    ASSERT_EQ(symlink("up", "chain"), 0);
    ASSERT_EQ(symlink("grow/x", "grow"), 0);
  }
  void TearDown() override {
    if (!old_cwd_.empty()) {
      EXPECT_EQ(chdir(old_cwd_.c_str()), 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  // The result, or the error number as "errno N".
  static std::string canon(char const *name, int mode) {
    errno = 0;
    char *r = canonicalize_filename_mode(name, mode);
    if (!r) return "errno " + std::to_string(errno);
    std::string s = r;
    free(r);
    return s;
  }
  static std::string err(int e) { return "errno " + std::to_string(e); }

  std::string root_;
  std::string old_cwd_;
};

TEST_F(CanonicalizeTest, EveryModeOnTheFixture) {
  std::string const r = root_;
  struct {
    std::string name;
    int mode;
    std::string expected;
  } const cases[] = {
      {"dir/./sub/../file", CAN_MISSING, r + "/dir/file"},
      {"a/./b/../c", CAN_MISSING, r + "/a/c"},
      {"a/./b/../c", CAN_ALL_BUT_LAST, err(ENOENT)},
      {"dir/c", CAN_ALL_BUT_LAST, r + "/dir/c"},
      {"dir/c/", CAN_ALL_BUT_LAST, r + "/dir/c"},
      {"dir/c/d", CAN_ALL_BUT_LAST, err(ENOENT)},
      {"dir/c", CAN_EXISTING, err(ENOENT)},
      {"dir//sub///", CAN_EXISTING, r + "/dir/sub"},
      {r + "/../../..", CAN_EXISTING, "/"},
      {"/", CAN_EXISTING, "/"},
      {"//dir", CAN_MISSING, "/dir"},
      {"self", CAN_MISSING, r + "/self"},
      {"self", CAN_EXISTING, err(ELOOP)},
      {"self", CAN_ALL_BUT_LAST, err(ELOOP)},
      {"ping/x", CAN_EXISTING, err(ELOOP)},
      {"ping", CAN_MISSING, r + "/ping"},
      {"grow", CAN_EXISTING, err(ELOOP)},
      {"grow/y", CAN_ALL_BUT_LAST, err(ELOOP)},
      {"up", CAN_EXISTING, r + "/dir"},
      {"chain/sub", CAN_EXISTING, r + "/dir/sub"},
      {"abs/sub/..", CAN_EXISTING, r + "/dir"},
      {"abs/../file", CAN_EXISTING, r + "/file"},
      {"dir/sub/../../up/sub", CAN_EXISTING, r + "/dir/sub"},
      {"dangling", CAN_EXISTING, err(ENOENT)},
      {"dangling", CAN_ALL_BUT_LAST, r + "/nowhere"},
      {"dangling", CAN_MISSING, r + "/nowhere"},
      {"file/x", CAN_EXISTING, err(ENOTDIR)},
      {"file/", CAN_EXISTING, err(ENOTDIR)},
      {"file/x", CAN_ALL_BUT_LAST, err(ENOTDIR)},
      {"file/x", CAN_MISSING, r + "/file/x"},
      {"file", CAN_EXISTING, r + "/file"},
      // Without link resolution links are names like any other.
      {"up/..", CAN_EXISTING | CAN_NOLINKS, r},
      {"up", CAN_EXISTING | CAN_NOLINKS, r + "/up"},
      {"self", CAN_EXISTING | CAN_NOLINKS, err(ELOOP)},  // stat follows it and fails
      {"self", CAN_MISSING | CAN_NOLINKS, r + "/self"},
      {"a/../b/./c", CAN_MISSING | CAN_NOLINKS, r + "/b/c"},
      {"dangling", CAN_ALL_BUT_LAST | CAN_NOLINKS, r + "/dangling"},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name + " mode " + std::to_string(c.mode));
    EXPECT_EQ(canon(c.name.c_str(), c.mode), c.expected);
  }
}

TEST_F(CanonicalizeTest, GrowingLoopEndsUnresolved) {
  // Each round adds a component, so only a bound on the links followed stops the walk.
  std::string r = canon("grow", CAN_MISSING);
  EXPECT_EQ(r.rfind(root_ + "/grow/x/x/", 0), 0u) << r;
  EXPECT_EQ(r.find_first_not_of("/x", root_.size() + 5), std::string::npos) << r;
}

TEST_F(CanonicalizeTest, RejectsBadArguments) {
  EXPECT_EQ(canon(nullptr, CAN_MISSING), err(EINVAL));
  EXPECT_EQ(canon("x", CAN_ALL_BUT_LAST | CAN_MISSING), err(EINVAL));
  EXPECT_EQ(canon("", CAN_MISSING), err(ENOENT));
}

TEST_F(CanonicalizeTest, RelativeNamesNeedTheCurrentFolder) {
  ASSERT_EQ(mkdir("gone", 0755), 0);
  ASSERT_EQ(chdir("gone"), 0);
  ASSERT_EQ(rmdir((root_ + "/gone").c_str()), 0);
  EXPECT_EQ(canon("x", CAN_MISSING), err(ENOENT));
  EXPECT_EQ(canon((root_ + "/dir").c_str(), CAN_EXISTING), root_ + "/dir");
}

TEST_F(CanonicalizeTest, LongNamesGrowTheBuffers) {
  // Past the first 4096 bytes of result, through a link whose target is long too.
  std::string name;
  for (int i = 0; i < 60; i++) name += std::string(100, 'a' + i % 26) + "/";
  EXPECT_EQ(canon(name.c_str(), CAN_MISSING), root_ + "/" + name.substr(0, name.size() - 1));
  std::string target = root_ + "/" + std::string(3000, 'z');
  ASSERT_EQ(symlink(target.c_str(), "long"), 0);
  EXPECT_EQ(canon(("long/" + name).c_str(), CAN_MISSING),
            target + "/" + name.substr(0, name.size() - 1));
}

}  // namespace
}  // namespace tessu
