// Options, environment variables and personalities of the lister: the failure table with
// exact diagnostics and statuses, help and version, and the interplay of options.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/temp_dir.h"
#include "tests/tave/tave_run.h"

namespace {

using tave_test::Call;
using tave_test::run_tave;
using tessu::test::TempDir;

// Ends the expected text for usage errors and for rejected keyword arguments; a bad number, size
// or multi-line time format is reported without it. Rows that append it wrap their first literal
// in std::string, because two character arrays cannot be joined with +.
char const try_hint[] = "Try 'tave --help' for more information.\n";

// Each row is a run that must stop before listing anything. The status depends on what rejects the
// value: a keyword outside the set of --sort, --color, --time, --format, --indicator-style,
// --quoting-style or --hyperlink gives 1, while unknown options, missing or unwanted arguments,
// bad numbers and bad time styles give 2. A time style gives 2 although it also prints a list of
// valid arguments, and it does so whether it came from the option or from TIME_STYLE.
TEST(Options, FailuresReportAndExit) {
  TempDir t;
  // The err field is the whole of standard error, compared byte for byte, so a reworded message or
  // a reordered list of valid arguments has to be changed here as well.
  struct Row {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string err;
    int status;
  } rows[] = {
      {{"--bogus"}, {}, std::string("tave: unrecognized option '--bogus'\n") + try_hint, 2},
      {{"-y"}, {}, std::string("tave: invalid option -- 'y'\n") + try_hint, 2},
      {{"-w"}, {}, std::string("tave: option requires an argument -- 'w'\n") + try_hint, 2},
      {{"--sort"}, {}, std::string("tave: option '--sort' requires an argument\n") + try_hint, 2},
      {{"--all=x"}, {}, std::string("tave: option '--all' doesn't allow an argument\n") + try_hint, 2},
      {{"--sort=bogus"},
       {},
       std::string("tave: invalid argument 'bogus' for '--sort'\n"
                   "Valid arguments are:\n  - 'none'\n  - 'time'\n  - 'size'\n"
                   "  - 'extension'\n  - 'version'\n") +
           try_hint,
       1},
      {{"--color=a"},
       {},
       std::string("tave: ambiguous argument 'a' for '--color'\n"
                   "Valid arguments are:\n  - 'always', 'yes', 'force'\n"
                   "  - 'never', 'no', 'none'\n  - 'auto', 'tty', 'if-tty'\n") +
           try_hint,
       1},
      {{"--time=mtime"},
       {},
       std::string("tave: invalid argument 'mtime' for '--time'\n"
                   "Valid arguments are:\n  - 'atime', 'access', 'use'\n"
                   "  - 'ctime', 'status'\n") +
           try_hint,
       1},
      {{"-l", "--time-style=bogus"},
       {},
       std::string("tave: invalid argument 'bogus' for 'time style'\n"
                   "Valid arguments are:\n  - [posix-]full-iso\n  - [posix-]long-iso\n"
                   "  - [posix-]iso\n  - [posix-]locale\n"
                   "  - +FORMAT (e.g., +%H:%M) for a 'date'-style format\n") +
           try_hint,
       2},
      {{"-l"},
       {{"TIME_STYLE", "bogus"}},
       std::string("tave: invalid argument 'bogus' for 'time style'\n"
                   "Valid arguments are:\n  - [posix-]full-iso\n  - [posix-]long-iso\n"
                   "  - [posix-]iso\n  - [posix-]locale\n"
                   "  - +FORMAT (e.g., +%H:%M) for a 'date'-style format\n") +
           try_hint,
       2},
      {{"-l", "--time-style=+%Y\n%H\n%M"}, {}, "tave: invalid time style format '%Y\\n%H\\n%M'\n", 2},
      {{"-w", "x"}, {}, "tave: invalid line width: 'x'\n", 2},
      {{"-w", "-1"}, {}, "tave: invalid line width: '-1'\n", 2},
      {{"-T", "4x"}, {}, "tave: invalid tab size: '4x'\n", 2},
      {{"--block-size=x"}, {}, "tave: invalid --block-size argument 'x'\n", 2},
      {{"--format=x"},
       {},
       std::string("tave: invalid argument 'x' for '--format'\n"
                   "Valid arguments are:\n  - 'verbose', 'long'\n  - 'commas'\n"
                   "  - 'horizontal', 'across'\n  - 'vertical'\n  - 'single-column'\n") +
           try_hint,
       1},
      {{"--indicator-style=x"},
       {},
       std::string("tave: invalid argument 'x' for '--indicator-style'\n"
                   "Valid arguments are:\n  - 'none'\n  - 'slash'\n  - 'file-type'\n"
                   "  - 'classify'\n") +
           try_hint,
       1},
      {{"--quoting-style=shell-e"},
       {},
       std::string("tave: ambiguous argument 'shell-e' for '--quoting-style'\n"
                   "Valid arguments are:\n  - 'literal'\n  - 'shell'\n  - 'shell-always'\n"
                   "  - 'shell-escape'\n  - 'shell-escape-always'\n  - 'c'\n  - 'c-maybe'\n"
                   "  - 'escape'\n  - 'locale'\n  - 'clocale'\n") +
           try_hint,
       1},
      {{"--hyperlink=x"},
       {},
       std::string("tave: invalid argument 'x' for '--hyperlink'\n"
                   "Valid arguments are:\n  - 'always', 'yes', 'force'\n"
                   "  - 'never', 'no', 'none'\n  - 'auto', 'tty', 'if-tty'\n") +
           try_hint,
       1},
      {{"-T", "99999999999999999999999"},
       {},
       "tave: invalid tab size: '99999999999999999999999': Value too large for defined data "
       "type\n",
       2},
      {{"--block-size=0"}, {}, "tave: invalid --block-size argument '0'\n", 2},
      {{"--block-size=99999999999999999999999"},
       {},
       "tave: --block-size argument '99999999999999999999999' too large\n",
       2},
  };
  // The directory stays empty, so these rows differ only in arguments and environment. Empty
  // standard output matters for the -l rows above all, since a long listing of an empty directory
  // would still print a total line.
  for (auto const &row : rows) {
    auto r = run_tave({row.args, t.path(), row.env});
    // Arguments alone identify a row here: the two bad time styles differ in them, one passing
    // --time-style and the other only -l.
    std::string label = ::testing::PrintToString(row.args);
    EXPECT_EQ(r.err, row.err) << label;
    EXPECT_TRUE(r.exited(row.status)) << label << " status " << r.status;
    EXPECT_EQ(r.out, "") << label;
  }
}

// A bad value in the environment must not stop the lister, unlike the same mistake in an option:
// status 0 and the normal listing are required in each row. The rows also fix which values pass
// silently: an empty COLUMNS does, an empty TABSIZE does not, and "4 and more" is accepted for
// TABSIZE. TIME_STYLE is harmless here, but the failure table shows the same value ending a run
// with -l.
TEST(Options, BadEnvironmentValuesOnlyWarn) {
  TempDir t;
  t.write_file("a b", "");
  // An empty err means that the value must be passed over without any message, not that the
  // message goes unchecked.
  struct Row {
    std::map<std::string, std::string> env;
    std::string err;
  } rows[] = {
      {{{"QUOTING_STYLE", "bogus"}},
       "tave: ignoring invalid value of environment variable QUOTING_STYLE: 'bogus'\n"},
      {{{"COLUMNS", "wide"}}, "tave: ignoring invalid width in environment variable COLUMNS: 'wide'\n"},
      {{{"COLUMNS", ""}}, ""},
      {{{"TABSIZE", "-1"}}, "tave: ignoring invalid tab size in environment variable TABSIZE: '-1'\n"},
      {{{"TABSIZE", ""}}, "tave: ignoring invalid tab size in environment variable TABSIZE: ''\n"},
      {{{"TABSIZE", "4 and more"}}, ""},
      {{{"TIME_STYLE", "bogus"}}, ""},  // only the long format reads it
      {{{"TAVE_BLOCK_SIZE", "bogus"}}, ""},
      {{{"BLOCK_SIZE", "0"}}, ""},
      {{{"BLOCKSIZE", "-5"}}, ""},
  };
  // No arguments are given, so a rejected value has to leave the defaults for a pipe in force. The
  // blank in the name would show a quoting style other than literal.
  for (auto const &row : rows) {
    auto r = run_tave({{}, t.path(), row.env});
    std::string label = ::testing::PrintToString(row.env);
    EXPECT_EQ(r.err, row.err) << label;
    EXPECT_EQ(r.out, "a b\n") << label;
    EXPECT_TRUE(r.exited(0)) << label;
  }
}

// The name holds a real tab, which each style renders differently, so the output tells which style
// was in force. An option beats QUOTING_STYLE: with the variable set to c, -N still writes the raw
// tab. The abbreviation "c-" works because only c-maybe starts that way, whereas "shell-e" in the
// failure table fits two styles and is refused.
TEST(Options, QuotingStyleFromEnvironmentAndOptions) {
  TempDir t;
  t.write_file("a\tb", "");
  // In the out field a doubled backslash is one backslash in the output, so "a\\tb" expects the
  // four characters a, \, t, b, while "a\tb" expects three with a real tab.
  struct Row {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string out;
  } rows[] = {
      {{}, {}, "a\tb\n"},
      {{}, {{"QUOTING_STYLE", "c"}}, "\"a\\tb\"\n"},
      {{"-N"}, {{"QUOTING_STYLE", "c"}}, "a\tb\n"},
      {{"--quoting-style=c-"}, {}, "\"a\\tb\"\n"},  // abbreviation of c-maybe
      {{"--quoting-style=shell-escape"}, {}, "'a'$'\\t''b'\n"},
      {{"-b"}, {}, "a\\tb\n"},
      {{"-Q"}, {}, "\"a\\tb\"\n"},
      {{"-q"}, {}, "a?b\n"},
  };
  for (auto const &row : rows) {
    auto r = run_tave({row.args, t.path(), row.env});
    EXPECT_EQ(r.out, row.out) << ::testing::PrintToString(row.args);
    EXPECT_TRUE(r.exited(0));
  }
}

// Runs the same checks under each of the three program names, because the usage line and the
// version line must repeat the name the lister was started with.
TEST(Options, HelpAndVersion) {
  for (std::string prog : {"tave", "tavec", "tavex"}) {
    auto r = run_tave({{"--help"}, "", {}, prog});
    EXPECT_TRUE(r.exited(0)) << prog;
    EXPECT_EQ(r.err, "");
    // Calling rfind with position 0 can match only at the very start, so this is a test that the
    // help begins with the usage line.
    EXPECT_EQ(r.out.rfind("Usage: " + prog + " [OPTION]... [FILE]...\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\nExit status:\n 0  if OK,\n"
                         " 1  if minor problems (e.g., cannot access subdirectory),\n"
                         " 2  if serious trouble (e.g., cannot access command-line argument).\n"),
              std::string::npos);
    // A loose check that looks anywhere in the text. It also covers the environment variables,
    // which are not entries of the ordered walk below.
    for (char const *opt : {"--almost-all", "--offmark", "--group-directories-first",
                            "--hyperlink", "--quoting-style", "--time-style", "--context",
                            "TAVE_COLORS", "TIME_STYLE"})
      EXPECT_NE(r.out.find(opt), std::string::npos) << prog << " help lacks " << opt;

    // The options come in the order of the option table, long-only ones beside their kin.
    size_t at = 0;
    // Each search starts where the previous entry was found, so an option that exists but is
    // printed too early is reported just like a missing one. A new option has to be inserted at
    // its place in this list. The trailing blank in entries such as "--si " keeps them from
    // matching a longer option name.
    for (char const *opt :
         {"-a, --all", "-A, --almost-all", "--author", "-b, --escape", "--block-size=",
          "-B, --ignore-backups", "-c ", "-C ", "--color", "-d, --directory", "-D, --offmark",
          "-f ", "-F, --classify", "--file-type", "--format=", "--full-time", "-g ",
          "--group-directories-first", "-G, --no-group", "-h, --human-readable", "--si ",
          "-H, --dereference-command-line", "--dereference-command-line-symlink-to-dir",
          "--hide=", "--hyperlink", "-i, --inode", "-I, --ignore=", "--indicator-style=",
          "-k, --kibibytes", "-l ", "-L, --dereference ", "-m ", "-n, --numeric-uid-gid",
          "-N, --literal", "-o ", "-p ", "-q, --hide-control-chars", "--show-control-chars",
          "-Q, --quote-name", "--quoting-style=", "-r, --reverse", "-R, --recursive",
          "-s, --size", "-S ", "--sort=", "-t ", "-T, --tabsize=", "--time=", "--time-style=",
          "-u ", "-U ", "-v ", "-w, --width=", "-x ", "-X ", "-Z, --context", "-1 ", "--help",
          "--version"}) {
      // Entries with a short option are indented by two blanks and long-only ones by six, which
      // lines the long names up: two blanks plus "-a, " also make six. The newline in the search
      // text ties the match to the start of a line, so a mention inside another option's
      // description does not count.
      bool long_only = opt[1] == '-';
      size_t next = r.out.find(std::string(long_only ? "\n      " : "\n  ") + opt, at);
      EXPECT_NE(next, std::string::npos) << prog << ": " << opt << " missing or out of order";
      // A missing entry leaves the position where it was, so one gap yields one failure and the
      // entries after it are still checked from the last good place.
      if (next != std::string::npos) at = next;
    }

    // Options take effect in order: --version ends the run with status 0 before the unknown option
    // behind it is looked at, which would otherwise give status 2.
    r = run_tave({{"--version", "--bogus-after"}, "", {}, prog});
    EXPECT_TRUE(r.exited(0));
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), prog + " (Ovra tessu) " + "0.1.0");
  }
}

// A program name outside the known set ends in abort(), and this happens before --help or
// --version can print anything, so the name has to be settled ahead of those options.
TEST(Options, UnknownPersonalityAborts) {
  TempDir t;  // where a core file would land
  // The first element spells out its type because the braced lists after it have none of their
  // own; without it the loop could not deduce what it iterates over.
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"--help"}, {"--version"}}) {
    auto r = run_tave({args, t.path(), {}, "tave_unknown_mode"});
    EXPECT_EQ(r.signal, SIGABRT) << ::testing::PrintToString(args);
    EXPECT_EQ(r.out, "");
  }
}

// The same two files are listed under each name. The blank in "a b" reveals the quoting style, and
// the second file reveals whether names share a line.
TEST(Options, PersonalityDefaults) {
  TempDir t;
  t.write_file("a b", "");
  t.write_file("c", "");
  auto r = run_tave({{}, t.path()});
  EXPECT_EQ(r.out, "a b\nc\n");  // a pipe: one per line, literal
  // In columns the escaped name takes four positions, a, \, blank and b, and two blanks separate
  // it from the next one.
  r = run_tave({{}, t.path(), {}, "tavec"});
  EXPECT_EQ(r.out, "a\\ b  c\n");  // columns, escape style quoting the blank
  r = run_tave({{}, t.path(), {}, "tavex"});
  EXPECT_EQ(r.out.rfind("total ", 0), 0u) << r.out;  // long format
  EXPECT_NE(r.out.find(" a\\ b\n"), std::string::npos) << r.out;

  // On a terminal the lister itself uses columns, shell-escape quotes and "?" marks.
  tessu::test::Command c;
  c.program = tessu::test::program_path("tave");
  c.argv0 = "tave";
  c.cwd = t.path();
  c.terminal = tessu::test::Terminal{};
  // The quoted name is five wide. Two blanks separate the columns and one more stands where an
  // opening quote of c would be, which gives the three blanks expected below.
  auto tty = tessu::test::run(c);
  EXPECT_EQ(tty.out, "'a b'   c\n");  // the unquoted name is aligned past the quote
}

// For formats the last one given wins, with one exception in the table: -1 does not undo -l, in
// either order. The options -g, -o, -n and --full-time select the long format by themselves.
TEST(Options, LaterOptionsOverrideEarlierOnes) {
  TempDir t;
  t.write_file("f", "");
  t.write_file(".h", "");
  struct Row {
    std::vector<std::string> args;
    bool long_lines;
  } format_rows[] = {
      {{"-l", "-1"}, true}, {{"-1", "-l"}, true}, {{"-l", "-C"}, false},
      {{"-l", "-f"}, false}, {{"-f", "-l"}, true}, {{"-l", "-m"}, false},
      {{"--format=long"}, true}, {{"--format=verbose", "-x"}, false}, {{"-g"}, true},
      {{"-o"}, true}, {{"-n"}, true}, {{"--full-time"}, true},
  };
  for (auto const &row : format_rows) {
    auto r = run_tave({row.args, t.path()});
    // A leading total line stands for the long format. The -s option prints one too, so a row that
    // used it would be misread by this check.
    bool has_total = r.out.rfind("total ", 0) == 0;
    EXPECT_EQ(has_total, row.long_lines) << ::testing::PrintToString(row.args) << r.out;
    EXPECT_TRUE(r.exited(0));
  }
  // The order does not matter for this pair: -a keeps "." and ".." listed even when -A follows it.
  // Only -A alone drops them, as the next check shows.
  for (auto const &args : std::vector<std::vector<std::string>>{{"-a", "-A"}, {"-A", "-a"}})
    EXPECT_EQ(run_tave({args, t.path()}).out, ".\n..\n.h\nf\n");
  EXPECT_EQ(run_tave({{"-A"}, t.path()}).out, ".h\nf\n");
}

// -f turns off colour, hyperlinks and block sizes given before it, not those given after.
TEST(Options, FTurnsOffWhatCameBefore) {
  TempDir t;
  t.write_file("f", "");
  // Each feature appears once before -f and once after it, so a row pair fails if -f either leaves
  // the feature on or blocks it for good. The "0 f" marker is the block count of the empty file in
  // front of its name.
  struct Row {
    std::vector<std::string> args;
    char const *marker;  // text present exactly when the feature stayed on
    bool on;
  } rows[] = {
      {{"--color=always", "-f"}, "\033[", false}, {{"-f", "--color=always"}, "\033[", true},
      {{"--hyperlink=always", "-f"}, "\033]8;", false},
      {{"-f", "--hyperlink=always"}, "\033]8;", true},
      {{"-s", "-f"}, "0 f", false}, {{"-f", "-s"}, "0 f", true},
  };
  for (auto const &row : rows) {
    // TERM has to be set, since colour is dropped when there is no terminal type and the row with
    // --color=always after -f would then fail.
    auto r = run_tave({row.args, t.path(), {{"TERM", "xterm"}}});
    std::string label = ::testing::PrintToString(row.args);
    EXPECT_EQ(r.out.find(row.marker) != std::string::npos, row.on) << label << r.out;
    EXPECT_NE(r.out.find(".."), std::string::npos) << label << ": -f lists every entry";
    EXPECT_TRUE(r.exited(0)) << label;
  }
}

// Normally options are recognized even after operands, so -i applies to f. With POSIXLY_CORRECT
// parsing ends at f and -i becomes a file name. That file does not exist, which gives status 2 for
// a command-line argument, yet f is still listed.
TEST(Options, PosixlyCorrectStopsAtTheFirstOperand) {
  TempDir t;
  t.write_file("f", "");
  auto r = run_tave({{"f", "-i"}, t.path()});
  EXPECT_NE(r.out.find(" f\n"), std::string::npos) << r.out;  // an inode number before it
  EXPECT_TRUE(r.exited(0)) << r.err;
  r = run_tave({{"f", "-i"}, t.path(), {{"POSIXLY_CORRECT", "1"}}});
  EXPECT_EQ(r.out, "f\n");
  EXPECT_EQ(r.err, "tave: cannot access '-i': No such file or directory\n");
  EXPECT_TRUE(r.exited(2));
}

TEST(Options, AccessTimeSortsOnlyWithoutLongFormat) {
  TempDir t;
  t.write_file("a", "");
  t.write_file("b", "");
  // a: recently modified, accessed long ago; b: the opposite.
  ASSERT_EQ(tessu::test::shell("touch -m -d '2020-01-01' '" + (t / "b") + "' && touch -a -d '2000-01-01' '" +
                               (t / "a") + "'"),
            0);
  // Newest comes first: b was accessed just now and a in 2000, so -u gives b, a. By modification
  // time it is the reverse, a just now and b in 2020, so -t gives a, b.
  EXPECT_EQ(run_tave({{"-u"}, t.path()}).out, "b\na\n");
  EXPECT_EQ(run_tave({{"-t"}, t.path()}).out, "a\nb\n");
  // Without sorting the order is up to the file system, so only the length is checked: "a\nb\n"
  // and "b\na\n" are both four bytes.
  EXPECT_EQ(run_tave({{"-u", "--sort=none", "-r"}, t.path()}).out.size(), 4u);
  auto lu = run_tave({{"-lu", "--time-style=+%Y"}, t.path()}).out;
  EXPECT_NE(lu.find(" 2000 a\n"), std::string::npos) << lu;  // name order, access times
  EXPECT_LT(lu.find(" a\n"), lu.find(" b\n"));
  // Adding -t makes the long format sort by the access time it displays, so b now comes before a.
  auto lut = run_tave({{"-lut", "--time-style=+%Y"}, t.path()}).out;
  EXPECT_LT(lut.find(" b\n"), lut.find(" a\n")) << lut;

  // A sort key given by an option wins over the access-time default. Writing leaves the
  // access time alone, so a stays the one accessed long ago and becomes the larger.
  t.write_file("a", "larger");
  // Confirms that the rewrite left the access order at b, a. Otherwise the size order a, b
  // expected next would not prove that the size key was used.
  ASSERT_EQ(run_tave({{"-u"}, t.path()}).out, "b\na\n");
  EXPECT_EQ(run_tave({{"-u", "--sort=size"}, t.path()}).out, "a\nb\n");
  EXPECT_EQ(run_tave({{"-S", "-u"}, t.path()}).out, "a\nb\n");
}

// The file dates from 2001, so it is shown in the form for old files. A format of two lines holds
// the old form first and the recent form second, which is why "<%Y>\n%H" prints <2001> and not an
// hour. The iso form for old files ends in a blank of its own, hence two blanks before the name.
// TIME_STYLE applies only when no option sets the style.
TEST(Options, TimeStyles) {
  TempDir t;
  t.write_file("old", "");
  ASSERT_EQ(tessu::test::shell("touch -d '2001-02-03 04:05:06' '" + (t / "old") + "'"), 0);
  // Only the end of the line is compared, because the owner, group and other columns before the
  // time depend on the machine.
  struct Row {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string line_end;
  } rows[] = {
      {{"--time-style=+%Y"}, {}, " 2001 old\n"},
      {{"--time-style=+<%Y>\n%H"}, {}, " <2001> old\n"},
      {{"--time-style=long-iso"}, {}, " 2001-02-03 04:05 old\n"},
      {{"--time-style=iso"}, {}, " 2001-02-03  old\n"},
      {{"--full-time"}, {}, " 2001-02-03 04:05:06.000000000 +0000 old\n"},
      {{"--time-style=posix-long-iso"}, {}, " Feb  3  2001 old\n"},  // C locale: defaults
      {{}, {{"TIME_STYLE", "+%Y"}}, " 2001 old\n"},
      {{"--time-style=long-iso"}, {{"TIME_STYLE", "+%Y"}}, " 2001-02-03 04:05 old\n"},
  };
  for (auto const &row : rows) {
    std::vector<std::string> args = {"-l"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    auto r = run_tave({args, t.path(), row.env});
    std::string label = ::testing::PrintToString(row.args);
    // Has to stop the test on short output: the subtraction in the next line is unsigned and would
    // wrap, making substr throw.
    ASSERT_GE(r.out.size(), row.line_end.size()) << label << r.err;
    EXPECT_EQ(r.out.substr(r.out.size() - row.line_end.size()), row.line_end) << label << r.out;
    EXPECT_TRUE(r.exited(0)) << label << r.err;
  }
}

// Allocation totals and the file-size column take their units from different places. BLOCKSIZE,
// POSIXLY_CORRECT and -k affect the total only, while --block-size, BLOCK_SIZE and TAVE_BLOCK_SIZE
// set both. So -k with TAVE_BLOCK_SIZE=512 counts the total in 1024 but still shows the size as
// 20.
TEST(Options, BlockSizeSources) {
  TempDir t;
  std::string content(10000, 'x');
  t.write_file("f", content);
  struct stat st;
  ASSERT_EQ(stat((t / "f").c_str(), &st), 0);
  // How much is allocated depends on the file system, so the total is computed from st_blocks,
  // which counts 512 bytes each, and rounded up. With 25 blocks, 12800 bytes, a unit of 1024 gives
  // (12800 + 1023) / 1024 = 13.
  auto units = [&](unsigned long unit) {
    return std::to_string((static_cast<unsigned long>(st.st_blocks) * 512 + unit - 1) / unit);
  };
  // Sizes round up as well: 10000 / 512 is 19.5 and shows as 20, and 10000 / 1024 is 9.77 and
  // shows as 9.8K. An empty total means that the total line is not checked, as in the
  // human-readable rows.
  struct Row {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string total;
    std::string size;  // the file-size column
  } rows[] = {
      {{}, {}, units(1024), "10000"},
      {{}, {{"POSIXLY_CORRECT", "1"}}, units(512), "10000"},
      {{"-k"}, {{"POSIXLY_CORRECT", "1"}}, units(1024), "10000"},
      {{}, {{"TAVE_BLOCK_SIZE", "512"}}, units(512), "20"},
      {{}, {{"BLOCK_SIZE", "512"}}, units(512), "20"},
      {{}, {{"BLOCKSIZE", "512"}}, units(512), "10000"},
      {{"-k"}, {{"TAVE_BLOCK_SIZE", "512"}}, units(1024), "20"},
      {{"--block-size=512"}, {{"TAVE_BLOCK_SIZE", "4096"}}, units(512), "20"},
      {{"--si", "-k"}, {}, "", "10k"},
      {{"-h"}, {}, "", "9.8K"},
  };
  for (auto const &row : rows) {
    std::vector<std::string> args = {"-l"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    auto r = run_tave({args, t.path(), row.env});
    std::string label = ::testing::PrintToString(row.args) + ::testing::PrintToString(row.env);
    if (!row.total.empty()) {
      EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "total " + row.total) << label;
    }
    // The blanks on both sides keep the size from matching inside a longer number.
    EXPECT_NE(r.out.find(" " + row.size + " "), std::string::npos) << label << r.out;
    EXPECT_TRUE(r.exited(0)) << label;
  }
}

// Four names of ten letters make the layout easy to compute. Columns start 12 apart, so two need
// 10 + 2 + 10 = 22 positions and three need 34, too many for a width of 32. Width 0 means no
// limit, and 0x20 shows that hexadecimal is accepted. With tab stops every 4, one tab leads from
// position 10 to 12 and replaces both blanks.
TEST(Options, WidthAndTabs) {
  TempDir t;
  for (char const *n : {"aaaaaaaaaa", "bbbbbbbbbb", "cccccccccc", "dddddddddd"}) t.write_file(n, "");
  struct Row {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string out;
  } rows[] = {
      {{"-C", "-w", "0x20"}, {}, "aaaaaaaaaa  cccccccccc\nbbbbbbbbbb  dddddddddd\n"},
      {{"-C", "-w", "0"}, {}, "aaaaaaaaaa  bbbbbbbbbb  cccccccccc  dddddddddd\n"},
      {{"-C"}, {{"COLUMNS", "32"}}, "aaaaaaaaaa  cccccccccc\nbbbbbbbbbb  dddddddddd\n"},
      {{"-C", "-w", "32", "-T", "4"}, {}, "aaaaaaaaaa\tcccccccccc\nbbbbbbbbbb\tdddddddddd\n"},
      {{"-x", "-w", "32", "-T", "4"}, {}, "aaaaaaaaaa\tbbbbbbbbbb\ncccccccccc\tdddddddddd\n"},
      {{"-x", "-w", "32"}, {{"TABSIZE", "4"}}, "aaaaaaaaaa\tbbbbbbbbbb\ncccccccccc\tdddddddddd\n"},
      // Colour turns tab stops off, unless -T comes after it; without a terminal type the
      // colour itself is then dropped.
      {{"-x", "-w", "32", "-T", "4", "--color=always"}, {}, "aaaaaaaaaa  bbbbbbbbbb\ncccccccccc  dddddddddd\n"},
      {{"-x", "-w", "32", "--color=always", "-T", "4"}, {}, "aaaaaaaaaa\tbbbbbbbbbb\ncccccccccc\tdddddddddd\n"},
  };
  for (auto const &row : rows) {
    auto r = run_tave({row.args, t.path(), row.env});
    EXPECT_EQ(r.out, row.out) << ::testing::PrintToString(row.args);
    EXPECT_TRUE(r.exited(0)) << r.err;
  }
  // A terminal's own width wins over COLUMNS; only -w overrides it.
  tessu::test::Command c;
  c.program = tessu::test::program_path("tave");
  c.argv0 = "tave";
  c.cwd = t.path();
  c.env["COLUMNS"] = "32";
  c.terminal = tessu::test::Terminal{true, true, false, 24, 100};
  // All four names take 46 positions, so a single row shows that COLUMNS=32 was not used. Tab
  // stops are 8 apart here: from 22 a tab lands exactly on 24, but from 10 or 34 it would
  // overshoot 12 or 36, so blanks are written there.
  EXPECT_EQ(tessu::test::run(c).out, "aaaaaaaaaa  bbbbbbbbbb\tcccccccccc  dddddddddd\n");
  c.args = {"-w", "32"};
  EXPECT_EQ(tessu::test::run(c).out, "aaaaaaaaaa  cccccccccc\nbbbbbbbbbb  dddddddddd\n");
}

// The trailer needs -l, and without it -D changes nothing in the output. Hyperlinks suppress the
// trailer even in the long format.
TEST(Options, OffmarkNeedsLongFormatWithoutHyperlinks) {
  TempDir t;
  t.write_file("f", "");
  EXPECT_EQ(run_tave({{"-D"}, t.path()}).out, "f\n");
  auto r = run_tave({{"-lD"}, t.path()});
  EXPECT_NE(r.out.find("//OFFMARK-OPTIONS// --quoting-style=literal\n"), std::string::npos) << r.out;
  r = run_tave({{"-lD", "--hyperlink=always"}, t.path()});
  // The shortened marker matches the start of both the positions line and the options line, so
  // neither may appear.
  EXPECT_EQ(r.out.find("//OFFMARK"), std::string::npos) << r.out;
}

}  // namespace
