// Command-line options and environment variables of the lister: decode_switches fills the
// settings of settings.h once, at start-up. Bad option values end the process with the
// statuses the lister documents (2 for bad numbers and styles, 1 for bad words).
#pragma once

namespace tave {

// Fills the settings from argv and the environment; returns the index of the first operand.
// Does not return for --help, --version and fatal option errors.
int decode_switches(int argc, char **argv);

// Parses an output width (base 0, no suffixes) into line_length; false leaves it unchanged.
bool set_line_length(char const *spec);

// With status 0 prints the help text, else the "try" hint; exits with `status`.
[[noreturn]] void usage(int status);

}  // namespace tave
