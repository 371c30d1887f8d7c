// Word matching for word-valued options and its fixed report of a failed match.
#include "lib/argmatch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib/error.h"
#include "lib/gettext.h"
#include "lib/quotearg.h"
#include "lib/version_etc.h"

namespace tessu {
namespace {

// Steps through the values in units of valsize bytes because their type is erased here; i must not
// be negative and vallist must not be null.
void const *value_at(void const *vallist, std::size_t valsize, std::ptrdiff_t i) {
  return static_cast<char const *>(vallist) + valsize * static_cast<std::size_t>(i);
}

bool same_value(void const *vallist, std::size_t valsize, std::ptrdiff_t i, std::ptrdiff_t j) {
  return std::memcmp(value_at(vallist, valsize, i), value_at(vallist, valsize, j), valsize) == 0;
}

// What a program's usage(1) does: the "try" hint and status 1.
void die_with_usage_hint() {
  emit_try_help();
  std::exit(EXIT_FAILURE);
}

}  // namespace

// xargmatch reads this pointer at each call, so a new routine takes effect from the next failed
// match.
argmatch_exit_fn argmatch_die = die_with_usage_hint;

std::ptrdiff_t argmatch(char const *arg, char const *const *arglist, void const *vallist,
                        std::size_t valsize) {
  std::size_t arglen = std::strlen(arg);
  std::ptrdiff_t matchind = -1;
  bool ambiguous = false;

  for (std::ptrdiff_t i = 0; arglist[i]; i++) {
    // Compares only the length of arg, so an empty arg is a prefix of every word.
    if (std::strncmp(arglist[i], arg, arglen) != 0) continue;
    if (std::strlen(arglist[i]) == arglen) return i;  // an exact match wins outright
    // Only the first abbreviation match is kept, and later ones are compared with it. The scan
    // goes on even once ambiguous, since an exact match further down still wins.
    if (matchind == -1)
      matchind = i;
    else if (vallist == nullptr || !same_value(vallist, valsize, matchind, i))
      ambiguous = true;  // abbreviates words of different values
  }
  return ambiguous ? -2 : matchind;
}

void argmatch_invalid(char const *context, char const *value, std::ptrdiff_t problem) {
  // Any problem other than -1 gets the ambiguous wording.
  char const *format = problem == -1 ? _("invalid argument %s for %s")
                                     : _("ambiguous argument %s for %s");
  // The two quoted strings are alive in the same call, so each needs its own slot, 0 and 1.
  error(0, 0, format, quotearg_n_style(0, locale_quoting_style, value), quote_n(1, context));
}

// Only neighbours are grouped: values 1, 1, 2, 1 print three lines, the last word apart from its
// synonyms.
void argmatch_valid(char const *const *arglist, void const *vallist, std::size_t valsize) {
  std::ptrdiff_t last_val = 0;
  std::fputs(_("Valid arguments are:"), stderr);
  for (std::ptrdiff_t i = 0; arglist[i]; i++) {
    // Adjacent synonyms share one line.
    if (i == 0 || vallist == nullptr || !same_value(vallist, valsize, last_val, i)) {
      // The newline comes before the word, which leaves the line open for synonyms; the final putc
      // ends the last one.
      std::fprintf(stderr, "\n  - %s", quote(arglist[i]));
      last_val = i;
    } else {
      std::fprintf(stderr, ", %s", quote(arglist[i]));
    }
  }
  std::putc('\n', stderr);
}

std::ptrdiff_t xargmatch_internal(char const *context, char const *arg,
                                  char const *const *arglist, void const *vallist,
                                  std::size_t valsize, argmatch_exit_fn exit_fn) {
  std::ptrdiff_t res = argmatch(arg, arglist, vallist, valsize);
  if (res >= 0) return res;
  argmatch_invalid(context, arg, res);
  argmatch_valid(arglist, vallist, valsize);
  // May return if the caller passed such a function, hence the -1 below.
  exit_fn();
  return -1;
}

// Unlike argmatch, this needs a non-null vallist, and value must point to at least valsize
// readable bytes.
char const *argmatch_to_argument(void const *value, char const *const *arglist,
                                 void const *vallist, std::size_t valsize) {
  for (std::ptrdiff_t i = 0; arglist[i]; i++)
    if (std::memcmp(value, value_at(vallist, valsize, i), valsize) == 0) return arglist[i];
  return nullptr;
}

}  // namespace tessu
