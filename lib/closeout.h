// The at-exit check that everything written to standard output reached its destination:
// programs register close_stdout with atexit, and a lost write becomes a "write error"
// diagnostic and the exit status exit_failure.
#pragma once

#include <stdio.h>

namespace tessu {

// Closes `stream`. Returns 0, or EOF (-1) when output was lost: the error indicator was
// already set (then errno is 0 if the close itself succeeded), or fclose failed with output
// pending or with an error other than EBADF. A stream whose descriptor was already closed,
// with nothing pending, closes successfully.
int close_stream(FILE *stream);

// Closes standard output and standard error. A failure on standard output prints
// "write error" (after the name set below, when there is one) with the system's text and
// calls _exit(exit_failure); a failure on standard error calls _exit(exit_failure) silently.
void close_stdout();

// Name under which standard output is reported in the write-error message (default none).
void close_stdout_set_file_name(char const *file);

// When true, a close failure with errno EPIPE is not reported (default false).
void close_stdout_set_ignore_EPIPE(bool ignore);

}  // namespace tessu
