// -P: the data of a removed file is overwritten first; links, other kinds of files and files
// with other names are never overwritten, and a file that cannot be overwritten stays.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/purj/purj_support.h"

namespace {

using purj_test::exists;
using purj_test::run_purj;
using tessu::test::TempDir;

// Reads everything through a descriptor opened before the removal: it still reaches the data
// of the inode after its name is gone.
std::string read_through(int fd) {
  std::string data;
  char buf[8192];
  for (off_t at = 0;;) {
    ssize_t n = pread(fd, buf, sizeof buf, at);
    if (n <= 0) break;
    data.append(buf, static_cast<size_t>(n));
    at += n;
  }
  return data;
}

std::string secret(size_t size) {
  std::string s;
  while (s.size() < size) s += "secret data ";
  s.resize(size);
  return s;
}

TEST(PurjSecure, DataIsOverwrittenBeforeTheNameGoes) {
  for (const char *option : {"-Pv", "-rPv"}) {
    TempDir dir;
    dir.make_dir("t");
    const size_t size = 200000;  // several rounds of the overwriting buffer, and a partial one
    dir.write_file("t/f", secret(size));
    int fd = open((dir / "t/f").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const bool tree = std::string(option) == "-rPv";
    auto r = run_purj(dir, {option, tree ? "t" : "t/f"});
    SCOPED_TRACE(option);
    EXPECT_TRUE(r.exited(0));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, tree ? "t/f\nt\n" : "t/f\n");
    EXPECT_FALSE(exists(dir / "t/f"));
    EXPECT_EQ(read_through(fd), std::string(size, '\0'));
    close(fd);
  }
}

// The data of a sparse file is overwritten where it lies; its holes are not filled in, which
// would take the file's whole length of disk space.
TEST(PurjSecure, TheHolesOfASparseFileStayHoles) {
  TempDir dir;
  const off_t length = off_t{4} << 30;
  const off_t middle = off_t{2} << 30;
  const std::string data = secret(10000);
  int fd = open((dir / "f").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, data.data(), data.size(), 0), static_cast<ssize_t>(data.size()));
  ASSERT_EQ(pwrite(fd, data.data(), data.size(), middle), static_cast<ssize_t>(data.size()));
  ASSERT_EQ(ftruncate(fd, length), 0);
  struct stat before;
  ASSERT_EQ(fstat(fd, &before), 0);
  if (before.st_blocks * 512 > (off_t{1} << 20)) GTEST_SKIP() << "this file system makes no holes";
  auto r = run_purj(dir, {"-Pv", "f"});
  EXPECT_TRUE(r.exited(0));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "f\n");
  EXPECT_FALSE(exists(dir / "f"));
  struct stat after;
  ASSERT_EQ(fstat(fd, &after), 0);
  EXPECT_EQ(after.st_size, length);
  EXPECT_LE(after.st_blocks * 512, off_t{1} << 20);
  for (off_t at : {off_t{0}, middle}) {
    std::string back(data.size(), 'x');
    ASSERT_EQ(pread(fd, back.data(), back.size(), at), static_cast<ssize_t>(back.size()));
    EXPECT_EQ(back, std::string(data.size(), '\0')) << "at " << at;
  }
  close(fd);
}

TEST(PurjSecure, AFileWithOtherLinksIsOnlyUnlinked) {
  TempDir dir;
  dir.write_file("f", "keep me");
  ASSERT_EQ(link((dir / "f").c_str(), (dir / "g").c_str()), 0);
  auto r = run_purj(dir, {"-Pv", "f"});
  EXPECT_TRUE(r.exited(0));
  EXPECT_EQ(r.err, "purj: f: has other links, not overwritten\n");
  EXPECT_EQ(r.out, "f\n");
  EXPECT_FALSE(exists(dir / "f"));
  int fd = open((dir / "g").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(read_through(fd), "keep me");
  close(fd);
}

TEST(PurjSecure, LinksAndFifosAreRemovedWithoutBeingOpened) {
  TempDir dir;
  dir.write_file("target", "keep me");
  dir.make_symlink("link", "target");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);  // opening it for writing would block
  auto c = purj_test::purj_in(dir, {"-P", "link", "fifo"});
  c.timeout = std::chrono::seconds(10);
  auto r = tessu::test::run(c);
  EXPECT_TRUE(r.exited(0));
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(exists(dir / "link"));
  EXPECT_FALSE(exists(dir / "fifo"));
  int fd = open((dir / "target").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(read_through(fd), "keep me");
  close(fd);
}

// A file with other names is never overwritten, so it goes even when the user cannot write it.
TEST(PurjSecure, AProtectedFileWithOtherLinksIsUnlinkedWithoutOpening) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as uid 65534";
  for (const char *option : {"-Pv", "-rPv"}) {
    TempDir dir;
    dir.make_dir("t");
    dir.write_file("t/f", "keep me", 0444);
    ASSERT_EQ(link((dir / "t/f").c_str(), (dir / "g").c_str()), 0);
    purj_test::give_to_nobody(dir.path());
    auto r = tessu::test::run(
        purj_test::as_nobody(purj_test::purj_in(dir, {option, option[1] == 'r' ? "t" : "t/f"})));
    SCOPED_TRACE(option);
    EXPECT_TRUE(r.exited(0));
    EXPECT_EQ(r.err, "purj: t/f: has other links, not overwritten\n");
    EXPECT_FALSE(exists(dir / "t/f"));
    int fd = open((dir / "g").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(read_through(fd), "keep me");
    close(fd);
  }
}

// A file the user may unlink but not write must not quietly lose only its name.
TEST(PurjSecure, AFileThatCannotBeOverwrittenStays) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as uid 65534";
  for (const char *option : {"-P", "-fP"}) {
    TempDir dir;
    dir.write_file("f", "data", 0444);
    purj_test::give_to_nobody(dir.path());
    auto r = tessu::test::run(purj_test::as_nobody(purj_test::purj_in(dir, {option, "f"})));
    SCOPED_TRACE(option);
    EXPECT_TRUE(r.exited(1));
    EXPECT_EQ(r.err, "purj: f: Permission denied\n");
    EXPECT_TRUE(exists(dir / "f"));
  }
}

}  // namespace

namespace {

// A file that vanishes under the removal: -f keeps the reason quiet, yet a secure removal that
// did not finish its own work still counts as failed; a plain removal does not.
TEST(PurjSecure, AVanishedFileStillFailsASecureRemoval) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char *err;
  };
  for (Case const &c : std::vector<Case>{{{"-f", "f"}, 0, ""},
                                         {{"-fP", "f"}, 1, ""},
                                         {{"-P", "f"}, 1, "purj: f: No such file or directory\n"},
                                         {{"-rfP", "f"}, 1, ""}}) {
    TempDir dir;
    dir.write_file("f", "data");
    auto cmd = purj_test::purj_in(dir, c.args);
    cmd.program = PURJ_VANISHING_UNLINK;
    cmd.argv0 = "purj";
    auto r = tessu::test::run(cmd);
    SCOPED_TRACE(c.args[0]);
    EXPECT_TRUE(r.exited(c.status));
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(exists(dir / "f"));
  }
}

}  // namespace
