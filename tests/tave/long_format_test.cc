// Long-format lines: the columns, their widths across a listing, time stamps in every style
// and locale, what a file with unknown status shows, link targets, and the offsets recorded
// for an editor.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

namespace tessu::test {
namespace {

// 2020-01-02 03:04:05.123456789 UTC: old enough for the year to show.
constexpr time_t kOld = 1577934245;
constexpr long kOldNs = 123456789;
constexpr time_t kSixMonths = 15778476;

Result tave(std::vector<std::string> args, const std::string &cwd,
            std::map<std::string, std::string> env = {}) {
  Command c;
  c.program = program_path("tave");
  c.argv0 = "tave";
  c.args = std::move(args);
  c.cwd = cwd;
  c.env = std::move(env);
  return run(c);
}

void set_times(const std::string &path, time_t mtime, long mtime_ns, time_t atime = kOld) {
  struct timespec ts[2] = {{atime, 0}, {mtime, mtime_ns}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), ts, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::vector<std::string> lines_of(const std::string &out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string user_name() { return getpwuid(geteuid())->pw_name; }
std::string group_name() { return getgrgid(getegid())->gr_name; }

TEST(LongFormat, ColumnsChosenByOptions) {
  TempDir dir;
  std::string f = dir.write_file("f", "hello", 0644);
  set_times(f, kOld, kOldNs, kOld - 86400 * 400);
  struct stat st;
  ASSERT_EQ(lstat(f.c_str(), &st), 0);
  const std::string u = user_name(), g = group_name();
  const std::string ids = std::to_string(geteuid()) + " " + std::to_string(getegid());
  const std::string date = " 5 Jan  2  2020 f\n";
  struct Row {
    std::vector<std::string> args;
    std::string out;
  };
  const std::vector<Row> rows = {
      {{"-l"}, "-rw-r--r-- 1 " + u + " " + g + date},
      {{"-n"}, "-rw-r--r-- 1 " + ids + date},
      {{"-g"}, "-rw-r--r-- 1 " + g + date},
      {{"-o"}, "-rw-r--r-- 1 " + u + date},
      {{"-lG"}, "-rw-r--r-- 1 " + u + date},
      {{"-gG"}, "-rw-r--r-- 1" + date},
      {{"-l", "--author"}, "-rw-r--r-- 1 " + u + " " + g + " " + u + date},
      {{"-lZ"}, "-rw-r--r-- 1 " + u + " " + g + " ?" + date},
      {{"-li"}, std::to_string(st.st_ino) + " -rw-r--r-- 1 " + u + " " + g + date},
      {{"-ls"}, std::to_string(st.st_blocks / 2) + " -rw-r--r-- 1 " + u + " " + g + date},
      {{"-l", "--full-time"},
       "-rw-r--r-- 1 " + u + " " + g + " 5 2020-01-02 03:04:05.123456789 +0000 f\n"},
      {{"--full-time"}, "-rw-r--r-- 1 " + u + " " + g + " 5 2020-01-02 03:04:05.123456789 +0000 f\n"},
      {{"-n", "--time-style=long-iso"}, "-rw-r--r-- 1 " + ids + " 5 2020-01-02 03:04 f\n"},
      {{"-n", "--time-style=iso"}, "-rw-r--r-- 1 " + ids + " 5 2020-01-02  f\n"},
      {{"-n", "--time-style=+%s"}, "-rw-r--r-- 1 " + ids + " 5 1577934245 f\n"},
      {{"-n", "--time-style=+"}, "-rw-r--r-- 1 " + ids + " 5  f\n"},
      {{"-n", "--time-style=+%Y\n%H:%M"}, "-rw-r--r-- 1 " + ids + " 5 2020 f\n"},
      {{"-n", "--time-style=posix-long-iso"}, "-rw-r--r-- 1 " + ids + date},
      {{"-nu"}, "-rw-r--r-- 1 " + ids + " 5 Nov 28  2018 f\n"},
      {{"-nu", "--time-style=+%Y-%m-%d"}, "-rw-r--r-- 1 " + ids + " 5 2018-11-28 f\n"},
  };
  for (const Row &row : rows) {
    std::vector<std::string> args = row.args;
    args.push_back("f");
    Result r = tave(args, dir.path());
    EXPECT_TRUE(r.exited(0)) << row.args[0] << r.err;
    EXPECT_EQ(r.out, row.out) << row.args[0] << (row.args.size() > 1 ? " " + row.args[1] : "");
  }
  // TIME_STYLE applies when no option chose a style; the option wins over it.
  Result r = tave({"-n", "f"}, dir.path(), {{"TIME_STYLE", "long-iso"}});
  EXPECT_EQ(r.out, "-rw-r--r-- 1 " + ids + " 5 2020-01-02 03:04 f\n");
  r = tave({"-n", "--time-style=+%s", "f"}, dir.path(), {{"TIME_STYLE", "long-iso"}});
  EXPECT_EQ(r.out, "-rw-r--r-- 1 " + ids + " 5 1577934245 f\n");
  // The status-change time is the moment the fixture was made: recent.
  r = tave({"-nc", "--time-style=+%Y\nrecent", "f"}, dir.path());
  EXPECT_EQ(r.out, "-rw-r--r-- 1 " + ids + " 5 recent f\n");
}

TEST(LongFormat, RecentOldAndFutureTimes) {
  TempDir dir;
  const time_t now = time(nullptr);
  struct Row {
    std::string name;
    time_t when;
    std::string shown;
  };
  // A margin of a minute keeps the clock the lister reads on the same side of each limit.
  const std::vector<Row> rows = {
      {"a-just-recent", now - kSixMonths + 60, "R"},
      {"b-just-old", now - kSixMonths - 60, "O"},
      {"c-an-hour-ago", now - 3600, "R"},
      {"d-in-a-minute", now + 60, "O"},
      {"e-next-year", now + 86400 * 365, "O"},
  };
  for (const Row &row : rows) set_times(dir.write_file(row.name, ""), row.when, 0);
  Result r = tave({"-n", "--time-style=+O\nR", "."}, dir.path());
  ASSERT_TRUE(r.exited(0)) << r.err;
  std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), rows.size() + 1);
  for (size_t i = 0; i < rows.size(); i++)
    EXPECT_EQ(lines[i + 1].substr(lines[i + 1].size() - rows[i].name.size() - 2),
              rows[i].shown + " " + rows[i].name);

  // The default style: time of day for recent files, the year for the others.
  struct tm tm;
  time_t future = now + 86400 * 365;
  gmtime_r(&future, &tm);
  char year[64];
  strftime(year, sizeof year, " %Y e-next-year", &tm);
  r = tave({"-n", "e-next-year", "c-an-hour-ago"}, dir.path());
  lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[1].find(year), std::string::npos) << lines[1];
  EXPECT_EQ(lines[0][lines[0].size() - std::string(" c-an-hour-ago").size() - 3], ':') << lines[0];

  // The iso style has a shorter form for recent files; posix-iso means iso outside the C locale.
  time_t hour_ago = now - 3600;
  gmtime_r(&hour_ago, &tm);
  char recent[64];
  strftime(recent, sizeof recent, " %m-%d %H:%M c-an-hour-ago", &tm);
  r = tave({"-n", "--time-style=iso", "c-an-hour-ago"}, dir.path());
  EXPECT_NE(r.out.find(recent), std::string::npos) << r.out;
  r = tave({"-n", "--time-style=posix-iso", "c-an-hour-ago"}, dir.path(), {{"LC_ALL", "C.UTF-8"}});
  EXPECT_NE(r.out.find(recent), std::string::npos) << r.out;
  r = tave({"-n", "--time-style=posix-iso", "c-an-hour-ago"}, dir.path());
  EXPECT_EQ(r.out.find(recent), std::string::npos) << r.out;
}

// The clock pinned by the test build of the lister, so that a time stamp can sit exactly on
// either limit of the recent range; both limits are excluded.
TEST(LongFormat, RecentRangeToTheNanosecond) {
  TempDir dir;
  constexpr time_t now = 1700000000;
  constexpr long now_ns = 500000000;
  struct Row {
    std::string name;
    time_t when;
    long ns;
    char shown;
  };
  const std::vector<Row> rows = {
      {"a-six-months-to-the-ns", now - kSixMonths, now_ns, 'O'},
      {"b-one-ns-later", now - kSixMonths, now_ns + 1, 'R'},
      {"c-one-second-later", now - kSixMonths + 1, now_ns, 'R'},
      {"d-one-ns-before-now", now, now_ns - 1, 'R'},
      {"e-now", now, now_ns, 'O'},
      {"f-one-second-ahead", now + 1, now_ns, 'O'},
  };
  for (const Row &row : rows) set_times(dir.write_file(row.name, ""), row.when, row.ns);
  Command c;
  c.program = program_path("tave_clock_count");
  c.args = {"-gGn", "--time-style=+O\nR", "."};
  c.cwd = dir.path();
  c.env = {{"TAVE_CLOCK_NOW", std::to_string(now) + "." + std::to_string(now_ns)}};
  Result r = run(c);
  ASSERT_TRUE(r.exited(0)) << r.err;
  std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), rows.size() + 1) << r.out;
  for (size_t i = 0; i < rows.size(); i++)
    EXPECT_EQ(lines[i + 1], std::string("-rw-r--r-- 1 0 ") + rows[i].shown + " " + rows[i].name);
}

// A time stamp that the time zone cannot convert shows its seconds, right-aligned in the width
// the time stamp of the Epoch takes in the same style.
TEST(LongFormat, UnconvertibleTimeShowsSeconds) {
  constexpr time_t far = time_t{1} << 60;
  auto holds_far_times = [&](const TempDir &d) {
    std::string f = d.write_file("far", "");
    struct timespec ts[2] = {{0, 0}, {far, 0}};
    struct stat st;
    return utimensat(AT_FDCWD, f.c_str(), ts, 0) == 0 && stat(f.c_str(), &st) == 0 &&
           st.st_mtime == far;
  };
  // Many file systems clamp such times; a memory file system keeps them.
  std::unique_ptr<TempDir> dir = std::make_unique<TempDir>();
  if (!holds_far_times(*dir)) {
    char const *old = getenv("TMPDIR");
    std::string saved = old ? old : "";
    setenv("TMPDIR", "/dev/shm", 1);
    dir = std::make_unique<TempDir>();
    if (old) setenv("TMPDIR", saved.c_str(), 1);
    else unsetenv("TMPDIR");
    if (!holds_far_times(*dir)) GTEST_SKIP() << "no file system here keeps a time of 2^60 s";
  }
  const std::string seconds = std::to_string(far);
  struct Row {
    std::vector<std::string> args;
    std::string time;
  };
  const std::vector<Row> rows = {
      // "Jan  1  1970" is narrower than the number: no padding.
      {{}, seconds},
      // "1970-01-01 00:00:00.000000000 +0000" is 35 columns.
      {{"--full-time"}, std::string(35 - seconds.size(), ' ') + seconds},
  };
  for (const Row &row : rows) {
    std::vector<std::string> args = {"-gGn"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    args.push_back("far");
    Result r = tave(args, dir->path());
    EXPECT_TRUE(r.exited(0)) << r.err;
    EXPECT_EQ(r.out, "-rw-r--r-- 1 0 " + row.time + " far\n") << (row.args.empty() ? "" : row.args[0]);
  }
}

TEST(LongFormat, HumanReadableSizes) {
  TempDir dir;
  dir.write_file("k", std::string(2048, 'x'));
  struct Row {
    std::vector<std::string> args;
    std::string size;
  };
  const std::vector<Row> rows = {
      {{}, "2048"}, {{"-h"}, "2.0K"}, {{"--si"}, "2.1k"}, {{"--block-size=1K"}, "2"},
      {{"--block-size=K"}, "2K"},
  };
  for (const Row &row : rows) {
    std::vector<std::string> args = {"-gGn", "--time-style=+"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    args.push_back("k");
    Result r = tave(args, dir.path());
    EXPECT_EQ(r.out, "-rw-r--r-- 1 " + row.size + "  k\n") << (row.args.empty() ? "" : row.args[0]);
  }
}

TEST(LongFormat, WidthsAcrossTheListing) {
  TempDir dir;
  passwd const *nobody = getpwuid(65534);
  const std::string wide = nobody ? nobody->pw_name : "";
  if (wide.empty() || getpwuid(4242) || geteuid() != 0)
    GTEST_SKIP() << "needs root, a user 65534 and no user 4242";
  std::string big = dir.write_file("big", std::string(123456, 'x'));
  std::string by_nobody = dir.write_file("by-nobody", "");
  std::string by_number = dir.write_file("by-number", "");
  ASSERT_EQ(chown(by_nobody.c_str(), 65534, 0), 0);
  ASSERT_EQ(chown(by_number.c_str(), 4242, 0), 0);
  for (const auto &p : {big, by_nobody, by_number}) set_times(p, kOld, 0);

  Result r = tave({"-o", "big", "by-nobody", "by-number"}, dir.path());
  std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 3u) << r.out;
  const std::string root_padded = "root" + std::string(wide.size() > 4 ? wide.size() - 4 : 0, ' ');
  const std::string number = std::string(wide.size() > 4 ? wide.size() - 4 : 0, ' ') + "4242";
  EXPECT_EQ(lines[0], "-rw-r--r-- 1 " + root_padded + " 123456 Jan  2  2020 big");
  EXPECT_EQ(lines[1], "-rw-r--r-- 1 " + wide + "      0 Jan  2  2020 by-nobody");
  EXPECT_EQ(lines[2], "-rw-r--r-- 1 " + number + "      0 Jan  2  2020 by-number");

  // Numeric ids are right-aligned; a device shows "major, minor" right-aligned in the size
  // column, widened by the other sizes.
  r = tave({"-gn", "big", "by-nobody", "/dev/null"}, dir.path());
  lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 3u) << r.out;
  EXPECT_EQ(lines[0].substr(0, 10), "crw-rw-rw-");
  EXPECT_NE(lines[0].find(" 0   1, 3 "), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1], "-rw-r--r-- 1 0 123456 Jan  2  2020 big");
  EXPECT_EQ(lines[2], "-rw-r--r-- 1 0      0 Jan  2  2020 by-nobody");

  // Link counts are right-aligned too.
  ASSERT_EQ(link(big.c_str(), (dir / "big2").c_str()), 0);
  for (int i = 0; i < 9; i++) link(big.c_str(), (dir / ("more" + std::to_string(i))).c_str());
  r = tave({"-gGn", "big", "by-number"}, dir.path());
  EXPECT_EQ(r.out, "-rw-r--r-- 11 123456 Jan  2  2020 big\n"
                   "-rw-r--r--  1      0 Jan  2  2020 by-number\n");
}

TEST(LongFormat, OwnerNamesWiderThanALineKeepEveryByte) {
  if (geteuid() != 0 || getpwuid(4242)) GTEST_SKIP() << "needs root and no user 4242";
  TempDir dir;
  std::string wide_file = dir.write_file("long", "");
  std::string root_file = dir.write_file("short", "");
  ASSERT_EQ(chown(wide_file.c_str(), 4242, 0), 0);
  // Owner and author together are wider than the room a line keeps for its owner fields:
  // with 1,000 bytes the second one does not fit, with 2,000 neither does.
  for (size_t length : {1000u, 2000u}) {
    const std::string w(length, 'w'), pad(length - 4, ' ');
    Command c;
    c.program = program_path("tave_long_names");
    c.argv0 = "tave";
    c.args = {"-lG", "--author", "--time-style=+2020", "long", "short"};
    c.cwd = dir.path();
    c.env = {{"TAVE_LONG_NAME_UID", "4242"}, {"TAVE_LONG_NAME_LENGTH", std::to_string(length)}};
    Result r = run(c);
    EXPECT_TRUE(r.exited(0)) << r.err;
    EXPECT_EQ(r.out, "-rw-r--r-- 1 " + w + " " + w + " 0 2020 long\n" +
                         "-rw-r--r-- 1 root" + pad + " root" + pad + " 0 2020 short\n")
        << length;
  }
}

// How often a long listing of `dir` opens the user and group databases, as strace shows it.
int database_opens(const std::string &dir) {
  TempDir log_dir;
  std::string log = log_dir / "trace";
  Command c;
  c.program = "/usr/bin/strace";
  c.args = {"-qq", "-f", "-o", log, "-e", "trace=open,openat", program_path("tave"), "-l",
            "--author", dir};
  c.env["ASAN_OPTIONS"] = "detect_leaks=0";  // the leak checker refuses to run under a tracer
  EXPECT_TRUE(run(c).exited(0));
  std::ifstream in(log);
  int opens = 0;
  for (std::string line; std::getline(in, line);)
    if (line.find("/etc/passwd") != std::string::npos || line.find("/etc/group") != std::string::npos)
      ++opens;
  return opens;
}

TEST(LongFormat, EachIdIsLookedUpOncePerRun) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  if (geteuid() != 0 || getpwuid(4242) || getgrgid(4343))
    GTEST_SKIP() << "needs root and no user 4242 or group 4343";
  // Ids without names, whose misses must be remembered too, and the ids of root.
  TempDir one, many;
  auto add = [](const TempDir &d, const std::string &name) {
    ASSERT_EQ(chown(d.write_file(name, "").c_str(), 4242, 4343), 0);
    d.write_file("root-" + name, "");
  };
  add(one, "f");
  for (int i = 0; i < 30; i++) add(many, "f" + std::to_string(i));
  int opens_one = database_opens(one.path());
  EXPECT_GT(opens_one, 0);
  EXPECT_EQ(database_opens(many.path()), opens_one);
}

// A long line costs no allocation of its own: what a long listing allocates beyond a listing
// of the bare names does not grow with the number of files.
TEST(LongFormat, LinesAllocateNothing) {
  TempDir small, large, work;
  for (int i = 0; i < 100; i++) small.write_file("f" + std::to_string(i) + ".c", "");
  for (int i = 0; i < 300; i++) large.write_file("f" + std::to_string(i) + ".c", "");
  const std::string count_file = work / "allocations";
  auto allocations = [&](const TempDir &dir, std::vector<std::string> args) {
    Command c;
    c.program = program_path("tave_alloc_count");
    c.args = std::move(args);
    c.args.push_back(dir.path());
    c.env = {{"TAVE_ALLOC_COUNT_FILE", count_file}, {"TAVE_COLORS", "no=07:*.c=32"}};
    Result r = run(c);
    EXPECT_TRUE(r.exited(0)) << r.err;
    std::ifstream in(count_file);
    long n = -1;
    in >> n;
    return n;
  };
  const std::vector<std::vector<std::string>> variants = {
      {"-l"},
      {"-lis", "--author", "--full-time", "--color=always"},
      {"-lh", "--time-style=+%b %e %Y"},
  };
  long names_small = allocations(small, {"-1"}), names_large = allocations(large, {"-1"});
  ASSERT_GT(names_small, 0);
  for (const auto &args : variants)
    EXPECT_EQ(allocations(large, args) - names_large, allocations(small, args) - names_small)
        << args[0];
}

TEST(LongFormat, AccessListMarkWidensEveryModeString) {
  TempDir dir;
  std::string with = dir.write_file("with-acl", "");
  dir.write_file("without", "");
  if (shell("setfacl -m u:65534:r '" + with + "' 2>/dev/null") != 0)
    GTEST_SKIP() << "setfacl cannot set an access list here";
  Result r = tave({"-gGn", "--time-style=+", "."}, dir.path());
  std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 3u) << r.out;
  EXPECT_EQ(lines[1], "-rw-r--r--+ 1 0  with-acl");
  EXPECT_EQ(lines[2], "-rw-r--r--  1 0  without");
  r = tave({"-gGn", "--time-style=+", "without"}, dir.path());
  EXPECT_EQ(r.out, "-rw-r--r-- 1 0  without\n");
}

TEST(LongFormat, UnknownStatusShowsQuestionMarks) {
  TempDir dir;
  dir.make_dir("locked");
  dir.write_file("locked/f", "");
  ASSERT_EQ(chmod((dir / "locked").c_str(), 0644), 0);
  Command c;
  c.program = copy_for_nobody(program_path("tave"));
  c.argv0 = "tave";
  c.args = {"-l", "locked"};
  c.cwd = dir.path();
  c.as_nobody = true;
  Result r = run(c);
  EXPECT_TRUE(r.exited(1)) << r.status;
  EXPECT_EQ(r.err, "tave: cannot access 'locked/f': Permission denied\n");
  // The time falls back to "?" in the width of an old time stamp ("Jan  1  1970").
  EXPECT_EQ(r.out, "total 0\n-????????? ? ? ? ?            ? f\n");

  // So do the inode, block, author and context columns, and a link without its target.
  ASSERT_EQ(chmod((dir / "locked").c_str(), 0755), 0);
  dir.make_symlink("locked/l", "f");
  ASSERT_EQ(chmod((dir / "locked").c_str(), 0644), 0);
  c.args = {"-lis", "--author", "-Z", "-F", "locked"};
  r = run(c);
  EXPECT_TRUE(r.exited(1)) << r.status;
  EXPECT_EQ(r.out, "total 0\n"
                   "? ? -????????? ? ? ? ? ? ?            ? f\n"
                   "? ? l????????? ? ? ? ? ? ?            ? l\n");
}

TEST(LongFormat, LinkTargetsAndTheirIndicators) {
  TempDir dir;
  dir.make_dir("d");
  dir.write_file("f", "");
  dir.write_file("x", "", 0755);
  dir.make_symlink("l2d", "d");
  dir.make_symlink("l2f", "f");
  dir.make_symlink("l2x", "x");
  dir.make_symlink("dang", "nowhere");
  struct Row {
    std::vector<std::string> args;
    std::map<std::string, std::string> tails;  // operand -> how its line ends
  };
  const std::vector<Row> rows = {
      {{"-ld"}, {{"l2d", "l2d -> d"}, {"dang", "dang -> nowhere"}, {"d", " d"}}},
      {{"-ldF"},
       {{"l2d", "l2d -> d/"}, {"l2f", "l2f -> f"}, {"l2x", "l2x -> x*"}, {"dang", "dang -> nowhere"},
        {"d", " d/"}, {"x", " x*"}}},
      {{"-ld", "--file-type"}, {{"l2d", "l2d -> d/"}, {"l2x", "l2x -> x"}, {"x", " x"}}},
  };
  for (const Row &row : rows) {
    for (const auto &[name, tail] : row.tails) {
      std::vector<std::string> args = row.args;
      args.push_back(name);
      Result r = tave(args, dir.path());
      ASSERT_FALSE(r.out.empty()) << row.args.back() << " " << name << r.err;
      std::string line = r.out.substr(0, r.out.size() - 1);
      ASSERT_GE(line.size(), tail.size());
      EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << row.args.back() << ": " << line;
    }
  }
}

TEST(LongFormat, OffmarkOffsetsFindEachQuotedName) {
  TempDir dir;
  dir.write_file("a b", "");
  dir.write_file("plain", "");
  dir.write_file("x y z", "");
  dir.make_symlink("to-plain", "plain");
  Result r = tave({"-lDis", "--quoting-style=shell-escape", "."}, dir.path());
  ASSERT_TRUE(r.exited(0)) << r.err;
  const std::string marker = "//OFFMARK// ";
  size_t at = r.out.find(marker);
  ASSERT_NE(at, std::string::npos) << r.out;
  std::istringstream positions(r.out.substr(at + marker.size(), r.out.find('\n', at) - at - marker.size()));
  std::vector<size_t> offsets;
  for (size_t v; positions >> v;) offsets.push_back(v);
  const std::vector<std::string> names = {"'a b'", "plain", "to-plain", "'x y z'"};
  ASSERT_EQ(offsets.size(), 2 * names.size()) << r.out;
  for (size_t i = 0; i < names.size(); i++)
    EXPECT_EQ(r.out.substr(offsets[2 * i], offsets[2 * i + 1] - offsets[2 * i]), names[i]);
  EXPECT_EQ(r.out.substr(r.out.find("//OFFMARK-OPTIONS//")),
            "//OFFMARK-OPTIONS// --quoting-style=shell-escape\n");
  // Every line of the listing is indented by two spaces.
  for (const std::string &line : lines_of(r.out.substr(0, at)))
    EXPECT_EQ(line.substr(0, 2), "  ") << line;

  // Colour sequences are not counted: the offsets stay those of the plain text.
  Result colored = tave({"-lDis", "--quoting-style=shell-escape", "--color=always", "."},
                        dir.path(), {{"TERM", "xterm"}});
  ASSERT_NE(colored.out.find("\033["), std::string::npos);
  EXPECT_EQ(colored.out.substr(colored.out.find(marker)), r.out.substr(at));
}

TEST(LongFormat, LocalesAndMonthAlignment) {
  TempDir dir;
  set_times(dir.write_file("jan", ""), kOld, 0);
  set_times(dir.write_file("may", ""), kOld + 86400 * 124, 0);
  const std::string ids = std::to_string(geteuid()) + " " + std::to_string(getegid());
  const std::string expected = "-rw-r--r-- 1 " + ids + " 0 Jan  2  2020 jan\n"
                               "-rw-r--r-- 1 " + ids + " 0 May  5  2020 may\n";
  for (const char *locale : {"C", "C.UTF-8"}) {
    Result r = tave({"-n", "jan", "may"}, dir.path(), {{"LC_ALL", locale}});
    EXPECT_EQ(r.out, expected) << locale;
  }

  std::string locpath = make_locale("fr_FR", "UTF-8", "fr_FR.UTF-8");
  if (locpath.empty()) GTEST_SKIP() << "localedef cannot build fr_FR.UTF-8";
  // Its abbreviations are three to five columns wide: all are padded to five.
  Result r = tave({"-n", "jan", "may"}, dir.path(),
                  {{"LC_ALL", "fr_FR.UTF-8"}, {"LOCPATH", locpath}});
  EXPECT_EQ(r.out, "-rw-r--r-- 1 " + ids + " 0 janv.  2  2020 jan\n"
                   "-rw-r--r-- 1 " + ids + " 0 mai    5  2020 may\n");
  // A format that gives "%b" a width of its own keeps it.
  r = tave({"-n", "--time-style=+%5b|", "jan", "may"}, dir.path(),
           {{"LC_ALL", "fr_FR.UTF-8"}, {"LOCPATH", locpath}});
  EXPECT_EQ(r.out, "-rw-r--r-- 1 " + ids + " 0 janv.| jan\n-rw-r--r-- 1 " + ids + " 0   mai| may\n");

  // Names wider than five columns are cut to five.
  locpath = make_locale("fi_FI", "UTF-8", "fi_FI.UTF-8");
  if (locpath.empty()) GTEST_SKIP() << "localedef cannot build fi_FI.UTF-8";
  set_times(dir.write_file("mar", ""), kOld + 86400 * 60, 0);
  r = tave({"-n", "jan", "mar"}, dir.path(), {{"LC_ALL", "fi_FI.UTF-8"}, {"LOCPATH", locpath}});
  EXPECT_EQ(r.out, "-rw-r--r-- 1 " + ids + " 0 tammi  2  2020 jan\n"
                   "-rw-r--r-- 1 " + ids + " 0 maali  2  2020 mar\n");
}

TEST(LongFormat, ClockIsReadOnlyForNewerFiles) {
  TempDir dir;
  for (const char *sub : {"a", "b"}) {
    dir.make_dir(sub);
    for (int i = 0; i < 50; i++)
      set_times(dir.write_file(std::string(sub) + "/f" + std::to_string(i), ""), kOld + i, 0);
  }
  const std::string count_file = dir / "readings";
  auto readings = [&](std::vector<std::string> args) {
    Command c;
    c.program = program_path("tave_clock_count");
    c.args = std::move(args);
    c.cwd = dir.path();
    c.env = {{"TAVE_CLOCK_COUNT_FILE", count_file}};
    Result r = run(c);
    EXPECT_TRUE(r.exited(0)) << r.err;
    std::ifstream in(count_file);
    long n = -1;
    in >> n;
    return n;
  };
  // Once for the whole run, however many files and directories.
  EXPECT_EQ(readings({"-lR", "a", "b"}), 1);
  // A file from the future makes the lister look again, once.
  set_times(dir / "b/f7", time(nullptr) + 86400, 0);
  EXPECT_EQ(readings({"-l", "a", "b"}), 2);
  // Nothing needs the time without a long listing.
  EXPECT_EQ(readings({"-1", "a"}), 0);
}

}  // namespace
}  // namespace tessu::test
