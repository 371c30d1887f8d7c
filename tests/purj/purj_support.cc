#include "tests/purj/purj_support.h"

#include <filesystem>

namespace purj_test {

void give_to_nobody(const std::string &path) {
  namespace fs = std::filesystem;
  lchown(path.c_str(), nobody, nobody);
  if (!fs::is_directory(fs::symlink_status(path))) return;
  for (auto const &e : fs::recursive_directory_iterator(path))
    lchown(e.path().c_str(), nobody, nobody);
}

tessu::test::Command as_nobody(tessu::test::Command c) {
  c.program = tessu::test::copy_for_nobody(c.program);
  c.as_nobody = true;
  return c;
}

}  // namespace purj_test

#include <gtest/gtest.h>

namespace purj_test {

tessu::test::Result converse(const tessu::test::Command &c, const std::vector<Exchange> &script) {
  tessu::test::Session session(c);
  std::string expected;
  for (Exchange const &step : script) {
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
