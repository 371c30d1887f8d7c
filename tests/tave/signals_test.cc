// Signals during a coloured listing: on a terminal they are deferred until the name being
// written is done and the default colour is back; to a pipe they act at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

namespace tessu::test {
namespace {

const std::string kReset = "\033[0m";
const std::string kDefaultColor = "\033[m";  // what the lister writes before it stops or dies
constexpr int kEntries = 20000;

std::string entry_name(int i) {
  char buf[32];
  snprintf(buf, sizeof buf, "entry-%05d.c", i);
  return buf;
}

// A directory whose one-per-line coloured listing is far larger than a terminal's buffer, so
// a test that stops reading holds the lister in the middle of it.
class BigListing : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    for (int i = 0; i < kEntries; i++) dir_->write_file(entry_name(i), "");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  static Command listing(bool on_terminal) {
    Command c;
    c.program = program_path("tave");
    c.args = {"--color=always", "-1", dir_->path()};
    c.env = {{"TAVE_COLORS", "*.c=32"}};
    if (on_terminal) c.terminal = Terminal{};
    return c;
  }

  // The whole listing as it reads when nothing interrupts it.
  static std::string full_listing() {
    std::string out = kReset;
    for (int i = 0; i < kEntries; i++) out += "\033[32m" + entry_name(i) + kReset + "\n";
    return out;
  }

  static TempDir *dir_;
};

TempDir *BigListing::dir_ = nullptr;

TEST_F(BigListing, TerminatingSignalsRestoreTheColourFirst) {
  // Some of these dump core by default: no core files from the children.
  struct rlimit no_core = {0, 0};
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &no_core), 0);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGALRM, SIGPIPE, SIGQUIT, SIGPOLL, SIGPROF,
                  SIGVTALRM, SIGXCPU, SIGXFSZ}) {
    Session s(listing(true));
    ASSERT_TRUE(s.wait_for(entry_name(10))) << strsignal(sig);
    s.signal(sig);
    Result r = s.finish();
    EXPECT_EQ(r.signal, sig) << strsignal(sig) << " status " << r.status;
    // Interrupted mid-way, after a whole name, with the default colour as the last bytes.
    EXPECT_EQ(r.out.find(entry_name(kEntries - 1)), std::string::npos) << strsignal(sig);
    ASSERT_GE(r.out.size(), kDefaultColor.size());
    EXPECT_EQ(r.out.find(kDefaultColor), r.out.size() - kDefaultColor.size()) << strsignal(sig);
    std::string before = r.out.substr(0, r.out.size() - kDefaultColor.size());
    EXPECT_EQ(before.substr(before.size() - 2), ".c") << strsignal(sig);
  }
}

TEST_F(BigListing, StopWaitsForTheColourResetAndTheListingGoesOn) {
  Session s(listing(true));
  ASSERT_TRUE(s.wait_for(entry_name(10)));
  s.signal(SIGTSTP);
  // The lister stops itself once the colour is reset, so the stop is a SIGSTOP.
  EXPECT_EQ(s.wait_stopped(), SIGSTOP);
  ASSERT_TRUE(s.wait_for(kDefaultColor, std::chrono::seconds(5)));
  EXPECT_EQ(s.out().find(kDefaultColor), s.out().size() - kDefaultColor.size());
  s.resume();
  Result r = s.finish();
  EXPECT_TRUE(r.exited(0)) << r.status << " " << r.signal;
  // Apart from the one reset, the output is exactly the uninterrupted listing.
  size_t at = r.out.find(kDefaultColor);
  ASSERT_NE(at, std::string::npos);
  std::string rest = r.out;
  rest.erase(at, kDefaultColor.size());
  EXPECT_EQ(rest, full_listing());
}

TEST_F(BigListing, ToAPipeSignalsActAtOnce) {
  Session s(listing(false));
  ASSERT_TRUE(s.wait_for(entry_name(10)));
  s.signal(SIGINT);
  Result r = s.finish();
  EXPECT_EQ(r.signal, SIGINT);
  EXPECT_EQ(r.out.find(kDefaultColor), std::string::npos);
  EXPECT_EQ(r.out.find(entry_name(kEntries - 1)), std::string::npos);
}

TEST_F(BigListing, IgnoredSignalsStayIgnored) {
  Command c = listing(true);
  c.args = {"-c", "trap '' INT; exec \"$0\" \"$@\"", program_path("tave"), "--color=always",
            "-1", dir_->path()};
  c.program = "/bin/sh";
  Session s(c);
  ASSERT_TRUE(s.wait_for(entry_name(10)));
  s.signal(SIGINT);
  Result r = s.finish();
  EXPECT_TRUE(r.exited(0)) << r.status << " " << r.signal;
  EXPECT_EQ(r.out, full_listing());
}

// A signal that arrives after the last name, while the run is ending, is acted on once the
// terminal is reset and the handlers are gone.
TEST(SignalsAtTheEnd, DeferredSignalsAreRaisedAgain) {
  TempDir dir;
  dir.write_file("one.c", "");
  dir.write_file("two.c", "");
  const std::string listing = kReset + "\033[32mone.c" + kReset + "\n\033[32mtwo.c" + kReset + "\n";
  auto command = [&](int sig) {
    Command c;
    c.program = program_path("tave_flush_signal");
    c.args = {"--color=always", "-1", dir.path()};
    c.env = {{"TAVE_COLORS", "*.c=32"}, {"TAVE_SIGNAL_AT_FLUSH", std::to_string(sig)}};
    c.terminal = Terminal{};
    return c;
  };

  Result r = run(command(SIGTERM));
  EXPECT_EQ(r.signal, SIGTERM) << r.status;
  EXPECT_EQ(r.out, listing);

  Session s(command(SIGTSTP));
  EXPECT_EQ(s.wait_stopped(), SIGSTOP);
  s.resume();
  r = s.finish();
  EXPECT_TRUE(r.exited(0)) << r.status << " " << r.signal;
  EXPECT_EQ(r.out, listing);

  // To a pipe no handler exists: the signal acts before the last bytes are out.
  Command to_pipe = command(SIGTERM);
  to_pipe.terminal.reset();
  r = run(to_pipe);
  EXPECT_EQ(r.signal, SIGTERM);
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace tessu::test
