// Removal of operands one by one: directories, missing names, whiteouts and -v lines.
#include <gtest/gtest.h>

#include "tests/purj/purj_support.h"

namespace {

using purj_test::exists;
using purj_test::run_purj;
using tessu::test::TempDir;

// One run and what it must leave behind; `out` and `err` are compared whole, so a stray line fails
// the row.
struct Case {
  std::vector<std::string> args;
  int status;
  char const *out;
  char const *err;
  std::vector<char const *> gone;  // names that must be gone afterwards
  std::vector<char const *> kept;  // names that must still be there
};

TEST(PurjPlain, FailureTableAndVerboseLines) {
  // In the row {"missing", "f"} the first operand fails, yet f still goes and the status is 1.
  // Adding -f silences the missing name and gives 0, but not when -W is also set.
  const std::vector<Case> cases = {
      {{"-v", "f", "g"}, 0, "f\ng\n", "", {"f", "g"}, {}},
      {{"-v", "d"}, 1, "", "purj: d: is a directory\n", {}, {"d"}},
      {{"-dv", "d"}, 0, "d\n", "", {"d"}, {}},
      {{"-d", "full"}, 1, "", "purj: full: Directory not empty\n", {}, {"full", "full/x"}},
      {{"missing", "f"}, 1, "", "purj: missing: No such file or directory\n", {"f"}, {}},
      {{"-f", "missing", "f"}, 0, "", "", {"f"}, {}},
      {{"-W", "f"}, 1, "", "purj: f: File exists\n", {}, {"f"}},
      {{"-W", "missing"}, 1, "", "purj: missing: Operation not supported\n", {}, {}},
      {{"-fW", "missing"}, 1, "", "purj: missing: Operation not supported\n", {}, {}},
      {{"-v", "dirlink"}, 0, "dirlink\n", "", {"dirlink"}, {"d"}},
      {{"-v", "f/"}, 1, "", "purj: f/: Not a directory\n", {}, {"f"}},
  };
  for (Case const &c : cases) {
    // Rows delete what they name, so each starts from a fresh fixture. dirlink points to d, which
    // shows whether the link or its target was removed.
    TempDir dir;
    dir.write_file("f", "x");
    dir.write_file("g", "x");
    dir.make_dir("d");
    dir.make_dir("full");
    dir.write_file("full/x", "x");
    dir.make_symlink("dirlink", "d");
    auto r = run_purj(dir, c.args);
    std::string row;
    for (auto const &a : c.args) row += a + " ";
    SCOPED_TRACE(row);
    EXPECT_TRUE(r.exited(c.status)) << r.status;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    for (char const *name : c.gone) EXPECT_FALSE(exists(dir / name)) << name;
    for (char const *name : c.kept) EXPECT_TRUE(exists(dir / name)) << name;
  }
}

TEST(PurjPlain, AFileInAProtectedDirectoryFailsWithTheSystemReason) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as uid 65534";
  TempDir dir;
  // Unlinking needs write permission on the directory, not the file. This one is never given to
  // uid 65534, so mode 0555 denies it.
  dir.make_dir("ro", 0555);
  dir.write_file("ro/f", "x");
  // Neither round removes anything, so both can share one fixture.
  for (bool forced : {false, true}) {
    auto c = purj_test::as_nobody(purj_test::purj_in(dir, {forced ? "-f" : "-v", "ro/f"}));
    auto r = tessu::test::run(c);
    EXPECT_TRUE(r.exited(1));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "purj: ro/f: Permission denied\n");
    EXPECT_TRUE(exists(dir / "ro/f"));
  }
}

}  // namespace
