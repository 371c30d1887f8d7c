/*
 * Hands fixtures to uid 65534, prepares commands to run as that user, and plays scripted questions
 * and answers against a running program. Failures are recorded as test failures without throwing,
 * so the caller carries on.
 */
#include "tests/purj/purj_support.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace purj_test {

void give_to_nobody(const std::string &path) {
  namespace fs = std::filesystem;
  auto give = [](const std::string &name) {
    if (lchown(name.c_str(), nobody, nobody) != 0) ADD_FAILURE() << "lchown " << name;
  };
  give(path);
  if (!fs::is_directory(fs::symlink_status(path))) return;
  for (auto const &e : fs::recursive_directory_iterator(path)) give(e.path().string());
}

tessu::test::Command as_nobody(tessu::test::Command c) {
  c.program = tessu::test::copy_for_nobody(c.program);
  c.as_nobody = true;
  return c;
}

}  // namespace purj_test

namespace purj_test {

tessu::test::Result converse(const tessu::test::Command &c, const std::vector<Exchange> &script) {
  tessu::test::Session session(c);
  std::string expected;
  for (Exchange const &step : script) {
    // Standard error accumulates: after "a? " is answered, the next round waits for "a? b? ", not
    // "b? " alone.
    expected += step.prompt;
    if (!session.wait_for(expected, std::chrono::seconds(10), true)) {
      ADD_FAILURE() << "never asked " << step.prompt << "; standard error so far: " << session.err();
      break;
    }
    EXPECT_EQ(session.err(), expected);
    session.write(step.answer);
  }
  return session.finish();
}

}  // namespace purj_test
