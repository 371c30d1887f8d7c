// Diagnostics: one line on standard error made of the program name, the message and the
// system's text for an error number, and the program-name record that prefixes it.
// Every fatal path of the library ends here with `exit_failure`.
#pragma once

#include <stdarg.h>

namespace tessu {

// Exit status of every fatal path of the library (allocation, output closing, number
// parsing). Starts at 1; a program that wants another status assigns it right at start-up.
extern int volatile exit_failure;

// The program name as invoked (after set_program_name's adjustment); null until it runs.
extern char const *program_name;

// When set, error and error_at_line call it instead of printing the program-name prefix.
extern void (*error_print_progname)();

// Number of diagnostics printed so far.
extern unsigned int error_message_count;

// When nonzero, error_at_line skips a message whose file name and line repeat the last one's.
extern int error_one_per_line;

// Flushes standard output (when descriptor 1 is open), then prints "PROGRAM: MESSAGE" and,
// when errnum is nonzero, ": " and the system's text for errnum. Exits with `status` when it
// is nonzero; returns otherwise.
void error(int status, int errnum, char const *format, ...)
    __attribute__((format(printf, 3, 4)));

// As error, with "PROGRAM:FILE:LINE: " (or "PROGRAM: " when file_name is null) in front of
// the message.
void error_at_line(int status, int errnum, char const *file_name, unsigned int line_number,
                   char const *format, ...) __attribute__((format(printf, 5, 6)));

// The common second half of both: message, error text, newline, flush, exit when status is
// nonzero. The caller has already printed the prefix.
void error_tail(int status, int errnum, char const *format, va_list args)
    __attribute__((format(printf, 3, 0)));

// Records argv[0] as the program name (dropping a "/.libs/" or "/.libs/lt-" build prefix) and
// mirrors it into the C library's invocation-name variables. A null argv0 prints a fixed
// message and aborts. Call once, first thing in main.
void set_program_name(char const *argv0);

}  // namespace tessu
