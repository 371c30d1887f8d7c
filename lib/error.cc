#include "lib/error.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace tessu {

int volatile exit_failure = 1;
char const *program_name = nullptr;
void (*error_print_progname)() = nullptr;
unsigned int error_message_count = 0;
int error_one_per_line = 0;

namespace {

// strerror_r comes in two shapes depending on the C library's feature macros.
[[maybe_unused]] char const *strerror_result(int rc, char const *buf) {
  return rc == 0 ? buf : nullptr;
}
[[maybe_unused]] char const *strerror_result(char const *text, char const *) { return text; }

void print_errno_message(int errnum) {
  char buf[1024];
  buf[0] = '\0';
  char const *text = strerror_result(strerror_r(errnum, buf, sizeof buf), buf);
  if (!text || !*text) text = "Unknown system error";
  fprintf(stderr, ": %s", text);
}

// Normal output written so far must precede the diagnostic; a closed descriptor 1 must not
// be touched.
void flush_stdout() {
  if (fcntl(STDOUT_FILENO, F_GETFL) >= 0) fflush(stdout);
}

void print_program_name(char const *separator) {
  if (error_print_progname) {
    error_print_progname();
    return;
  }
  char const *name = program_name;
#ifdef __GLIBC__
  if (!name) name = program_invocation_name;
#endif
  fprintf(stderr, "%s%s", name ? name : "", separator);
}

}  // namespace

void error_tail(int status, int errnum, char const *format, va_list args) {
  vfprintf(stderr, format, args);
  ++error_message_count;
  if (errnum) print_errno_message(errnum);
  putc('\n', stderr);
  fflush(stderr);
  if (status) exit(status);
}

void error(int status, int errnum, char const *format, ...) {
  flush_stdout();
  print_program_name(": ");
  va_list args;
  va_start(args, format);
  error_tail(status, errnum, format, args);
  va_end(args);
}

void error_at_line(int status, int errnum, char const *file_name, unsigned int line_number,
                   char const *format, ...) {
  if (error_one_per_line) {
    // The first message has no predecessor, so it prints even at line 0 without a file.
    static bool have_previous;
    static char const *old_file_name;
    static unsigned int old_line_number;
    if (have_previous && old_line_number == line_number &&
        (file_name == old_file_name ||
         (old_file_name && file_name && strcmp(old_file_name, file_name) == 0)))
      return;
    have_previous = true;
    old_file_name = file_name;
    old_line_number = line_number;
  }

  flush_stdout();
  print_program_name(":");
  if (file_name)
    fprintf(stderr, "%s:%u: ", file_name, line_number);
  else
    putc(' ', stderr);
  va_list args;
  va_start(args, format);
  error_tail(status, errnum, format, args);
  va_end(args);
}

void set_program_name(char const *argv0) {
  if (!argv0) {
    fputs("A NULL argv[0] was passed through an exec system call.\n", stderr);
    abort();
  }
  char const *slash = strrchr(argv0, '/');
  char const *base = slash ? slash + 1 : argv0;
  // Programs run from a libtool build folder carry a wrapper prefix that users never typed.
  if (base - argv0 >= 7 && strncmp(base - 7, "/.libs/", 7) == 0) {
    argv0 = base;
    if (strncmp(base, "lt-", 3) == 0) {
      argv0 = base + 3;
#ifdef __GLIBC__
      program_invocation_short_name = const_cast<char *>(argv0);
#endif
    }
  }
  program_name = argv0;
#ifdef __GLIBC__
  program_invocation_name = const_cast<char *>(argv0);
#endif
}

}  // namespace tessu
