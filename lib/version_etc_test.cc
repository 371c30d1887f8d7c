/*
 * Compares the printed texts with expected strings, partly rebuilt from the build settings.
 * Version reports go to a MemoryStream, the help footer is captured from standard output under a
 * chosen message locale, and the abort and the usage hint run in death-test child processes. The
 * footer test tries to build English and German locales of its own; where that fails, it still
 * checks the C locales and then reports a skip.
 */
#include "lib/version_etc.h"

#include <locale.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "lib/error.h"
#include "tessu_config.h"

namespace tessu {
namespace {

// Collects what a function prints on a stream.
class MemoryStream {
 public:
  MemoryStream() : stream_(open_memstream(&data_, &size_)) {}
  // fclose comes first because the stream may still write to the buffer; the buffer itself is the
  // caller's to free.
  ~MemoryStream() {
    if (stream_) fclose(stream_);
    free(data_);
  }
  FILE *get() { return stream_; }
  std::string text() {
    // open_memstream brings data_ and size_ up to date only on a flush or close, so reading them
    // without this could give old values.
    fflush(stream_);
    return std::string(data_, size_);
  }

 private:
  // Both must stay declared above stream_: members are initialised in this order, and
  // open_memstream is given their addresses.
  char *data_ = nullptr;
  size_t size_ = 0;
  FILE *stream_;
};

std::string const licence_block = std::string("\n") + TESSU_LICENSE_LINE +
                                  "\nThis is free software: you are free to change and "
                                  "redistribute it.\nThere is NO WARRANTY, to the extent "
                                  "permitted by law.\n\n";

TEST(VersionEtcTest, WholeReport) {
  MemoryStream out;
  version_etc(out.get(), "tave", PACKAGE_NAME, Version, "Ann", "Bob", nullptr);
  EXPECT_EQ(out.text(), std::string("tave (Ovra tessu) ") + PACKAGE_VERSION + "\nCopyright (C) " +
                            std::to_string(TESSU_COPYRIGHT_YEAR) + " " + TESSU_COPYRIGHT_HOLDER +
                            licence_block + "Written by Ann and Bob.\n");

  MemoryStream bare;
  version_etc(bare.get(), nullptr, "pkg", "1.2", "Ann", nullptr);
  EXPECT_EQ(bare.text().substr(0, 8), "pkg 1.2\n");
}

TEST(VersionEtcTest, AuthorLines) {
  char const *const names[] = {"A1", "A2", "A3", "A4", "A5", "A6",
                               "A7", "A8", "A9", "A10", "A11", nullptr};
  // Entry n - 1 belongs to n names; the last two are equal because ten and eleven names both end
  // in "others".
  char const *const expected[] = {
      "Written by A1.\n",
      "Written by A1 and A2.\n",
      "Written by A1, A2, and A3.\n",
      "Written by A1, A2, A3,\nand A4.\n",
      "Written by A1, A2, A3,\nA4, and A5.\n",
      "Written by A1, A2, A3,\nA4, A5, and A6.\n",
      "Written by A1, A2, A3,\nA4, A5, A6, and A7.\n",
      "Written by A1, A2, A3,\nA4, A5, A6, A7,\nand A8.\n",
      "Written by A1, A2, A3,\nA4, A5, A6, A7,\nA8, and A9.\n",
      "Written by A1, A2, A3,\nA4, A5, A6, A7,\nA8, A9, and others.\n",
      "Written by A1, A2, A3,\nA4, A5, A6, A7,\nA8, A9, and others.\n",
  };
  // Cuts the report just after the licence block, leaving only the author text.
  auto author_part = [](std::string const &report) {
    return report.substr(report.find(licence_block) + licence_block.size());
  };
  for (size_t n = 1; n <= 11; ++n) {
    MemoryStream out;
    version_etc_arn(out.get(), "p", "pkg", "1", names, n);
    EXPECT_EQ(author_part(out.text()), expected[n - 1]) << n << " names";
  }
  MemoryStream all;
  version_etc_ar(all.get(), "p", "pkg", "1", names);  // eleven names, at most ten taken
  EXPECT_EQ(author_part(all.text()), expected[10]);
  MemoryStream va;
  version_etc(va.get(), "p", "pkg", "1", "A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8", "A9",
              "A10", "A11", nullptr);
  EXPECT_EQ(author_part(va.text()), expected[10]);
  MemoryStream three;
  char const *const few[] = {"A1", "A2", "A3", nullptr};
  version_etc_ar(three.get(), "p", "pkg", "1", few);
  EXPECT_EQ(author_part(three.text()), expected[2]);
}

TEST(VersionEtcDeathTest, NoAuthorsAborts) {
  // The list ends at once, so the count is 0. The empty pattern accepts whatever the child writes
  // to standard error.
  EXPECT_EXIT(version_etc(stdout, "p", "pkg", "1", nullptr), ::testing::KilledBySignal(SIGABRT),
              "");
}

TEST(VersionEtcDeathTest, UsageHintUsesTheInvokedName) {
  // The name is set in the child process, so it does not carry over to other tests. The explicit
  // exit gives the child the status being checked.
  EXPECT_EXIT(
      {
        set_program_name("/usr/bin/tavex");
        emit_try_help();
        exit(0);
      },
      ::testing::ExitedWithCode(0), "^Try '/usr/bin/tavex --help' for more information.\n$");
}

// Builds a locale into a temporary folder for LOCPATH; "" when localedef is unavailable.
std::string build_locale(char const *input, char const *name) {
  // Static, so both locales land in one folder that a single LOCPATH value can name.
  static std::string dir;
  if (dir.empty()) {
    // A writable array, because mkdtemp replaces the X characters in place.
    char templ[] = "/tmp/version_etc_test_XXXXXX";
    if (!mkdtemp(templ)) return "";
    dir = templ;
  }
  std::string const command = std::string("localedef -i ") + input + " -f UTF-8 " + dir + "/" +
                              name + " >/dev/null 2>&1";
  if (system(command.c_str()) != 0) return "";
  return dir;
}

std::string footer_in(char const *messages_locale, char const *program) {
  // Copied because a later setlocale call may overwrite the string it returned.
  char *saved = strdup(setlocale(LC_MESSAGES, nullptr));
  if (!setlocale(LC_MESSAGES, messages_locale)) {
    free(saved);
    // This marker matches no expected footer, so a missing locale fails the comparison.
    return "(locale unavailable)";
  }
  ::testing::internal::CaptureStdout();
  emit_ancillary_info(program);
  // Text still in the stdio buffer has to reach the redirected descriptor before the capture ends.
  fflush(stdout);
  std::string text = ::testing::internal::GetCapturedStdout();
  setlocale(LC_MESSAGES, saved);
  free(saved);
  return text;
}

TEST(VersionEtcTest, HelpFooter) {
  std::string const url = PACKAGE_URL;
  std::string const bugs = std::string("Report tave translation bugs to <") +
                           TESSU_TRANSLATION_URL + ">\n";
  std::string const english = "\nOvra tessu online help: <" + url + ">\n" +
                              "Full documentation at: <" + url + "tave>\n" +
                              "or available locally via: info '(tessu) tave invocation'\n";
  std::string const with_bugs = "\nOvra tessu online help: <" + url + ">\n" + bugs +
                                "Full documentation at: <" + url + "tave>\n" +
                                "or available locally via: info '(tessu) tave invocation'\n";
  EXPECT_EQ(footer_in("C", "tave"), with_bugs);
  EXPECT_EQ(footer_in("C.UTF-8", "tave"), with_bugs);
  EXPECT_NE(footer_in("C", "klipp").find("info '(tessu) purj invocation'\n"), std::string::npos);

  std::string const dir = build_locale("en_US", "en_US.UTF-8");
  // The German locale is tried only when the English one was built.
  bool const built = !dir.empty() && !build_locale("de_DE", "de_DE.UTF-8").empty();
  if (built) {
    // Set before footer_in calls setlocale, which looks in this folder for the locales.
    setenv("LOCPATH", dir.c_str(), 1);
    EXPECT_EQ(footer_in("en_US.UTF-8", "tave"), english);
    EXPECT_EQ(footer_in("de_DE.UTF-8", "tave"), with_bugs);
    unsetenv("LOCPATH");
  }
  // Removed before GTEST_SKIP, which returns from the test.
  if (!dir.empty()) std::filesystem::remove_all(dir);
  if (!built) GTEST_SKIP() << "localedef cannot build the English and German locales";
}

}  // namespace
}  // namespace tessu
