// Link-time wrapper that delivers a signal at a chosen moment: inside the first flush of
// standard output, which in an uninterrupted coloured listing is the one at the very end of
// the run. Linked only into tave_flush_signal.
//
// TAVE_SIGNAL_AT_FLUSH=N  raise signal N during the first fflush(stdout)
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

extern "C" {
int __real_fflush(FILE *stream);

int __wrap_fflush(FILE *stream) {
  static bool raised;
  char const *sig = getenv("TAVE_SIGNAL_AT_FLUSH");
  if (stream == stdout && sig && !raised) {
    raised = true;
    raise(atoi(sig));
  }
  return __real_fflush(stream);
}
}
