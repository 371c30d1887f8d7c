// Colours of the lister: the indicator table and its TAVE_COLORS syntax, the decision whether
// colour stays on, the choice of a file's sequence, the writers of sequences, and the signal
// handling that keeps a terminal from being left coloured. Handlers only record a signal; the
// lister acts on it at safe points (process_signals) after restoring the default colour.
#pragma once

#include <stddef.h>

#include "src/tave/files.h"

namespace tave {

// A byte string with explicit length; a null `string` means the slot has no sequence.
struct bin_str {
  size_t len;
  char const *string;
};

enum indicator_no {
  C_LEFT, C_RIGHT, C_END, C_RESET, C_NORM, C_FILE, C_DIR, C_LINK, C_FIFO, C_SOCK, C_BLK,
  C_CHR, C_MISSING, C_ORPHAN, C_EXEC, C_DOOR, C_SETUID, C_SETGID, C_STICKY, C_OTHER_WRITABLE,
  C_STICKY_OTHER_WRITABLE, C_CAP, C_MULTIHARDLINK, C_CLR_TO_EOL
};

// The two-letter keys of the slots, in slot order, ending with a null entry.
extern char const *const indicator_name[];
extern bin_str color_indicator[];

// A suffix rule; the list is newest first, so a later rule for a suffix wins.
struct color_ext_type {
  bin_str ext;
  bin_str seq;
  color_ext_type *next;
};
extern color_ext_type *color_ext_list;

extern bool color_symlink_as_referent;  // "ln=target": links coloured as what they point to
extern bool check_symlink_color;        // link targets must be examined for colouring
extern bool used_color;                 // some sequence has been written

// Reads TAVE_COLORS, or without it decides from COLORTERM and TERM whether colour stays on.
// Bad input is reported (status 0) and switches colour off. REQUIRES: print_with_color.
void parse_tave_color();

// Decodes one value from *src into *dest, advancing both; *output_count gets the decoded
// length. Stops at ':', the end, or with equals_end at '='. Returns false on a bad escape.
bool get_funky_string(char **dest, char const **src, bool equals_end, size_t *output_count);

// True when TERM is set, non-empty and matches one of the built-in terminal patterns.
bool known_term_type();

// False when the slot is empty, "0" or "00".
bool is_colored(indicator_no type);

// The sequence for f's name (or, with symlink_target, for its link target), or null when the
// name is written without colour.
bin_str const *get_color_indicator(fileinfo const *f, bool symlink_target);

// Starts a file's colour: restores the default colour first when normal text has its own,
// then writes C_LEFT, `ind` and C_RIGHT. Returns false (writing nothing) for a null `ind`.
bool print_color_indicator(bin_str const *ind);

// Writes one sequence. The first call also installs the signal handlers when standard output
// is a terminal with a foreground process group, and ends any colour left on the terminal.
void put_indicator(bin_str const *ind);

void prep_non_filename_text();  // ends the current colour
void set_normal_color();        // starts C_NORM when colouring and it is set
void restore_default_color();   // C_LEFT then C_RIGHT

// Acts on signals the handlers deferred: stops or dies by them, the colour reset first.
// Cheap when nothing is pending; called between names and after each directory entry.
void process_signals();

// Install or remove the handlers of the signals that would leave the terminal coloured.
// Signals that were ignored at start-up stay ignored.
void signal_init();
void signal_restore();

// End of run: resets the terminal's colour, gives back the signals' default actions and
// re-raises what was deferred. No effect unless colour was written.
void finish_color_output();

}  // namespace tave
