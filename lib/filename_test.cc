/*
 * Runs the file-name helpers against tables of edge cases such as empty names, the root and
 * doubled slashes, and against the real system for links, current folder and host name. The link
 * and folder tests work inside a ScratchDir, which each of them creates and which vanishes with
 * the test's scope.
 */
#include "lib/filename.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace tessu {
namespace {

// Owns a temporary folder for one scope. If mkdtemp fails, path_ stays empty, the destructor
// removes nothing, and the tests stop at their first assertion.
class ScratchDir {
 public:
  ScratchDir() {
    // mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char name[] = "/tmp/filename-test-XXXXXX";
    if (mkdtemp(name)) path_ = name;
  }
  ~ScratchDir() {
    // The error_code overload reports file-system failures without throwing them out of the
    // destructor.
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  std::string const &path() const { return path_; }

 private:
  std::string path_;
};

TEST(LastComponent, Table) {
  struct {
    char const *name;
    char const *last;
    size_t base_len;
    size_t dir_len;
    char const *dir_name;
  } const cases[] = {
      {"//", "", 0, 1, "/"},       {"/", "", 0, 1, "/"},           {"a", "a", 1, 0, "."},
      {"a/b//", "b//", 1, 1, "a"}, {"/a/b", "b", 1, 2, "/a"},      {"a//b", "b", 1, 1, "a"},
      {"/b", "b", 1, 1, "/"},      {"//a//b/", "b/", 1, 3, "//a"}, {"", "", 0, 0, "."},
      {"abc/", "abc/", 3, 0, "."},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(c.name);
    // The length is checked on the component just found, so "a/b//" passes through "b//" to 1.
    char const *last = last_component(c.name);
    EXPECT_STREQ(last, c.last);
    EXPECT_EQ(base_len(last), c.base_len);
    EXPECT_EQ(dir_len(c.name), c.dir_len);
    char *dir = dir_name(c.name);
    EXPECT_STREQ(dir, c.dir_name);
    free(dir);
  }
  EXPECT_EQ(base_len("///"), 1u);  // a root keeps one slash
}

TEST(FileNameConcat, Table) {
  struct {
    char const *dir;
    char const *base;
    char const *expected;
    size_t base_offset;
  } const cases[] = {
      {"x", "file", "x/file", 2},
      {"x/", "/file", "x/file", 1},  // absolute name: base points at the separator
      {"/", "x", "/x", 1},
      {"", "x", "x", 0},
      {"", "/x", "x", 0},  // no separator to point at: the name starts the result
      {"x//", "y", "x/y", 2},
      {"/a/b", "//c", "/a/b/c", 4},
      {"//", "c", "//c", 2},
      {"a", "", "a/", 2},
  };
  for (auto const &c : cases) {
    SCOPED_TRACE(std::string(c.dir) + " + " + c.base);
    char *base = nullptr;
    char *joined = file_name_concat(c.dir, c.base, &base);
    EXPECT_STREQ(joined, c.expected);
    EXPECT_EQ(static_cast<size_t>(base - joined), c.base_offset);
    free(joined);
    joined = mfile_name_concat(c.dir, c.base, nullptr);
    EXPECT_STREQ(joined, c.expected);
    free(joined);
  }
}

TEST(AreadlinkWithSize, ReadsTargetsOfAnyLengthWhateverTheHint) {
  ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  // The lengths lie on both sides of the 1024-byte limit for hints, so both first-try reads and
  // buffer doubling are exercised.
  for (size_t length : {1u, 1023u, 1024u, 1025u, 2049u, 4000u}) {
    std::string target(length, 'x');
    // A slash every 100 bytes keeps the components short, as in a path; the target need not exist
    // for symlink or readlink.
    for (size_t i = 100; i < length; i += 100) target[i] = '/';
    std::string link = dir.path() + "/l" + std::to_string(length);
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    for (size_t hint : {static_cast<size_t>(0), length, length / 2, static_cast<size_t>(5000)}) {
      SCOPED_TRACE(std::to_string(length) + " hint " + std::to_string(hint));
      char *got = areadlink_with_size(link.c_str(), hint);
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(std::string(got), target);
      free(got);
    }
  }
}

TEST(AreadlinkWithSize, FailuresKeepTheError) {
  ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  errno = 0;
  // readlink rejects an existing file that is no link with EINVAL.
  EXPECT_EQ(areadlink_with_size(dir.path().c_str(), 10), nullptr);
  EXPECT_EQ(errno, EINVAL);
  errno = 0;
  EXPECT_EQ(areadlink_with_size((dir.path() + "/missing").c_str(), 10), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

TEST(Xgetcwd, NamesTheCurrentFolder) {
  ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  char *old = xgetcwd();
  ASSERT_NE(old, nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  char *cwd = xgetcwd();
  EXPECT_STREQ(cwd, dir.path().c_str());
  free(cwd);
  // The working folder belongs to the whole process, so it is restored before ScratchDir removes
  // the one in use.
  ASSERT_EQ(chdir(old), 0);
  free(old);
}

TEST(Xgethostname, MatchesTheNodeName) {
  struct utsname u;
  ASSERT_EQ(uname(&u), 0);
  char *name = xgethostname();
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, u.nodename);
  free(name);
}

}  // namespace
}  // namespace tessu
