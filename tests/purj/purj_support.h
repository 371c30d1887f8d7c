// Shared helpers of the remover's command-line tests: running purj or klipp inside a fixture
// folder, looking at what is left, and handing fixtures to the unprivileged user.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

namespace purj_test {

inline constexpr uid_t nobody = 65534;

inline bool exists(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// A command running purj (or, through its link, klipp) in `dir` with relative operands, so
// that the names in messages are predictable.
inline tessu::test::Command purj_in(const tessu::test::TempDir &dir, std::vector<std::string> args,
                                    const std::string &name = "purj") {
  tessu::test::Command c;
  c.program = tessu::test::program_path(name);
  c.args = std::move(args);
  c.cwd = dir.path();
  return c;
}

inline tessu::test::Result run_purj(const tessu::test::TempDir &dir, std::vector<std::string> args) {
  return tessu::test::run(purj_in(dir, std::move(args)));
}

// Gives every entry below and including `path` to uid/gid 65534, without following links.
void give_to_nobody(const std::string &path);

// The same command, run as uid 65534 from a copy of the program that user can reach.
tessu::test::Command as_nobody(tessu::test::Command c);

}  // namespace purj_test

namespace purj_test {

// One question the program is expected to ask on standard error, and the line to answer it.
struct Exchange {
  std::string prompt;
  std::string answer;
};

// Runs `c`, waiting for each prompt in turn (standard error must hold exactly the prompts so
// far, in order) before writing its answer; returns how the program ended.
tessu::test::Result converse(const tessu::test::Command &c, const std::vector<Exchange> &script);

}  // namespace purj_test
