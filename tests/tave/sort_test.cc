// Output order: the merge sort itself, every sort key with its tie-break, reverse and
// directories-first, unsorted order, collation in a real locale, and the fall-back to byte
// order when the collation reports an error.
#include "src/tave/sort.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/tave/tave_run.h"

namespace {

using tave_test::Call;
using tave_test::run_tave;
using tessu::test::TempDir;

struct Item {
  int key;
  int seq;  // position before sorting, to check stability
};

int compare_items(Item const *a, Item const *b) {
  return (a->key > b->key) - (a->key < b->key);
}

TEST(Mpsort, SortsStablyWithinItsScratchSpace) {
  std::mt19937 rng(7);
  for (size_t n = 0; n <= 100; n++) {
    std::vector<Item> items(n);
    for (size_t i = 0; i < n; i++) items[i] = {static_cast<int>(rng() % 5), static_cast<int>(i)};
    // n pointers, n / 2 of scratch, then guards that must stay untouched.
    Item guard{};
    std::vector<Item *> ptrs(n + n / 2 + 4, &guard);
    for (size_t i = 0; i < n; i++) ptrs[i] = &items[i];
    tave::mpsort(ptrs.data(), n, compare_items);
    for (size_t i = 1; i < n; i++) {
      ASSERT_LE(ptrs[i - 1]->key, ptrs[i]->key) << "n=" << n << " i=" << i;
      if (ptrs[i - 1]->key == ptrs[i]->key) {
        ASSERT_LT(ptrs[i - 1]->seq, ptrs[i]->seq) << "unstable, n=" << n << " i=" << i;
      }
    }
    for (size_t i = n + n / 2; i < ptrs.size(); i++) ASSERT_EQ(ptrs[i], &guard) << "n=" << n;
  }
}

// Writes `size` bytes and sets the modification and access times.
void make_file(TempDir const &t, std::string const &name, size_t size, time_t mtime_sec,
               long mtime_nsec, time_t atime_sec = 0) {
  std::string path = t.write_file(name, std::string(size, 'x'));
  struct timespec times[2] = {{atime_sec, 0}, {mtime_sec, mtime_nsec}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

TEST(Sort, KeysTieBreaksAndReverse) {
  TempDir t;
  // name       size  mtime                 atime
  make_file(t, "b", 10, 1000, 0, 3000);
  make_file(t, "a", 10, 1000, 0, 1000);
  make_file(t, "c", 30, 1000, 500, 2000);
  make_file(t, "d.z", 20, 2000, 0, 500);
  make_file(t, "e.c", 5, 500, 0, 4000);
  struct Row {
    std::vector<std::string> args;
    std::string out;
  } rows[] = {
      {{}, "a\nb\nc\nd.z\ne.c\n"},
      {{"-r"}, "e.c\nd.z\nc\nb\na\n"},
      {{"-S"}, "c\nd.z\na\nb\ne.c\n"},   // equal sizes by name ascending
      {{"-Sr"}, "e.c\nb\na\nd.z\nc\n"},  // smallest first, equal sizes descending
      {{"-t"}, "d.z\nc\na\nb\ne.c\n"},   // c beats a and b by nanoseconds
      {{"-tr"}, "e.c\nb\na\nc\nd.z\n"},
      {{"-u"}, "e.c\nb\nc\na\nd.z\n"},  // -u alone sorts by access time
      {{"--sort=size", "-u"}, "c\nd.z\na\nb\ne.c\n"},
      {{"-X"}, "a\nb\nc\ne.c\nd.z\n"},
      {{"-Xr"}, "d.z\ne.c\nc\nb\na\n"},
  };
  for (auto const &row : rows) {
    auto r = run_tave({row.args, t.path()});
    EXPECT_EQ(r.out, row.out) << ::testing::PrintToString(row.args);
    EXPECT_TRUE(r.exited(0)) << r.err;
  }
}

TEST(Sort, ExtensionAndVersionOrder) {
  TempDir t;
  for (char const *name : {"b.c", "a.z", "a", ".hidden", "b", "a.c", "x.a"}) t.write_file(name, "");
  auto r = run_tave({{"-A", "-X"}, t.path()});
  // No extension first; .hidden's extension is the whole name.
  EXPECT_EQ(r.out, "a\nb\nx.a\na.c\nb.c\n.hidden\na.z\n");

  TempDir v;
  for (char const *name : {"file10", "file2", "file1.txt", "file1", "file1~"})
    v.write_file(name, "");
  r = run_tave({{"-v"}, v.path()});
  EXPECT_EQ(r.out, "file1~\nfile1\nfile1.txt\nfile2\nfile10\n");
  r = run_tave({{"-vr"}, v.path()});
  EXPECT_EQ(r.out, "file10\nfile2\nfile1.txt\nfile1\nfile1~\n");
}

TEST(Sort, StatusChangeTime) {
  TempDir t;
  for (char const *name : {"x", "y", "z"}) t.write_file(name, "");
  // Each chmod stamps a later status-change time: y is the newest, z the oldest.
  for (char const *name : {"z", "x", "y"}) {
    ASSERT_EQ(chmod((t / name).c_str(), 0600), 0);
    usleep(10000);
  }
  auto r = run_tave({{"-c"}, t.path()});
  EXPECT_EQ(r.out, "y\nx\nz\n");
  r = run_tave({{"-cr"}, t.path()});
  EXPECT_EQ(r.out, "z\nx\ny\n");
}

TEST(Sort, DirectoriesFirstIsNeverReversed) {
  TempDir t;
  t.make_dir("b");
  t.make_dir("d");
  t.write_file("a", "");
  t.write_file("c", "");
  t.make_symlink("e", "b");  // a link to a directory is not a directory here
  struct Row {
    std::vector<std::string> args;
    std::string out;
  } rows[] = {
      {{"--group-directories-first"}, "b\nd\na\nc\ne\n"},
      {{"--group-directories-first", "-r"}, "d\nb\ne\nc\na\n"},
      // The two empty directories have equal sizes, a and c are empty, the link is not.
      {{"--group-directories-first", "-S", "-r"}, "d\nb\nc\na\ne\n"},
  };
  for (auto const &row : rows) {
    auto r = run_tave({row.args, t.path()});
    EXPECT_EQ(r.out, row.out) << ::testing::PrintToString(row.args);
  }
}

TEST(Sort, UnsortedKeepsCommandLineOrder) {
  TempDir t;
  for (char const *name : {"a", "b", "c"}) t.write_file(name, "");
  for (auto const &args : std::vector<std::vector<std::string>>{
           {"-U", "c", "a", "b", "a"},
           {"-U", "-r", "c", "a", "b", "a"},
           {"-U", "--group-directories-first", "c", "a", "b", "a"},
           {"-f", "c", "a", "b", "a"}}) {
    auto r = run_tave({args, t.path()});
    EXPECT_EQ(r.out, "c\na\nb\na\n") << ::testing::PrintToString(args);
  }
}

// Byte order looks at the first eight bytes first; names that share them, end inside them or
// carry bytes above 0x7f must still come out in strcmp order.
TEST(Sort, ByteOrderOfLongSharedPrefixesAndHighBytes) {
  TempDir t;
  for (char const *name : {"abcdefghij", "ab\xff", "abcdefgh", "abc", "abcdefghi", "ab\x01",
                           "abcdefgh\x80", "abcdefgg"})
    t.write_file(name, "");
  std::string order =
      "ab\x01\nabc\nabcdefgg\nabcdefgh\nabcdefghi\nabcdefghij\nabcdefgh\x80\nab\xff\n";
  EXPECT_EQ(run_tave({{}, t.path()}).out, order);
  std::string reversed =
      "ab\xff\nabcdefgh\x80\nabcdefghij\nabcdefghi\nabcdefgh\nabcdefgg\nabc\nab\x01\n";
  EXPECT_EQ(run_tave({{"-r"}, t.path()}).out, reversed);
}

// Names whose collation order differs from their byte order.
void make_mixed_case(TempDir const &t) {
  for (char const *name : {"b", "A", "c", "D"}) t.write_file(name, "");
}

TEST(Sort, CollationFollowsTheLocale) {
  std::string locpath = tessu::test::make_locale("de_DE", "UTF-8", "de_DE.UTF-8");
  if (locpath.empty()) GTEST_SKIP() << "localedef cannot build de_DE.UTF-8";
  TempDir t;
  make_mixed_case(t);
  EXPECT_EQ(run_tave({{}, t.path()}).out, "A\nD\nb\nc\n");
  EXPECT_EQ(run_tave({{}, t.path(), {{"LC_ALL", "C.UTF-8"}}}).out, "A\nD\nb\nc\n");
  auto r = run_tave({{}, t.path(), {{"LC_ALL", "de_DE.UTF-8"}, {"LOCPATH", locpath}}});
  EXPECT_EQ(r.out, "A\nb\nc\nD\n");
  r = run_tave({{"-r"}, t.path(), {{"LC_ALL", "de_DE.UTF-8"}, {"LOCPATH", locpath}}});
  EXPECT_EQ(r.out, "D\nc\nb\nA\n");
}

// tave_strcoll_faulty fails every collation that involves a name containing the text of
// TAVE_FAULT_STRCOLL.
TEST(Sort, CollationErrorFallsBackToByteOrder) {
  std::string locpath = tessu::test::make_locale("de_DE", "UTF-8", "de_DE.UTF-8");
  if (locpath.empty()) GTEST_SKIP() << "localedef cannot build de_DE.UTF-8";
  TempDir t;
  make_mixed_case(t);
  std::map<std::string, std::string> env = {{"LC_ALL", "de_DE.UTF-8"}, {"LOCPATH", locpath}};
  Call c{{}, t.path(), env, "tave_strcoll_faulty"};
  auto r = run_tave(c);
  EXPECT_EQ(r.out, "A\nb\nc\nD\n") << "the wrapper must pass working collations through";

  c.env["TAVE_FAULT_STRCOLL"] = "c";
  r = run_tave(c);
  EXPECT_EQ(r.out, "A\nD\nb\nc\n");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.exited(0));

  // The fall-back keeps key, direction and grouping.
  t.make_dir("e");
  c.args = {"-r", "--group-directories-first"};
  r = run_tave(c);
  EXPECT_EQ(r.out, "e\nc\nb\nD\nA\n");
  c.args = {"-X"};
  r = run_tave(c);
  EXPECT_EQ(r.out, "A\nD\nb\nc\ne\n");
}

}  // namespace
