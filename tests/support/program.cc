/*
 * Starts a program under a supervisor process and drives it from the test through pipes, a
 * pseudo-terminal or a mix of both. The Session constructor forks a supervisor, which forks the
 * program and reports on it over a status pipe. On the test's side, pump() moves output, reports
 * and queued pipe input, and the waiting calls repeat it until their condition or deadline is met.
 * The constructor itself pumps until the program's pid or its end is known, so later calls can
 * signal the group. run() chains construction, feed_stdin() and finish().
 */
#include "tests/support/program.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "tests/support/temp_dir.h"

extern char **environ;

namespace tessu::test {
namespace {

// The program runs under a small supervisor process that owns the session (and the terminal,
// when there is one) while the program itself is a separate process group in the foreground.
// That keeps the program's group from being orphaned, so stop signals really stop it, and the
// supervisor reports stops, continues and the end over a pipe.
enum MessageKind : int { kPid = 0, kStopped = 1, kContinued = 2, kEnded = 3, kExecFailed = 4 };
// `value` depends on `kind`: the program's pid, the stopping signal, 0 for a continue, the raw
// waitpid() status at the end, or errno when setup or exec failed. Supervisor and child write to
// the same pipe; writes this small are atomic, so two messages cannot mix.
struct Message {
  int kind;
  int value;
};

void write_all(int fd, const void *data, size_t size) {
  const char *p = static_cast<const char *>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
}

void send(int fd, int kind, int value) {
  Message m{kind, value};
  write_all(fd, &m, sizeof m);
}

std::vector<std::string> build_environment(const Command &spec) {
  // Values are built as strings and moved in: assigning character pointers into the map trips
  // a false -Wrestrict in GCC 12's inlined string code.
  std::map<std::string, std::string> env;
  auto set = [&env](std::string key, std::string value) {
    env.insert_or_assign(std::move(key), std::move(value));
  };
  if (spec.inherit_env) {
    for (char **e = environ; *e; ++e) {
      const char *eq = std::strchr(*e, '=');
      if (eq) set(std::string(*e, static_cast<size_t>(eq - *e)), std::string(eq + 1));
    }
  } else {
    set("PATH", "/usr/local/bin:/usr/bin:/bin");
    set("HOME", "/tmp");
    set("LC_ALL", "C");
    set("TZ", "UTC0");
    for (const char *keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TMPDIR"}) {
      if (const char *v = std::getenv(keep)) set(keep, v);
    }
  }
  // Overrides come before removals, so a name in both `env` and `unset` ends up absent.
  for (const auto &[k, v] : spec.env) env[k] = v;
  for (const auto &k : spec.unset) env.erase(k);
  std::vector<std::string> out;
  out.reserve(env.size());
  for (const auto &[k, v] : env) {
    std::string entry;
    entry.reserve(k.size() + 1 + v.size());
    entry.append(k).append(1, '=').append(v);
    out.push_back(std::move(entry));
  }
  return out;
}

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Takes the reason from errno, so it must directly follow the failed call. Raw writes and _exit()
// keep stdio buffers and exit handlers copied from the test by fork() from running a second time
// here.
[[noreturn]] void child_fail(int status_fd, const char *what) {
  send(status_fd, kExecFailed, errno);
  const char *msg = std::strerror(errno);
  write_all(2, what, std::strlen(what));
  write_all(2, ": ", 2);
  write_all(2, msg, std::strlen(msg));
  write_all(2, "\n", 1);
  _exit(127);
}

// Ignored signals and the signal mask survive execve(), so without this the program would start
// with SIGPIPE ignored, as the Session constructor sets it. signal() simply fails for SIGKILL and
// SIGSTOP, which cannot be changed.
void reset_signals() {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
}

}  // namespace

std::string program_path(std::string_view name) {
  return std::string(TESSU_BUILD_DIR) + "/" + std::string(name);
}

std::string copy_for_nobody(const std::string &program) {
  // Kept for the whole process: tests may run the copy many times.
  static std::vector<std::unique_ptr<TempDir>> dirs;
  dirs.push_back(std::make_unique<TempDir>());
  std::string target = *dirs.back() / std::filesystem::path(program).filename().string();
  std::filesystem::copy_file(program, target);
  chmod(target.c_str(), 0755);
  return target;
}

Session::Session(const Command &spec) : timeout_(spec.timeout) {
  ::signal(SIGPIPE, SIG_IGN);  // a program that stops reading its input must not kill the test
  const bool term = spec.terminal.has_value();
  const Terminal t = spec.terminal.value_or(Terminal{});
  int slave = -1;
  if (term) {
    struct termios tio;
    std::memset(&tio, 0, sizeof tio);
    cfmakeraw(&tio);
    // Canonical input with signals from the keyboard, but no echo and no output rewriting,
    // so what the program writes arrives byte for byte.
    tio.c_lflag = ICANON | ISIG | IEXTEN;
    tio.c_iflag = ICRNL;
    tio.c_oflag = 0;
    tio.c_cflag = CS8 | CREAD;
    tio.c_cc[VINTR] = 3;
    tio.c_cc[VSUSP] = 26;
    tio.c_cc[VEOF] = 4;
    tio.c_cc[VMIN] = 1;
    cfsetispeed(&tio, B38400);
    cfsetospeed(&tio, B38400);
    struct winsize ws{t.rows, t.cols, 0, 0};
    if (openpty(&master_, &slave, nullptr, &tio, &ws) != 0) throw std::runtime_error("openpty");
  }
  const bool in_on_term = term && t.in, out_on_term = term && t.out, err_on_term = term && t.err;

  int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1}, status[2];
  // A pipe is made just for a stream that is not on the terminal, closed or redirected to a file;
  // descriptors left at -1 tell the later steps to skip it.
  if (!in_on_term && !spec.stdin_closed && !spec.stdin_file) pipe2(in_pipe, O_CLOEXEC);
  if (!out_on_term && !spec.stdout_closed && !spec.stdout_file) pipe2(out_pipe, O_CLOEXEC);
  if (!err_on_term) pipe2(err_pipe, O_CLOEXEC);
  pipe2(status, O_CLOEXEC);

  std::vector<std::string> env = build_environment(spec);
  std::vector<char *> envp;
  for (auto &e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args;
  args.push_back(spec.argv0.value_or(spec.program));
  for (const auto &a : spec.args) args.push_back(a);
  std::vector<char *> argv;
  for (auto &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int sync[2];
  // Holds the program back until the supervisor has put its group in the foreground; otherwise it
  // could read the terminal as a background group and be stopped.
  pipe2(sync, O_CLOEXEC);

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    // Supervisor.
    reset_signals();
    setsid();
    if (term) ioctl(slave, TIOCSCTTY, 0);
    pid_t child = fork();
    if (child == 0) {
      setpgid(0, 0);
      char go;
      while (read(sync[0], &go, 1) < 0 && errno == EINTR) {
      }
      // A negative descriptor means there is nothing to place: the stream came from a file or is
      // to be closed.
      auto place = [&](int fd, int target) {
        if (fd >= 0 && dup2(fd, target) < 0) child_fail(status[1], "dup2");
      };
      // Both redirect files are opened before the chdir() and the switch of user below, so
      // relative paths start from the test's folder and the test's own rights apply.
      if (spec.stdin_file) {
        int fd = open(spec.stdin_file->c_str(), O_RDONLY);
        if (fd < 0) child_fail(status[1], spec.stdin_file->c_str());
        place(fd, 0);
      }
      if (spec.stdout_file) {
        int fd = open(spec.stdout_file->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) child_fail(status[1], spec.stdout_file->c_str());
        place(fd, 1);
      }
      place(in_on_term ? slave : in_pipe[0], 0);
      place(out_on_term ? slave : out_pipe[1], 1);
      place(err_on_term ? slave : err_pipe[1], 2);
      if (spec.stdin_closed) close(0);
      if (spec.stdout_closed) close(1);
      int keep = status[1];
      for (int fd = 3; fd < 1024; ++fd)
        if (fd != keep) close(fd);
      if (!spec.cwd.empty() && chdir(spec.cwd.c_str()) != 0) child_fail(keep, "chdir");
      if (spec.as_nobody) {
        // Groups go first: once setuid() has given up root, the process may no longer change them.
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
          child_fail(keep, "setuid");
      }
      execve(spec.program.c_str(), argv.data(), envp.data());
      child_fail(keep, spec.program.c_str());
    }
    // The test closes the terminal's master once the program's output has ended, which hangs
    // the terminal up; the supervisor must live on to report how the program ended.
    ::signal(SIGHUP, SIG_IGN);
    // SIGHUP is ignored after the fork, so the program does not inherit that setting. The group is
    // set here and in the child, so it exists whichever runs first.
    setpgid(child, child);
    if (term) tcsetpgrp(slave, child);
    write_all(sync[1], "g", 1);
    close(sync[1]);
    send(status[1], kPid, child);
    // The supervisor must drop its copies of the stream ends; while it held them, the test would
    // not see end of file when the program closes its output.
    if (slave >= 0) close(slave);
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != status[1]) close(fd);
    for (;;) {
      int st;
      pid_t r = waitpid(child, &st, WUNTRACED | WCONTINUED);
      if (r < 0) {
        if (errno == EINTR) continue;
        _exit(1);
      }
      if (WIFSTOPPED(st)) {
        send(status[1], kStopped, WSTOPSIG(st));
      } else if (WIFCONTINUED(st)) {
        send(status[1], kContinued, 0);
      } else {
        send(status[1], kEnded, st);
        _exit(0);
      }
    }
  }
  close(sync[0]);
  close(sync[1]);
  close(status[1]);
  status_fd_ = status[0];
  if (slave >= 0) close(slave);
  if (in_pipe[0] >= 0) close(in_pipe[0]);
  if (out_pipe[1] >= 0) close(out_pipe[1]);
  if (err_pipe[1] >= 0) close(err_pipe[1]);
  in_fd_ = in_on_term ? -1 : in_pipe[1];
  out_fd_ = out_pipe[0];
  err_fd_ = err_pipe[0];
  for (int fd : {master_, out_fd_, err_fd_, status_fd_, in_fd_})
    if (fd >= 0) set_nonblocking(fd);
  // Learn the program's pid before anything else can be asked of it.
  while (child_pid_ < 0 && !ended_ && status_fd_ >= 0) pump(1000);
}

// Killing the group of a program that is still running or stopped lets the supervisor reap it and
// exit, so the waitpid() at the end can return.
Session::~Session() {
  if (!ended_ && child_pid_ > 0) {
    kill(-child_pid_, SIGKILL);
    kill(-child_pid_, SIGCONT);
  }
  for (int fd : {master_, out_fd_, err_fd_, in_fd_, status_fd_})
    if (fd >= 0) close(fd);
  if (pid_ > 0) waitpid(pid_, nullptr, 0);
}

// Makes one poll() pass and handles what is ready, so callers loop and check their condition
// again. `owners` maps each poll slot back to its member, which lets a closed stream be marked -1
// in place and left out of later passes.
void Session::pump(int timeout_ms) {
  struct pollfd fds[5];
  int n = 0;
  int *owners[5];
  auto add = [&](int &fd, short events) {
    if (fd >= 0) {
      fds[n] = {fd, events, 0};
      owners[n++] = &fd;
    }
  };
  add(master_, POLLIN);
  add(out_fd_, POLLIN);
  add(err_fd_, POLLIN);
  add(status_fd_, POLLIN);
  // The input pipe is polled just while data is queued; an idle pipe is writable at once and would
  // turn the wait into a busy loop.
  if (!pending_input_.empty()) add(in_fd_, POLLOUT);
  if (n == 0) return;
  int r = poll(fds, n, timeout_ms);
  if (r <= 0) return;
  char buf[65536];
  for (int i = 0; i < n; ++i) {
    if (!fds[i].revents) continue;
    int &fd = *owners[i];
    if (&fd == &in_fd_) {
      ssize_t w = ::write(in_fd_, pending_input_.data(), pending_input_.size());
      // A write may take just part of the queue: with 100000 bytes pending and 65536 accepted,
      // 34464 remain for a later pass. An error such as EPIPE drops the queue.
      if (w > 0) pending_input_.erase(0, static_cast<size_t>(w));
      else if (w < 0 && errno != EAGAIN && errno != EINTR) pending_input_.clear();
      if (pending_input_.empty() && close_input_when_done_) {
        close(in_fd_);
        in_fd_ = -1;
      }
      continue;
    }
    if (&fd == &status_fd_) {
      Message m;
      ssize_t got = read(status_fd_, &m, sizeof m);
      if (got == static_cast<ssize_t>(sizeof m)) {
        switch (m.kind) {
          case kPid: child_pid_ = m.value; break;
          case kStopped: stops_.push_back(m.value); break;
          case kContinued: break;
          case kEnded: wait_status_ = m.value; ended_ = true; break;
          case kExecFailed: break;
        }
      } else if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
        close(status_fd_);
        status_fd_ = -1;
        if (!ended_) {
          ended_ = true;
          // The status pipe closed with no end reported. 127 << 8 is 32512, which the wait macros
          // read as a normal exit with status 127.
          wait_status_ = 127 << 8;
        }
      }
      continue;
    }
    ssize_t got = read(fd, buf, sizeof buf);
    if (got > 0) {
      (&fd == &err_fd_ ? err_ : out_).append(buf, static_cast<size_t>(got));
    } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
      close(fd);  // end of file, or EIO from a terminal whose other side is gone
      fd = -1;
    }
  }
}

// Searches all output collected so far, so text that appeared before the call matches at once.
// After the program has ended it goes on until the streams close or time runs out, because the
// last bytes may still be in a pipe.
bool Session::wait_for(std::string_view text, std::chrono::milliseconds timeout, bool on_stderr) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  const std::string &where = on_stderr ? err_ : out_;
  while (where.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (ended_ && master_ < 0 && out_fd_ < 0 && err_fd_ < 0) return false;
    pump(20);
  }
  return true;
}

void Session::write(std::string_view data) {
  if (master_ >= 0 && in_fd_ < 0) {
    write_all(master_, data.data(), data.size());
    return;
  }
  // Pumping while the input drains also reads output, so a program blocked on a full output pipe
  // can go on and take more input.
  pending_input_.append(data);
  while (!pending_input_.empty() && in_fd_ >= 0 && !ended_) pump(20);
}

void Session::close_stdin() {
  close_input_when_done_ = true;
  if (pending_input_.empty() && in_fd_ >= 0) {
    close(in_fd_);
    in_fd_ = -1;
  }
}

void Session::feed_stdin(std::string data) {
  if (in_fd_ < 0) {
    if (master_ >= 0 && !data.empty()) write_all(master_, data.data(), data.size());
    return;
  }
  pending_input_ = std::move(data);
  close_stdin();
}

void Session::signal(int sig) {
  if (child_pid_ > 0 && !ended_) kill(-child_pid_, sig);
}

int Session::wait_stopped(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (stops_.empty()) {
    if (ended_ || std::chrono::steady_clock::now() >= deadline) return 0;
    pump(20);
  }
  // Takes the oldest report, so each stop is returned once and in order, even one that came in
  // before the call.
  int sig = stops_.front();
  stops_.erase(stops_.begin());
  return sig;
}

void Session::resume() {
  if (child_pid_ > 0 && !ended_) kill(-child_pid_, SIGCONT);
}

Result Session::finish() {
  Result result;
  auto deadline = std::chrono::steady_clock::now() + timeout_;
  while (!(ended_ && master_ < 0 && out_fd_ < 0 && err_fd_ < 0)) {
    if (std::chrono::steady_clock::now() >= deadline) {
      result.timed_out = true;
      if (child_pid_ > 0) {
        kill(-child_pid_, SIGKILL);
        kill(-child_pid_, SIGCONT);
      }
      deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (!ended_ && std::chrono::steady_clock::now() < deadline) pump(20);
      break;
    }
    // After the end, a terminal may keep reporting nothing rather than EIO while a stray
    // descendant holds it; give it a moment and stop reading.
    if (ended_) {
      // New bytes within these 200 ms start another window, so late output is kept, while silence
      // ends the loop even with a descriptor still open.
      auto quiet_until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
      size_t before = out_.size() + err_.size();
      while (std::chrono::steady_clock::now() < quiet_until &&
             (master_ >= 0 || out_fd_ >= 0 || err_fd_ >= 0))
        pump(20);
      if (out_.size() + err_.size() == before) break;
      continue;
    }
    pump(50);
  }
  result.out = out_;
  result.err = err_;
  // For `exit 3` the wait status is 3 << 8 = 768 and yields 3; death by SIGTERM is 15 and sets
  // `signal`, leaving `status` at -1.
  if (WIFEXITED(wait_status_)) {
    result.status = WEXITSTATUS(wait_status_);
  } else if (WIFSIGNALED(wait_status_)) {
    result.signal = WTERMSIG(wait_status_);
  }
  return result;
}

Result run(const Command &spec) {
  Session session(spec);
  session.feed_stdin(spec.stdin_data.value_or(""));
  return session.finish();
}

}  // namespace tessu::test
