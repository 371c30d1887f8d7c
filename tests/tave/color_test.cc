// Colours: when they are used, how TAVE_COLORS is read, which sequence each kind of file gets,
// and the exact bytes written around names.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

namespace tessu::test {
namespace {

const std::string kReset = "\033[0m";

std::string seq(const std::string &codes) { return "\033[" + codes + "m"; }

// A coloured name as the lister writes it: sequence, name, end of colour.
std::string painted(const std::string &codes, const std::string &name) {
  return seq(codes) + name + kReset;
}

Result tave(std::vector<std::string> args, std::map<std::string, std::string> env = {},
            std::optional<Terminal> terminal = std::nullopt, std::string cwd = "") {
  Command c;
  c.program = program_path("tave");
  c.argv0 = "tave";
  c.args = std::move(args);
  c.env = std::move(env);
  c.terminal = terminal;
  c.cwd = std::move(cwd);
  return run(c);
}

// Whether a one-per-line listing holds `name` as a line of its own, wrapped in the sequence
// of `codes` (or bare when codes is empty). The end-of-colour written before the first
// coloured name is skipped.
bool has_entry(std::string out, const std::string &name, const std::string &codes) {
  size_t first = out.find(kReset);
  if (first != std::string::npos) out.erase(first, kReset.size());
  std::string line = codes.empty() ? name : painted(codes, name);
  return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
}

void make_socket(const std::string &path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof addr.sun_path);
  path.copy(addr.sun_path, path.size());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
  close(fd);
}

TEST(ColorDecision, WordsTerminalsAndTerminalTypes) {
  TempDir dir;
  dir.make_dir("sub");
  const Terminal pty;
  struct Row {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    bool on_terminal;
    bool colored;
  };
  const std::vector<Row> rows = {
      {{"--color=always"}, {{"TERM", "xterm-256color"}}, false, true},
      {{"--color"}, {{"TERM", "xterm"}}, false, true},
      {{"--color=yes"}, {{"TERM", "linux"}}, false, true},
      {{"--color=force"}, {{"TERM", "con132x43"}}, false, true},
      {{"--color=always"}, {{"TERM", "screen.xterm-new"}}, false, true},
      {{"--color=always"}, {{"TERM", "st"}}, false, true},
      {{"--color=always"}, {{"TERM", "stx"}}, false, false},
      {{"--color=always"}, {{"TERM", "dumb"}}, false, false},
      {{"--color=always"}, {{"TERM", "dumb"}, {"COLORTERM", "truecolor"}}, false, true},
      {{"--color=always"}, {{"TERM", "dumb"}, {"COLORTERM", ""}}, false, false},
      {{"--color=always"}, {}, false, false},
      {{"--color=always"}, {{"TERM", ""}}, false, false},
      {{"--color=always"}, {{"TERM", "dumb"}, {"TAVE_COLORS", "di=01;34"}}, false, true},
      {{"--color=always"}, {{"TERM", "xterm"}, {"TAVE_COLORS", ""}}, false, true},
      {{"--color=auto"}, {{"TERM", "xterm"}}, false, false},
      {{"--color=auto"}, {{"TERM", "xterm"}}, true, true},
      {{"--color=tty"}, {{"TERM", "xterm"}}, true, true},
      {{"--color=if-tty"}, {{"TERM", "dumb"}}, true, false},
      {{"--color=never"}, {{"TERM", "xterm"}}, true, false},
      {{"--color=no"}, {{"TERM", "xterm"}}, false, false},
  };
  for (const Row &row : rows) {
    std::vector<std::string> args = row.args;
    args.push_back("-1");
    args.push_back(dir.path());
    Result r = tave(args, row.env, row.on_terminal ? std::optional<Terminal>(pty) : std::nullopt);
    std::string what = args[0] + " TERM=" + (row.env.count("TERM") ? row.env.at("TERM") : "(unset)") +
                       (row.on_terminal ? " on a terminal" : " to a pipe");
    EXPECT_TRUE(r.exited(0)) << what << r.err;
    EXPECT_EQ(r.err, "") << what;
    if (row.colored)
      EXPECT_NE(r.out.find(painted("01;34", "sub")), std::string::npos) << what << ": " << r.out;
    else
      EXPECT_EQ(r.out.find('\033'), std::string::npos) << what << ": " << r.out;
  }
}

TEST(ColorDatabase, ValuesSuffixRulesAndEscapes) {
  TempDir dir;
  dir.make_dir("dir");
  dir.write_file("a.tar", "");
  dir.write_file("b.TAR", "");
  dir.write_file("plain", "");
  struct Row {
    std::string value;
    std::map<std::string, std::string> expected;  // name -> the bytes between ESC [ and m
  };
  const std::vector<Row> rows = {
      {"di=1;31:*.tar=01;31:*.tar=00;32",
       {{"dir", "1;31"}, {"a.tar", "00;32"}, {"b.TAR", ""}, {"plain", ""}}},
      {"::fi=33:", {{"dir", "01;34"}, {"a.tar", "33"}, {"plain", "33"}}},
      {"*a.tar=7:*.tar=4", {{"a.tar", "4"}}},
      {"*.TAR=35", {{"b.TAR", "35"}, {"a.tar", ""}}},
      {"di=\\e[5m", {{"dir", "\033[5m"}}},
      {"di=^[[5m", {{"dir", "\033[5m"}}},
      {"di=\\x1B[5m", {{"dir", "\033[5m"}}},
      {"di=\\X1b", {{"dir", "\033"}}},
      {"di=\\033[1", {{"dir", "\033[1"}}},
      {"di=\\0101", {{"dir", "A"}}},
      {"di=\\x141", {{"dir", "A"}}},  // hexadecimal takes every digit, kept to 8 bits
      {"di=^?", {{"dir", "\x7f"}}},
      {"di=\\?\\_\\a\\b\\f\\n\\r\\t\\v", {{"dir", "\x7f \a\b\f\n\r\t\v"}}},
      {"di=a\\:b\\=c\\^d\\\\e", {{"dir", "a:b=c^d\\e"}}},
      {"di=x=y", {{"dir", "x=y"}}},
      {"*\\x2etar=36", {{"a.tar", "36"}}},
      {"*=37", {{"plain", "37"}, {"dir", "01;34"}}},
      // The newest matching rule wins among rules of one final byte and against an empty
      // suffix, in either order; a suffix longer than the name never matches.
      {"*=37:*.tar=4", {{"a.tar", "4"}, {"plain", "37"}}},
      {"*.tar=4:*=37", {{"a.tar", "37"}, {"plain", "37"}}},
      {"*n=8:*plain=9:*ain=3", {{"plain", "3"}, {"a.tar", ""}}},
      {"*r=6:*much-longer-than-a.tar=5", {{"a.tar", "6"}}},
  };
  for (const Row &row : rows) {
    Result r = tave({"--color=always", "-1", dir.path()}, {{"TAVE_COLORS", row.value}});
    EXPECT_TRUE(r.exited(0)) << row.value;
    EXPECT_EQ(r.err, "") << row.value;
    for (const auto &[name, codes] : row.expected)
      EXPECT_TRUE(has_entry(r.out, name, codes)) << row.value << " for " << name << ": " << r.out;
  }
}

TEST(ColorDatabase, BadValuesAreReportedAndTurnColourOff) {
  TempDir dir;
  dir.make_dir("dir");
  dir.write_file("a.tar", "");
  const std::string unparsable = "tave: unparsable value for TAVE_COLORS environment variable\n";
  struct Row {
    std::string value;
    std::string err;
  };
  const std::vector<Row> rows = {
      {"xx=1", "tave: unrecognized prefix: 'xx'\n" + unparsable},
      {"di=01:*.tar=32:zz=1", "tave: unrecognized prefix: 'zz'\n" + unparsable},
      {"di", unparsable},
      {"d", unparsable},
      {"di:01", unparsable},
      {"di=01;34\\", unparsable},
      {"di=^ ", unparsable},
      {"di=^", unparsable},
      {"*.tar", unparsable},
      {"*.tar:di=01", unparsable},
      {"*.tar=32:*.c", unparsable},
  };
  for (const Row &row : rows) {
    Result r = tave({"--color=always", "-1", dir.path()},
                    {{"TAVE_COLORS", row.value}, {"TERM", "xterm"}});
    EXPECT_TRUE(r.exited(0)) << row.value;
    EXPECT_EQ(r.err, row.err) << row.value;
    EXPECT_EQ(r.out, "a.tar\ndir\n") << row.value;
  }
}

struct KindFixture {
  TempDir dir;
  KindFixture() {
    dir.make_dir("d");
    dir.make_dir("tw", 01777);
    dir.make_dir("ow", 0777);
    dir.make_dir("st", 01755);
    dir.make_dir("dir.tar");
    dir.write_file("f", "");
    dir.write_file("x", "", 0755);
    dir.write_file("run.tar", "", 0755);
    dir.write_file("su", "", 04755);
    dir.write_file("sg", "", 02755);
    dir.write_file("h1", "");
    EXPECT_EQ(link((dir / "h1").c_str(), (dir / "h2").c_str()), 0);
    dir.write_file("a.tar", "");
    dir.make_symlink("l2d", "d");
    dir.make_symlink("l2f", "f");
    dir.make_symlink("dang", "nowhere");
    EXPECT_EQ(mkfifo((dir / "p").c_str(), 0644), 0);
    make_socket(dir / "s");
  }
};

TEST(ColorChoice, EveryKindAndModeBit) {
  KindFixture fx;
  struct Row {
    std::string value;
    std::map<std::string, std::string> expected;
  };
  const std::vector<Row> rows = {
      {"*.tar=32",
       {{"d", "01;34"}, {"tw", "30;42"}, {"ow", "34;42"}, {"st", "37;44"}, {"dir.tar", "01;34"},
        {"f", ""}, {"x", "01;32"}, {"run.tar", "01;32"}, {"su", "37;41"}, {"sg", "30;43"},
        {"h1", ""}, {"h2", ""}, {"a.tar", "32"}, {"l2d", "01;36"}, {"l2f", "01;36"},
        {"dang", "01;36"}, {"p", "33"}, {"s", "01;35"}}},
      // A kind switched off falls back to the next rule that applies.
      {"su=0:tw=00:ow=:ex=0",
       {{"su", ""}, {"tw", "37;44"}, {"ow", "01;34"}, {"x", ""}, {"sg", "30;43"}}},
      {"mh=44:or=31", {{"h1", "44"}, {"h2", "44"}, {"f", ""}, {"dang", "31"}, {"l2d", "01;36"}}},
      {"ln=target", {{"l2d", "01;34"}, {"l2f", ""}, {"dang", ""}, {"d", "01;34"}}},
      {"ln=target:or=31", {{"dang", "31"}, {"l2d", "01;34"}}},
  };
  for (const Row &row : rows) {
    Result r = tave({"--color=always", "-1", fx.dir.path()}, {{"TAVE_COLORS", row.value}});
    EXPECT_TRUE(r.exited(0)) << row.value << r.err;
    for (const auto &[name, codes] : row.expected)
      EXPECT_TRUE(has_entry(r.out, name, codes)) << row.value << " for " << name << ": " << r.out;
  }
}

TEST(ColorChoice, DevicesAndCapabilities) {
  Result r = tave({"--color=always", "-1", "/dev/null"}, {{"TERM", "xterm"}});
  EXPECT_EQ(r.out, kReset + painted("01;33", "/dev/null") + "\n");

  TempDir dir;
  std::string file = dir.write_file("cap", "", 0644);
  if (shell("setcap cap_net_raw+ep '" + file + "' 2>/dev/null") != 0)
    GTEST_SKIP() << "setcap cannot set a capability here";
  r = tave({"--color=always", "-1", dir.path()}, {{"TERM", "xterm"}});
  EXPECT_EQ(r.out, kReset + painted("30;41", "cap") + "\n");
  r = tave({"--color=always", "-1", dir.path()}, {{"TAVE_COLORS", "ca=0"}});
  EXPECT_EQ(r.out, "cap\n");
}

TEST(ColorBytes, AroundNamesInEveryLayout) {
  TempDir dir;
  dir.make_dir("d");
  dir.write_file("f", "");
  const std::map<std::string, std::string> xterm = {{"TERM", "xterm"}, {"COLUMNS", "80"}};
  struct Row {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string out;
  };
  const std::string d = painted("01;34", "d");
  const std::vector<Row> rows = {
      {{"-1"}, xterm, kReset + d + "\nf\n"},
      {{"-C"}, xterm, kReset + d + "  f\n"},
      {{"-x"}, xterm, kReset + d + "  f\n"},
      {{"-m"}, xterm, kReset + d + ", f\n"},
      {{"-1", "-F"}, xterm, kReset + d + "/\nf\n"},
      // ec replaces the reset made of lc, rs and rc.
      {{"-1"}, {{"TAVE_COLORS", "ec=<E>"}}, "<E>" + seq("01;34") + "d<E>\nf\n"},
      {{"-1"}, {{"TAVE_COLORS", "rs=9"}}, seq("9") + seq("01;34") + "d" + seq("9") + "\nf\n"},
      // Normal text: started before each entry, and the default colour restored before a
      // name's own sequence.
      {{"-1"}, {{"TAVE_COLORS", "no=07"}},
       kReset + seq("07") + "\033[m" + d + "\n" + seq("07") + "f" + kReset + "\n"},
      // Other left and right ends: the default colour is restored once more at the end.
      {{"-1"}, {{"TAVE_COLORS", "lc=<:rc=>"}}, "<0><01;34>d<0>\nf\n<>"},
  };
  for (const Row &row : rows) {
    std::vector<std::string> args = {"--color=always"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    args.push_back(dir.path());
    Result r = tave(args, row.env);
    EXPECT_TRUE(r.exited(0)) << args[1];
    EXPECT_EQ(r.out, row.out) << args[1] << " " << (row.env.empty() ? "" : row.env.begin()->second);
  }
}

TEST(ColorBytes, ClearToEndOfLineOnlyWhereANameMayWrap) {
  TempDir dir;
  const std::string long_name(100, 'n');
  dir.write_file(long_name + ".c", "");
  dir.write_file("short.c", "");
  Result r = tave({"--color=always", "-1", dir.path()},
                  {{"TAVE_COLORS", "*.c=32"}, {"COLUMNS", "80"}});
  EXPECT_EQ(r.out, kReset + painted("32", long_name + ".c") + "\033[K\n" +
                       painted("32", "short.c") + "\n");
  // Without a line width nothing can wrap.
  r = tave({"--color=always", "-1", "-w", "0", dir.path()}, {{"TAVE_COLORS", "*.c=32"}});
  EXPECT_EQ(r.out.find("\033[K"), std::string::npos) << r.out;

  // In a long line the name starts after the 20 bytes of "-rw-r--r-- 1 0 2020 ": with a
  // width of 40, a name of 20 bytes still ends on the first line, one of 21 does not.
  TempDir two;
  two.write_file(std::string(18, 'a') + ".c", "");
  two.write_file(std::string(19, 'b') + ".c", "");
  r = tave({"--color=always", "-gGn", "--time-style=+2020", "-w", "40", "."},
           {{"TAVE_COLORS", "*.c=32"}}, std::nullopt, two.path());
  const std::string prefix = "-rw-r--r-- 1 0 2020 ";
  EXPECT_EQ(r.out, "total 0\n" + prefix + kReset + painted("32", std::string(18, 'a') + ".c") +
                       "\n" + prefix + painted("32", std::string(19, 'b') + ".c") + "\033[K\n");

  // With an owner field shown, the column counts from the end of the owner fields: the
  // name's start is the 7 bytes of "0 2020 ", so 33 bytes end on the first line of 40 and 34
  // do not (counted from the line's start both would).
  TempDir owned;
  owned.write_file(std::string(31, 'a') + ".c", "");
  owned.write_file(std::string(32, 'b') + ".c", "");
  r = tave({"--color=always", "-gn", "--time-style=+2020", "-w", "40", "."},
           {{"TAVE_COLORS", "*.c=32"}}, std::nullopt, owned.path());
  const std::string owned_prefix = "-rw-r--r-- 1 0 0 2020 ";
  EXPECT_EQ(r.out, "total 0\n" + owned_prefix + kReset +
                       painted("32", std::string(31, 'a') + ".c") + "\n" + owned_prefix +
                       painted("32", std::string(32, 'b') + ".c") + "\033[K\n");

  // A link target starts four bytes after the link's name: with "lrwxrwxrwx 1 14 2020 " (21
  // bytes) and the name "l", at byte 26, so a target of 14 bytes ends on the first line and
  // one of 15 does not.
  const std::string t14 = std::string(12, 't') + ".c", t15 = std::string(13, 'u') + ".c";
  two.write_file(t14, "");
  two.write_file(t15, "");
  two.make_symlink("l", t14);
  two.make_symlink("m", t15);
  r = tave({"--color=always", "-gGn", "--time-style=+2020", "-w", "40", "l", "m"},
           {{"TAVE_COLORS", "or=31:*.c=32"}}, std::nullopt, two.path());
  EXPECT_EQ(r.out, "lrwxrwxrwx 1 14 2020 " + kReset + painted("01;36", "l") + " -> " +
                       painted("32", t14) + "\nlrwxrwxrwx 1 15 2020 " + painted("01;36", "m") +
                       " -> " + painted("32", t15) + "\033[K\n");
}

TEST(ColorBytes, LongLinesStartInTheNormalColour) {
  TempDir dir;
  dir.make_dir("d");
  dir.write_file("f", "");
  Result r = tave({"--color=always", "-dgGn", "--time-style=+2020", "d", "f"},
                  {{"TAVE_COLORS", "no=07"}}, std::nullopt, dir.path());
  // Each line begins in the normal colour; a name with a colour of its own first goes back to
  // the default one, and every name ends the colour.
  EXPECT_EQ(r.out, kReset + seq("07") + "drwxr-xr-x 2 4096 2020 \033[m" + painted("01;34", "d") +
                       "\n" + seq("07") + "-rw-r--r-- 1    0 2020 f" + kReset + "\n");
}

TEST(ColorBytes, LongFormatColoursTheLinkTargetToo) {
  KindFixture fx;
  struct Row {
    std::string value;
    std::string name;
    std::string tail;  // the end of the line
  };
  const std::vector<Row> rows = {
      // Targets are examined only when some colour needs them: by default they stay plain.
      {"", "l2d", painted("01;36", "l2d") + " -> d"},
      {"or=31", "l2d", painted("01;36", "l2d") + " -> " + painted("01;34", "d")},
      {"", "l2f", painted("01;36", "l2f") + " -> f"},
      {"", "dang", painted("01;36", "dang") + " -> nowhere"},
      {"or=31:mi=05", "dang", painted("31", "dang") + " -> " + painted("05", "nowhere")},
      {"ln=target", "l2d", painted("01;34", "l2d") + " -> " + painted("01;34", "d")},
  };
  for (const Row &row : rows) {
    std::map<std::string, std::string> env = {{"TERM", "xterm"}};
    if (!row.value.empty()) env["TAVE_COLORS"] = row.value;
    Result r = tave({"--color=always", "-l", row.name}, env, std::nullopt, fx.dir.path());
    EXPECT_TRUE(r.exited(0)) << row.value << r.err;
    ASSERT_GE(r.out.size(), row.tail.size() + 1);
    EXPECT_EQ(r.out.substr(r.out.size() - row.tail.size() - 1), row.tail + "\n")
        << row.value << " " << row.name << ": " << r.out;
  }
}

}  // namespace
}  // namespace tessu::test
