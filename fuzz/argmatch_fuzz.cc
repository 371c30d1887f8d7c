// Word matching against a vocabulary made from the input, or against the quoting styles' own
// word table, and the report of a failed match.
//
// Input layout: a mode byte (bit 0: no value list; bit 1: the quoting-style table), then
// newline-separated lines: the argument first, then one entry per line whose first byte is its
// value (taken modulo 4, so synonyms are common) and whose rest is the word.
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "lib/argmatch.h"
#include "lib/quotearg.h"

using namespace tessu;

namespace {

// What the matcher must answer: the first exact match, else the first abbreviation match
// when every abbreviation match has its value, else -2; -1 without any match.
std::ptrdiff_t expected_match(std::string const &arg, std::vector<std::string> const &words,
                              int const *vals) {
  std::ptrdiff_t first = -1;
  bool ambiguous = false;
  for (size_t k = 0; k < words.size(); k++)
    if (words[k] == arg) return static_cast<std::ptrdiff_t>(k);
  for (size_t k = 0; k < words.size(); k++) {
    if (words[k].compare(0, arg.size(), arg) != 0) continue;
    if (first < 0)
      first = static_cast<std::ptrdiff_t>(k);
    else if (!vals || vals[k] != vals[first])
      ambiguous = true;
  }
  return ambiguous ? -2 : first;
}

int exit_calls = 0;
void count_exit() { ++exit_calls; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  setlocale(LC_ALL, "C");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size) {
  fuzz::Input in(data, size);
  uint8_t const mode = in.byte();
  bool const with_values = !(mode & 1);
  bool const style_table = mode & 2;
  std::string const arg = in.until('\n').c_str();

  std::vector<std::string> words;
  std::vector<int> vals;
  if (style_table) {
    for (size_t k = 0; quoting_style_args[k]; k++) {
      words.push_back(quoting_style_args[k]);
      vals.push_back(quoting_style_vals[k]);
    }
  } else {
    while (in.left() && words.size() < 16) {
      std::string line = in.until('\n');
      int const value = line.empty() ? 0 : static_cast<uint8_t>(line[0]) % 4;
      words.push_back(line.empty() ? std::string() : std::string(line.c_str() + 1));
      vals.push_back(value);
    }
  }
  std::vector<char const *> list;
  for (auto const &w : words) list.push_back(w.c_str());
  list.push_back(nullptr);
  int const *vallist = with_values ? vals.data() : nullptr;
  std::string const ctx = "arg " + fuzz::show(arg) + " entries " + std::to_string(words.size()) +
                          (with_values ? "" : " without values");

  std::ptrdiff_t const got = argmatch(arg.c_str(), list.data(), vallist, sizeof(int));
  std::ptrdiff_t const want = expected_match(arg, words, vallist);
  FUZZ_CHECK(got == want, ctx + " gives " + std::to_string(got) + ", expected " +
                              std::to_string(want));

  if (with_values && !words.empty()) {
    // The first word of a value stands for it; a value no word has finds nothing.
    for (size_t k = 0; k < words.size(); k++) {
      char const *w = argmatch_to_argument(&vals[k], list.data(), vals.data(), sizeof(int));
      size_t first = 0;
      while (vals[first] != vals[k]) ++first;
      FUZZ_CHECK(w == list[first], ctx);
    }
    int const absent = 99;
    FUZZ_CHECK(!argmatch_to_argument(&absent, list.data(), vals.data(), sizeof(int)), ctx);
  }

  // The reporting matcher: the same answer, and on failure the diagnostic, the list of valid
  // words grouped by adjacent synonyms, and one call of the exit routine.
  std::string expected_report;
  if (got < 0) {
    std::string const what = got == -1 ? "invalid argument " : "ambiguous argument ";
    expected_report = what + quotearg_n_style(0, locale_quoting_style, arg.c_str()) + " for " +
                      quote_n(1, "--fuzz") + "\n";
    std::string valid = "Valid arguments are:";
    size_t group = 0;
    for (size_t k = 0; k < words.size(); k++) {
      if (k == 0 || !vallist || vals[k] != vals[group]) {
        valid += "\n  - ";
        group = k;
      } else {
        valid += ", ";
      }
      valid += quote(list[k]);
    }
    expected_report += valid + "\n";
  }
  char *report = nullptr;
  size_t report_size = 0;
  FILE *const saved = stderr;
  FILE *capture = open_memstream(&report, &report_size);
  if (!capture) return 0;
  stderr = capture;
  exit_calls = 0;
  std::ptrdiff_t const x =
      xargmatch_internal("--fuzz", arg.c_str(), list.data(), vallist, sizeof(int), count_exit);
  stderr = saved;
  fclose(capture);
  std::string const text(report, report_size);
  free(report);
  FUZZ_CHECK(x == (got < 0 ? -1 : got), ctx);
  FUZZ_CHECK(exit_calls == (got < 0 ? 1 : 0), ctx);
  if (got >= 0) {
    FUZZ_CHECK(text.empty(), ctx + " printed " + fuzz::show(text));
  } else {
    // The diagnostic line starts with the program's name, which is not ours to fix.
    size_t const at = text.find(expected_report);
    FUZZ_CHECK(at != std::string::npos && at + expected_report.size() == text.size(),
               ctx + " printed " + fuzz::show(text) + ", expected it to end in " +
                   fuzz::show(expected_report));
  }
  return 0;
}
