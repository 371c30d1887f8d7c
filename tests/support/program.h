// Runs a built program of the suite the way a user or a script would: with a given argv,
// environment, standard input, working folder, optionally on a pseudo-terminal and optionally
// as the unprivileged user 65534, and reports what it wrote and how it ended.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessu::test {

// Absolute path of a program built at the top of the build folder ("tave", "tallo", ...).
std::string program_path(std::string_view name);

// Which standard streams the child gets on the pseudo-terminal; the others are pipes.
struct Terminal {
  bool in = true;
  bool out = true;
  bool err = false;  // stderr stays a separate pipe unless asked for
  unsigned short rows = 24;
  unsigned short cols = 80;
};

struct Command {
  std::string program = {};        // path; program_path("tave") for a suite program
  std::vector<std::string> args = {};  // argv[1..]
  std::optional<std::string> argv0 = {};  // argv[0]; defaults to `program`
  // Environment: starts from a small clean base (PATH, LC_ALL=C, TZ=UTC0, no COLUMNS, TERM,
  // colour or block-size variables) unless inherit_env; `env` entries override ("" value
  // sets an empty variable), `unset` removes.
  std::map<std::string, std::string> env = {};
  std::vector<std::string> unset = {};
  bool inherit_env = false;
  std::optional<std::string> stdin_data = {};  // piped to the child, then closed; none: /dev/null
  bool stdin_closed = false;   // start with descriptor 0 closed
  bool stdout_closed = false;  // start with descriptor 1 closed
  std::optional<std::string> stdout_file = {};  // redirect stdout to this path (e.g. "/dev/full")
  std::optional<std::string> stdin_file = {};   // redirect stdin from this path
  std::string cwd = {};                     // working folder; empty: the test's own
  std::optional<Terminal> terminal = {};    // run on a pseudo-terminal
  bool as_nobody = false;  // run as uid/gid 65534 (copy the program first, see copy_for_nobody)
  std::chrono::milliseconds timeout{60000};
};

struct Result {
  std::string out = {};  // standard output (the terminal's output when stdout is on it)
  std::string err = {};  // standard error (part of `out` when stderr is on the terminal)
  int status = -1;      // exit status, or -1 when killed by a signal
  int signal = 0;       // terminating signal, or 0
  bool timed_out = false;

  bool exited(int code) const { return signal == 0 && status == code; }
};

// Runs to completion.
Result run(const Command &spec);

// Copies a built program into a fresh folder that uid 65534 can reach and returns its path.
// The folder lives until the process ends.
std::string copy_for_nobody(const std::string &program);

// A running program that a test drives step by step.
class Session {
 public:
  explicit Session(const Command &spec);
  ~Session();
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

  // Waits until `text` has appeared in the combined terminal/stdout output (or, with
  // on_stderr, in standard error). Returns false on timeout or when the program ended first.
  bool wait_for(std::string_view text, std::chrono::milliseconds timeout = std::chrono::seconds(20),
                bool on_stderr = false);
  // Writes to the program's standard input (the terminal, or the stdin pipe).
  void write(std::string_view data);
  void close_stdin();
  // Queues data for standard input and closes it once written (what run() does).
  void feed_stdin(std::string data);
  void signal(int sig);  // to the child's process group
  // Waits until the child stops (WUNTRACED); returns the stopping signal or 0 on timeout/exit.
  int wait_stopped(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  void resume();  // SIGCONT to the group
  // Reads the rest of the output and waits for the end.
  Result finish();

  pid_t pid() const { return child_pid_; }
  const std::string &out() const { return out_; }
  const std::string &err() const { return err_; }

 private:
  void pump(int timeout_ms);
  pid_t pid_ = -1;        // the supervisor
  pid_t child_pid_ = -1;  // the program, leader of its own process group
  int status_fd_ = -1;
  std::vector<int> stops_;
  std::string pending_input_;
  bool close_input_when_done_ = false;
  int master_ = -1;  // terminal master, or -1
  int out_fd_ = -1;  // stdout pipe when stdout is not on the terminal
  int err_fd_ = -1;
  int in_fd_ = -1;   // stdin pipe when stdin is not on the terminal
  std::string out_, err_;
  bool ended_ = false;
  int wait_status_ = 0;
  std::chrono::milliseconds timeout_;
};

}  // namespace tessu::test
