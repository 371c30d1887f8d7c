// The texts every program shares: the --version report, the usage hint after a bad command
// line, the footer of --help and the fixed help fragments. Translatable texts go through the
// message catalogue; the release facts come from the build settings.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>

namespace tessu {

// The version text of this build.
extern char const Version[];

// Prints the version report on `stream`: "COMMAND (PACKAGE) VERSION" (or "PACKAGE VERSION"
// when command_name is null), the copyright line, the licence block and one "Written by"
// line for the n_authors names (ten or more: the first nine and "and others").
// Aborts when n_authors is 0.
void version_etc_arn(FILE *stream, char const *command_name, char const *package,
                     char const *version, char const *const *authors, size_t n_authors);
// As version_etc_arn with a null-terminated array (at most 10 names are taken).
void version_etc_ar(FILE *stream, char const *command_name, char const *package,
                    char const *version, char const *const *authors);
// As version_etc_arn with the names taken from `authors` up to a null pointer (at most 10).
void version_etc_va(FILE *stream, char const *command_name, char const *package,
                    char const *version, va_list authors);
// As version_etc_va; the author names follow `version` and end with a null pointer.
void version_etc(FILE *stream, char const *command_name, char const *package,
                 char const *version, /* char const *author, ..., nullptr */...)
    __attribute__((sentinel));

// Prints "Try 'PROGRAM --help' for more information." with program_name on standard error.
void emit_try_help();

// Prints the --help footer for `program` on standard output: online help, the translation
// bug line (unless the message locale is an English one), full documentation, info node.
void emit_ancillary_info(char const *program);

// The note that mandatory arguments of long options are mandatory for short ones too.
void emit_mandatory_arg_note();
// The paragraph on SIZE arguments and their units.
void emit_size_note();

// The --help and --version lines of every help text, untranslated; print them through _().
inline constexpr char const HELP_OPTION_DESCRIPTION[] =
    "      --help     display this help and exit\n";
inline constexpr char const VERSION_OPTION_DESCRIPTION[] =
    "      --version  output version information and exit\n";

}  // namespace tessu
