/*
 * Exercises the triple hashers, the comparators and the record and lookup calls on a real file, so
 * that inodes and parent folders come from the file system. Tables are built with a matching
 * hasher and comparator, and triple_free releases their entries. The fatal path of same_name runs
 * in a forked child whose standard error is read through a pipe.
 */
#include "lib/file_set.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>

#include "lib/error.h"

namespace tessu {
namespace {

// A private folder holding sub/ and sub/f.
class FileSetTest : public ::testing::Test {
 protected:
  std::string dir_;
  void SetUp() override {
    char tmpl[] = "/tmp/tessu-file-set-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_EQ(mkdir((dir_ + "/sub").c_str(), 0755), 0);
    std::FILE *f = std::fopen((dir_ + "/sub/f").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  void TearDown() override {
    // rmdir removes only empty folders, so the order is from the innermost entry outwards.
    unlink((dir_ + "/sub/f").c_str());
    rmdir((dir_ + "/sub").c_str());
    rmdir(dir_.c_str());
  }
  struct stat stat_of(std::string const &name) {
    struct stat st{};
    // A method that returns a value cannot use ASSERT_EQ; after a failure the caller gets the
    // zeroed structure.
    EXPECT_EQ(stat(name.c_str(), &st), 0) << name;
    return st;
  }
};

TEST_F(FileSetTest, RecordTheSameFileTwiceStoresOneTriple) {
  // Hashing by inode alone lets different spellings of one name meet in a bucket.
  hash_table_ptr ht(
      hash_initialize(7, nullptr, triple_hash_no_name, triple_compare, triple_free));
  std::string f = dir_ + "/sub/f";
  struct stat st = stat_of(f);
  EXPECT_FALSE(seen_file(ht.get(), f.c_str(), &st));
  record_file(ht.get(), f.c_str(), &st);
  record_file(ht.get(), f.c_str(), &st);
  // The second record_file met an equal triple and freed its own copy.
  EXPECT_EQ(hash_get_n_entries(ht.get()), 1u);
  EXPECT_TRUE(seen_file(ht.get(), f.c_str(), &st));
  // Another spelling of the same entry is the same file for triple_compare.
  std::string other = dir_ + "/sub/./f";
  EXPECT_TRUE(seen_file(ht.get(), other.c_str(), &st));
  // Same name but another inode, so the lookup must fail.
  struct stat dir_st = stat_of(dir_ + "/sub");
  EXPECT_FALSE(seen_file(ht.get(), f.c_str(), &dir_st));
}

TEST_F(FileSetTest, NullTableRecordsNothing) {
  std::string f = dir_ + "/sub/f";
  struct stat st = stat_of(f);
  record_file(nullptr, f.c_str(), &st);
  EXPECT_FALSE(seen_file(nullptr, f.c_str(), &st));
}

TEST_F(FileSetTest, ByteEqualNamesForTheStringComparator) {
  // Hashing the name is fine here, since names equal for this comparator are byte-equal and share
  // a bucket.
  hash_table_ptr ht(hash_initialize(7, nullptr, triple_hash, triple_compare_ino_str, triple_free));
  std::string f = dir_ + "/sub/f";
  struct stat st = stat_of(f);
  record_file(ht.get(), f.c_str(), &st);
  EXPECT_TRUE(seen_file(ht.get(), f.c_str(), &st));
  EXPECT_FALSE(seen_file(ht.get(), (dir_ + "/sub/./f").c_str(), &st));
}

TEST_F(FileSetTest, HashersDependOnNameAndInode) {
  // The two triples differ only in name, so unequal triple_hash values can come from nothing else.
  F_triple a{const_cast<char *>("x"), 1000, 1};
  F_triple b{const_cast<char *>("y"), 1000, 1};
  EXPECT_EQ(triple_hash_no_name(&a, 7), 1000u % 7);
  EXPECT_EQ(triple_hash(&a, 1009), (hash_pjw("x", 1009) ^ 1000u) % 1009);
  EXPECT_NE(triple_hash(&a, 1009), triple_hash(&b, 1009));
}

TEST_F(FileSetTest, SameName) {
  std::string sub = dir_ + "/sub";
  EXPECT_TRUE(same_name((sub + "/f").c_str(), (sub + "/./f").c_str()));
  // substr(5) cuts "/tmp/", so the path climbs out of the private folder and enters it again by
  // name.
  EXPECT_TRUE(same_name((sub + "/f").c_str(), (dir_ + "/../" + dir_.substr(5) + "/sub/f").c_str()));
  // No file g exists, but the names already differ, so nothing is looked up.
  EXPECT_FALSE(same_name((sub + "/f").c_str(), (sub + "/g").c_str()));
  EXPECT_FALSE(same_name((sub + "/f").c_str(), (dir_ + "/f").c_str()));
  EXPECT_TRUE(same_name((sub + "/").c_str(), sub.c_str()));  // trailing slashes
}

TEST_F(FileSetTest, UnreadableParentIsFatal) {
  std::string missing = dir_ + "/nowhere/f";
  // The child may leave through exit, which would write out a second time whatever was still
  // buffered at the fork.
  std::fflush(nullptr);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 2);
    set_program_name("tave");
    // Equal last components are needed to get as far as the parent folder, whose failed stat ends
    // the child. Status 100 would mean that the call returned.
    same_name(missing.c_str(), missing.c_str());
    _exit(100);
  }
  // While the parent held a write end, read would never report the end of the data.
  close(fds[1]);
  std::string err;
  char buf[256];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) err.append(buf, n);
  close(fds[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  ASSERT_TRUE(WIFEXITED(wstatus));
  EXPECT_EQ(WEXITSTATUS(wstatus), 1);
  EXPECT_EQ(err, "tave: '" + dir_ + "/nowhere': " + std::strerror(ENOENT) + "\n");
}

}  // namespace
}  // namespace tessu
