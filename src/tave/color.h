// Colouring of names from the TAVE_COLORS database, and the terminal signal handling that
// keeps the terminal's colour sane when the lister is stopped or interrupted mid-listing.
// Decisions are made once at start-up; afterwards only the writers below touch the state.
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
  C_CHR, C_MISSING, C_ORPHAN, C_EXEC, C_DOOR, C_SETUID, C_SETGID, C_STICKY,
  C_OTHER_WRITABLE, C_STICKY_OTHER_WRITABLE, C_CAP, C_MULTIHARDLINK, C_CLR_TO_EOL
};

extern bin_str color_indicator[];
extern bool color_symlink_as_referent;
extern bool check_symlink_color;
extern bool used_color;

// Reads TAVE_COLORS (or judges COLORTERM/TERM); may switch print_with_color off.
void parse_tave_color();

// True unless the slot's sequence is empty, "0" or "00".
bool is_colored(enum indicator_no type);

// The sequence for a file's name (or its link target), or null for no colour.
bin_str const *get_color_indicator(fileinfo const *f, bool symlink_target);

// Writes the sequence around a name; false when `ind` is null.
bool print_color_indicator(bin_str const *ind);

void put_indicator(bin_str const *ind);
void prep_non_filename_text();
void set_normal_color();
void restore_default_color();

// Acts on signals deferred by the handlers; cheap when none arrived.
void process_signals();
void signal_init();
void signal_restore();

// End of run: restores the default colour if any was written, flushes, puts the signal
// dispositions back and re-raises deferred stop and interrupt signals.
void finish_color_output();

}  // namespace tave
