// Directories large enough that the lister shares their entries' queries among threads: the
// output, the diagnostics and their order, and the exit status must be those of a lister
// that examines one entry after another.
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

namespace {

using tessu::test::Command;
using tessu::test::program_path;
using tessu::test::Result;
using tessu::test::TempDir;

int processors() {
  cpu_set_t cpus;
  return sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
}

// `n` entries of every kind the colours and indicators tell apart, a few with capabilities
// where setcap works, and one named "gone" for the vanishing fault.
struct LargeDir {
  TempDir t;
  bool capabilities = false;
  explicit LargeDir(int n = 700) {
    t.make_dir("big");
    for (int i = 0; i < n; i++) {
      std::string n = "big/e" + std::to_string(i);
      switch (i % 10) {
        case 0: t.write_file(n, "", 0755); break;
        case 1: t.make_symlink(n, "e" + std::to_string(i - 1)); break;
        case 2: t.make_symlink(n, "missing"); break;
        case 3:
          t.make_dir(n);
          t.write_file(n + "/inner.c", "x");
          break;
        case 4: t.write_file(n, "", i % 20 == 4 ? 04755 : 02755); break;
        case 5: t.write_file(n + ".tar", "abc"); break;
        default: t.write_file(n + ".c", std::string(i % 7, 'x')); break;
      }
    }
    t.write_file("big/gone", "");
    EXPECT_EQ(mkfifo((t / "big/pipe").c_str(), 0644), 0);
    capabilities = true;
    for (int i : {6, 306, 696})
      capabilities &= tessu::test::shell("setcap cap_net_raw+ep '" + (t / "big/e") +
                                         std::to_string(i) + ".c' 2>/dev/null") == 0;
  }
};

struct Outcome {
  Result result;
  long threads = -1, refused_listings = -1, refused_readings = -1;
};

// Runs the fault-injecting build with standard error joined to standard output, so that
// the order of names and diagnostics shows. Unless `fast`, status queries are slowed down
// so that the helper threads surely take part even on a loaded machine.
Outcome run_joined(TempDir const &t, std::vector<std::string> const &args,
                   std::map<std::string, std::string> env, bool fast = false) {
  std::string report = t / "report";
  Command c;
  c.program = "/bin/sh";
  c.argv0 = "sh";
  c.args = {"-c", "exec \"$0\" \"$@\" 2>&1", program_path("tave_faulty")};
  c.args.insert(c.args.end(), args.begin(), args.end());
  c.cwd = t.path();
  c.env = std::move(env);
  c.env["TAVE_FAULT_REPORT"] = report;
  c.env["TERM"] = "xterm";
  if (!fast) c.env["TAVE_FAULT_SLOW_STATUS"] = "100";
  Outcome r;
  r.result = tessu::test::run(c);
  std::ifstream in(report);
  in >> r.threads >> r.refused_listings >> r.refused_readings;
  return r;
}

// Runs `args` with `fault` on one processor and with the queries shared, and expects the
// same joined output and status, from more than one thread, and the fault's diagnostic.
void expect_serial_listing(TempDir const &t, std::vector<std::string> const &args,
                           std::map<std::string, std::string> const &fault, bool fast,
                           size_t min_output) {
  auto one_cpu = fault;
  one_cpu["TAVE_FAULT_ONE_CPU"] = "1";
  Outcome serial = run_joined(t, args, one_cpu, fast);
  Outcome shared = run_joined(t, args, fault, fast);
  std::string label = ::testing::PrintToString(args) + ::testing::PrintToString(fault);
  EXPECT_EQ(serial.threads, 1) << label;
  EXPECT_GT(shared.threads, 1) << label;
  EXPECT_EQ(shared.result.out, serial.result.out) << label;
  EXPECT_EQ(shared.result.status, serial.result.status) << label;
  EXPECT_GT(serial.result.out.size(), min_output) << label;
  if (fault.count("TAVE_FAULT_VANISH")) {
    EXPECT_NE(serial.result.out.find("cannot access 'big/gone'"), std::string::npos) << label;
  }
  if (fault.count("TAVE_FAULT_READDIR_AFTER")) {
    EXPECT_NE(serial.result.out.find("reading directory 'big'"), std::string::npos) << label;
  }
}

TEST(LargeDirectory, SharedQueriesGiveTheSerialListing) {
  if (processors() < 2) GTEST_SKIP() << "one processor: the queries are never shared";
  LargeDir d;
  const std::vector<std::vector<std::string>> option_sets = {
      {"--color=always", "-1"},
      {"--color=always", "-1", "-U"},
      {"-l"},
      {"-lR", "--color=always"},
      {"-C", "-w", "120", "--color=always", "-F"},
      {"-lL"},
      {"-1", "-s", "-i", "--indicator-style=classify"},
  };
  const std::vector<std::map<std::string, std::string>> faults = {
      {},
      {{"TAVE_FAULT_VANISH", "gone"}},
      {{"TAVE_FAULT_READDIR_AFTER", "400"}},
      {{"TAVE_FAULT_READDIR_AFTER", "400"}, {"TAVE_FAULT_READDIR_ERRNO", "EOVERFLOW"}},
  };
  for (auto const &options : option_sets) {
    std::vector<std::string> args = options;
    args.push_back("big");
    for (auto const &fault : faults) expect_serial_listing(d.t, args, fault, false, 2000);
  }
  if (!d.capabilities) GTEST_SKIP() << "setcap is not available; capabilities were not covered";
  Outcome colours = run_joined(d.t, {"--color=always", "-1", "big"}, {});
  EXPECT_NE(colours.result.out.find("\033[30;41me306.c\033[0m"), std::string::npos);
}

// A directory of several batches: while the helpers examine one batch, the reading thread
// records the one before and reads the next; faults in any batch still show in order.
TEST(LargeDirectory, BatchesInTurnGiveTheSerialListing) {
  if (processors() < 2) GTEST_SKIP() << "one processor: the queries are never shared";
  LargeDir d(40000);
  const std::vector<std::map<std::string, std::string>> faults = {
      {},
      {{"TAVE_FAULT_VANISH", "gone"}},
      {{"TAVE_FAULT_READDIR_AFTER", "20000"}},
      {{"TAVE_FAULT_READDIR_AFTER", "36000"}, {"TAVE_FAULT_READDIR_ERRNO", "EOVERFLOW"}},
  };
  for (std::vector<std::string> args : {std::vector<std::string>{"--color=always", "-1", "-U"},
                                        std::vector<std::string>{"-l"}}) {
    args.push_back("big");
    for (auto const &fault : faults) expect_serial_listing(d.t, args, fault, true, 200000);
  }
}

// Sharing the queries among threads costs a few MiB of address space at most: under any
// limit 4 MiB above one that the lister examining entries one by one fits under, it lists the
// same.
TEST(LargeDirectory, AddressSpaceLimitsTheSerialListingFitsUnder) {
#if defined __SANITIZE_ADDRESS__ || defined __SANITIZE_THREAD__
  GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space limit";
#endif
  if (processors() < 2) GTEST_SKIP() << "one processor: the queries are never shared";
  for (int entries : {700, 5000}) {
    LargeDir d(entries);
    auto under = [&](int kib, bool one_cpu) {
      Command c;
      c.program = "/bin/sh";
      c.argv0 = "sh";
      c.args = {"-c", "ulimit -v " + std::to_string(kib) + " && exec \"$0\" \"$@\" 2>&1",
                program_path("tave_faulty"), "--color=always", "-l", "big"};
      c.cwd = d.t.path();
      c.env = {{"TERM", "xterm"}};
      if (one_cpu) c.env["TAVE_FAULT_ONE_CPU"] = "1";
      return tessu::test::run(c);
    };
    for (int kib : {10000, 12000, 14000, 16000, 20000, 24000, 32000, 40000}) {
      Result serial = under(kib, true);
      if (!serial.exited(0)) continue;
      Result shared = under(kib + 4096, false);
      EXPECT_TRUE(shared.exited(0)) << entries << " entries, " << kib << " KiB: " << shared.out;
      EXPECT_EQ(shared.out, serial.out) << entries << " entries, " << kib << " KiB";
    }
    EXPECT_TRUE(under(40000, true).exited(0)) << entries << " entries: the largest limit is too small";
  }
}

// A signal that arrives while the helpers examine a batch acts within milliseconds, as it
// would between two entries examined one by one, not once the whole batch is done.
TEST(LargeDirectory, SignalsActWhileABatchIsExamined) {
  if (processors() < 2) GTEST_SKIP() << "one processor: the queries are never shared";
  LargeDir d(5000);
  // A first directory that is coloured, so that the handlers are in place before the batch.
  d.t.make_dir("small");
  d.t.write_file("small/run", "", 0755);
  Command c;
  c.program = program_path("tave_faulty");
  c.argv0 = "tave";
  c.args = {"--color=always", "-1", "-U", "small", "big"};
  c.cwd = d.t.path();
  // 4 ms a query: the batch of about 5,000 entries takes seconds on a few threads.
  c.env = {{"TERM", "xterm"}, {"TAVE_FAULT_SLOW_STATUS", "4000"}};
  c.terminal = tessu::test::Terminal{};
  tessu::test::Session s(c);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  auto signalled = std::chrono::steady_clock::now();
  s.signal(SIGINT);
  Result r = s.finish();
  auto took = std::chrono::steady_clock::now() - signalled;
  EXPECT_EQ(r.signal, SIGINT) << "status " << r.status;
  EXPECT_LT(took, std::chrono::milliseconds(1500));
  const std::string default_colour = "\033[m";
  ASSERT_GE(r.out.size(), default_colour.size());
  EXPECT_EQ(r.out.substr(r.out.size() - default_colour.size()), default_colour);
  EXPECT_NE(r.out.find("run"), std::string::npos);
}

// A file system without attribute support costs one refused listing and one refused reading
// per kind of query, however many threads examine its files.
TEST(LargeDirectory, OneRefusedQueryOnAFileSystemWithoutAttributes) {
  if (processors() < 2) GTEST_SKIP() << "one processor: the queries are never shared";
  LargeDir d;
  for (auto const &option : {"--color=always", "-l"}) {
    std::map<std::string, std::string> env = {{"TAVE_FAULT_NO_XATTR", "1"}};
    Outcome shared = run_joined(d.t, {option, "big"}, env);
    env["TAVE_FAULT_ONE_CPU"] = "1";
    Outcome serial = run_joined(d.t, {option, "big"}, env);
    EXPECT_GT(shared.threads, 1) << option;
    EXPECT_EQ(shared.refused_listings, 1) << option;
    EXPECT_EQ(shared.refused_readings, 1) << option;
    EXPECT_EQ(serial.refused_listings, 1) << option;
    EXPECT_EQ(shared.result.out, serial.result.out) << option;
    EXPECT_TRUE(shared.result.exited(0)) << option << shared.result.out;
    EXPECT_EQ(shared.result.out.find("\033[30;41m"), std::string::npos) << option;
  }
}

}  // namespace
