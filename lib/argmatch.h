// Matching an option's word against a fixed vocabulary: exact words, unambiguous
// abbreviations and synonyms (words with the same value), and the report of a failed match
// with the list of valid words grouped by value.
//
// A vocabulary is a null-terminated list of words and, optionally, a parallel packed array of
// values of `valsize` bytes each; two words are synonyms when their values are byte-equal.
#pragma once

#include <cstddef>

namespace tessu {

// Index of the exact match, or of the first abbreviation match when all abbreviation matches
// share one value; -1 when nothing matches, -2 when the abbreviation is ambiguous.
// vallist may be null (then no two words are synonyms).
std::ptrdiff_t argmatch(char const *arg, char const *const *arglist, void const *vallist,
                        std::size_t valsize);

// Prints "invalid argument 'ARG' for 'CONTEXT'" (problem -1) or the "ambiguous" form (-2)
// through error() with status 0.
void argmatch_invalid(char const *context, char const *value, std::ptrdiff_t problem);

// Prints "Valid arguments are:" and one line per group of adjacent synonyms to stderr.
void argmatch_valid(char const *const *arglist, void const *vallist, std::size_t valsize);

using argmatch_exit_fn = void (*)();

// Called by the exiting matchers after a failed match. Initially prints the "Try '... --help'"
// hint and exits with status 1; a program may point it at its own routine.
extern argmatch_exit_fn argmatch_die;

// argmatch; on failure reports it (argmatch_invalid, argmatch_valid) and calls exit_fn.
// Returns the index, or -1 should exit_fn return.
std::ptrdiff_t xargmatch_internal(char const *context, char const *arg,
                                  char const *const *arglist, void const *vallist,
                                  std::size_t valsize, argmatch_exit_fn exit_fn);

// The value of ARG in the parallel `vals` array; exits through argmatch_die on failure.
template <typename T, std::size_t N>
T const &xargmatch(char const *context, char const *arg, char const *const *arglist,
                   T const (&vals)[N]) {
  std::ptrdiff_t i = xargmatch_internal(context, arg, arglist, vals, sizeof vals[0],
                                        argmatch_die);
  return vals[i < 0 ? 0 : i];
}

// The first word whose value equals *value byte for byte, or null.
char const *argmatch_to_argument(void const *value, char const *const *arglist,
                                 void const *vallist, std::size_t valsize);

}  // namespace tessu
