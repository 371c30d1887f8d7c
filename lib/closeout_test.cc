/*
 * Puts streams into the states that close_stream tells apart and checks its return value and
 * errno. The close_stdout tests run in death-test children, because that function closes the
 * process's own standard streams and may call _exit. Each child prepares a stream, calls
 * close_stdout and then exits with a code that shows it returned; the parent matches the exit
 * status and the whole standard error text. Changes to exit_failure, the file name and the EPIPE
 * flag are made inside a child and end with it.
 */
#include "lib/closeout.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "lib/error.h"

namespace tessu {
namespace {

TEST(CloseStreamTest, Outcomes) {
  // A plain stream with written output.
  FILE *f = tmpfile();
  ASSERT_NE(f, nullptr);
  fputs("data", f);
  EXPECT_EQ(close_stream(f), 0);

  // Output that cannot be flushed is lost.
  f = fopen("/dev/full", "w");
  ASSERT_NE(f, nullptr);
  // The four bytes fit in the buffer, so this call succeeds and the ENOSPC appears only when
  // fclose flushes.
  fputs("data", f);
  errno = 0;
  EXPECT_EQ(close_stream(f), EOF);
  EXPECT_EQ(errno, ENOSPC);

  // An earlier failure with a clean close: no system text.
  f = fopen("/dev/null", "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(fputc('x', f), EOF);
  // The failed fputc left the error indicator set, yet fclose will succeed. Starting from 99 shows
  // that close_stream itself sets errno to 0.
  errno = 99;
  EXPECT_EQ(close_stream(f), EOF);
  EXPECT_EQ(errno, 0);

  // A descriptor closed behind the stream's back, nothing pending: nothing was lost.
  f = fdopen(dup(STDERR_FILENO), "w");
  ASSERT_NE(f, nullptr);
  close(fileno(f));
  EXPECT_EQ(close_stream(f), 0);

  // The same with output pending: lost.
  f = fdopen(dup(STDERR_FILENO), "w");
  ASSERT_NE(f, nullptr);
  // Full buffering holds the text in memory, so __fpending is nonzero and the EBADF from fclose
  // counts as lost output.
  setvbuf(f, nullptr, _IOFBF, 4096);
  fputs("pending", f);
  close(fileno(f));
  EXPECT_EQ(close_stream(f), EOF);
  EXPECT_EQ(errno, EBADF);
}

class CloseStdoutDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { set_program_name("prog"); }
};

TEST_F(CloseStdoutDeathTest, FullDeviceIsReportedOnce) {
  // A status of 2 proves that exit_failure is read at the time of the failure. By then fclose has
  // released descriptor 1, so the flush inside error skips the closed stream.
  EXPECT_EXIT(
      {
        exit_failure = 2;
        if (!freopen("/dev/full", "w", stdout)) exit(9);
        fputs("lost", stdout);
        close_stdout();
        exit(0);
      },
      ::testing::ExitedWithCode(2),
      std::string("^prog: write error: ") + strerror(ENOSPC) + "\n$");
}

TEST_F(CloseStdoutDeathTest, NamedOutputIsQuoted) {
  EXPECT_EXIT(
      {
        if (!freopen("/dev/full", "w", stdout)) exit(9);
        close_stdout_set_file_name("out:file");
        fputs("lost", stdout);
        close_stdout();
        exit(0);
      },
      ::testing::ExitedWithCode(1),
      std::string("^prog: out:file: write error: ") + strerror(ENOSPC) + "\n$");
}

TEST_F(CloseStdoutDeathTest, EarlierErrorHasNoSystemText) {
  // Writing to a stream opened for reading sets its error indicator and leaves nothing pending.
  // The close succeeds, errno becomes 0, and error therefore adds no system text.
  EXPECT_EXIT(
      {
        if (!freopen("/dev/null", "r", stdout)) exit(9);
        fputc('x', stdout);
        fflush(stdout);
        close_stdout();
        exit(0);
      },
      ::testing::ExitedWithCode(1), "^prog: write error\n$");
}

TEST_F(CloseStdoutDeathTest, ClosedStdoutWithNothingWrittenIsFine) {
  EXPECT_EXIT(
      {
        close(STDOUT_FILENO);
        close_stdout();
        exit(5);
      },
      ::testing::ExitedWithCode(5), "^$");
}

TEST_F(CloseStdoutDeathTest, BrokenPipe) {
  auto write_to_closed_pipe = [] {
    // With the default action the signal would kill the child before the write could return EPIPE.
    signal(SIGPIPE, SIG_IGN);
    int fds[2];
    if (pipe(fds) != 0 || dup2(fds[1], STDOUT_FILENO) < 0) exit(9);
    // This was the only read end; without it, flushing to descriptor 1 fails with EPIPE.
    close(fds[0]);
    close(fds[1]);
    fputs("lost", stdout);
  };
  EXPECT_EXIT(
      {
        write_to_closed_pipe();
        close_stdout();
        exit(0);
      },
      ::testing::ExitedWithCode(1), std::string("^prog: write error: ") + strerror(EPIPE) + "\n$");
  // The ignored EPIPE lets close_stdout go on to standard error and return, so exit(0) is reached.
  EXPECT_EXIT(
      {
        write_to_closed_pipe();
        close_stdout_set_ignore_EPIPE(true);
        close_stdout();
        exit(0);
      },
      ::testing::ExitedWithCode(0), "^$");
}

TEST_F(CloseStdoutDeathTest, ClosedStderrFailsSilently) {
  // Standard error is unbuffered by default, so without setvbuf the text would be written at once
  // and nothing would be pending. As it is, close_stdout leaves through _exit(1), and the dup2 and
  // exit(0) run only if it wrongly returns.
  EXPECT_EXIT(
      {
        // Keep the death test's view of standard error, but let the stream lose output.
        int keep = dup(STDERR_FILENO);
        setvbuf(stderr, nullptr, _IOFBF, 4096);
        fputs("pending", stderr);
        close(STDERR_FILENO);
        close_stdout();
        dup2(keep, STDERR_FILENO);
        exit(0);
      },
      ::testing::ExitedWithCode(1), "^$");
}

}  // namespace
}  // namespace tessu
