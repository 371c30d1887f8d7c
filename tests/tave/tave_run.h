// Shorthand for running the lister's builds in the command-line tests.
#pragma once

#include <cctype>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

namespace tave_test {

struct Call {
  Call(std::vector<std::string> args_, std::string cwd_ = "",
       std::map<std::string, std::string> env_ = {}, std::string program_ = "tave")
      : args(std::move(args_)), cwd(std::move(cwd_)), env(std::move(env_)),
        program(std::move(program_)) {}
  std::vector<std::string> args;
  std::string cwd;
  std::map<std::string, std::string> env;
  std::string program;  // tave, tavec, tavex or tave_faulty
};

// Runs the program with argv[0] "tave" (or the personality's name), so diagnostics start
// with a fixed program name.
inline tessu::test::Result run_tave(Call const &c) {
  tessu::test::Command r;
  r.program = tessu::test::program_path(c.program);
  r.argv0 = c.program == "tave_faulty" ? "tave" : c.program;
  r.args = c.args;
  r.cwd = c.cwd;
  for (auto const &[k, v] : c.env) r.env[k] = v;
  return tessu::test::run(r);
}

// One listing of a table: the arguments, and the exact standard output they must give.
struct Row {
  std::vector<std::string> args;
  std::string out;
};

// Runs every row in the fixture folder and expects its output and a clean exit.
inline void expect_rows(tessu::test::TempDir const &t, std::vector<Row> const &rows,
                        std::map<std::string, std::string> const &env = {}) {
  for (auto const &row : rows) {
    auto r = run_tave({row.args, t.path(), env});
    EXPECT_EQ(r.out, row.out) << ::testing::PrintToString(row.args);
    EXPECT_TRUE(r.exited(0)) << r.err;
  }
}

// Percent-encoding as a file URI wants it: unreserved bytes stay, and "/" too in a path.
inline std::string uri_escape(std::string const &text, bool path) {
  std::string out;
  for (unsigned char c : text) {
    if (isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || (path && c == '/')) {
      out += static_cast<char>(c);
    } else {
      char buf[4];
      snprintf(buf, sizeof buf, "%%%02x", c);
      out += buf;
    }
  }
  return out;
}

}  // namespace tave_test
