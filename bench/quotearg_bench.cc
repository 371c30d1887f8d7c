// Cost of quoting one file name in the lister's usual styles, against the floor of a length
// scan and a copy. Run in C.UTF-8, where names take the multibyte path.
#include <locale.h>
#include <string.h>

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "lib/quotearg.h"

namespace {

// A directory's worth of names of the given kind.
std::vector<std::string> names(int kind) {
  std::vector<std::string> v;
  for (int k = 0; k < 1024; ++k) {
    std::string n = "file_" + std::to_string(k * 7919 % 100000);
    switch (kind) {
      case 0: n += ".txt"; break;                        // plain
      case 1: n = "My Document " + n + ".odt"; break;    // spaces
      case 2: n = "r\xc3\xa9sum\xc3\xa9_" + n; break;    // non-ASCII letters
      case 3: n += "\x01\ttail"; break;                  // control bytes
    }
    v.push_back(n);
  }
  return v;
}

char const *const kind_names[] = {"plain", "space", "utf8", "control"};

void BM_ScanAndCopy(benchmark::State &state) {
  auto const v = names(static_cast<int>(state.range(0)));
  char buf[8192];
  size_t k = 0;
  for (auto _ : state) {
    char const *name = v[k++ & 1023].c_str();
    size_t n = strlen(name);
    memcpy(buf, name, n + 1);
    benchmark::DoNotOptimize(buf);
    benchmark::ClobberMemory();
  }
  state.SetLabel(kind_names[state.range(0)]);
}

void BM_Quote(benchmark::State &state) {
  auto const style = static_cast<tessu::quoting_style>(state.range(1));
  tessu::quoting_options const o = tessu::quoting_options_from_style(style);
  auto const v = names(static_cast<int>(state.range(0)));
  char buf[8192];
  size_t k = 0;
  for (auto _ : state) {
    std::string const &name = v[k++ & 1023];
    benchmark::DoNotOptimize(tessu::quotearg_buffer(buf, sizeof buf, name.c_str(), SIZE_MAX, &o));
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::string(kind_names[state.range(0)]) + " " +
                 tessu::quoting_style_args[style]);
}

BENCHMARK(BM_ScanAndCopy)->DenseRange(0, 3);
BENCHMARK(BM_Quote)->ArgsProduct({{0, 1, 2, 3},
                                  {tessu::literal_quoting_style, tessu::shell_escape_quoting_style,
                                   tessu::escape_quoting_style, tessu::c_quoting_style,
                                   tessu::locale_quoting_style}});

}  // namespace

int main(int argc, char **argv) {
  setlocale(LC_ALL, "C.UTF-8");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
