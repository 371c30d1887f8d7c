// The lister's entry: start-up, derived settings, operands, and the pending-directory loop
// with its loop detection for recursive listings.
#include <errno.h>
#include <locale.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "lib/closeout.h"
#include "lib/error.h"
#include "lib/filename.h"
#include "lib/gettext.h"
#include "lib/hash.h"
#include "lib/obstack.h"
#include "lib/time_rz.h"
#include "lib/xalloc.h"
#include "src/tave/color.h"
#include "src/tave/files.h"
#include "src/tave/layout.h"
#include "src/tave/names.h"
#include "src/tave/offmark.h"
#include "src/tave/options.h"
#include "src/tave/settings.h"
#include "src/tave/sort.h"

namespace tave {

// Stays 0 until set_exit_status records a problem; run returns it as the process status.
int exit_status;
// Head of a stack linked through next. The list owns its entries, and free_pending_ent releases
// them.
pending *pending_dirs;
bool print_dir_name = true;

namespace {

// Identity of a directory in the loop set; fixed-width so that 32-bit builds compare the
// whole numbers.
struct dev_ino {
  uint64_t st_ino;
  uint64_t st_dev;
};

// Null unless the listing is recursive; a non-null table is itself the sign that loop detection is
// on.
tessu::Hash_table *active_dir_set;
// Stack of the directories now being descended into, as raw dev_ino records laid end to end.
tessu::obstack *dev_ino_obstack;

// Hashing the inode alone agrees with dev_ino_compare: equal entries have equal inodes, while
// equal inodes on two devices merely share a bucket.
size_t dev_ino_hash(void const *x, size_t table_size) {
  return static_cast<dev_ino const *>(x)->st_ino % table_size;
}

bool dev_ino_compare(void const *x, void const *y) {
  auto a = static_cast<dev_ino const *>(x);
  auto b = static_cast<dev_ino const *>(y);
  return a->st_ino == b->st_ino && a->st_dev == b->st_dev;
}

void dev_ino_free(void *x) { free(x); }

// Takes the last record off the stack. The stack must not be empty, since the address is computed
// back from its end. memcpy avoids relying on the alignment of the bytes.
dev_ino dev_ino_pop() {
  void *top = static_cast<char *>(dev_ino_obstack->base()) + dev_ino_obstack->object_size() -
              sizeof(dev_ino);
  dev_ino di;
  memcpy(&di, top, sizeof di);
  dev_ino_obstack->shrink(sizeof di);
  return di;
}

}  // namespace

// The status never gets milder: a serious problem overwrites whatever is there, while a minor one
// is stored only over 0 and so cannot hide an earlier failure.
void set_exit_status(bool serious) {
  if (serious)
    exit_status = TAVE_FAILURE;
  else if (exit_status == 0)
    exit_status = TAVE_MINOR_PROBLEM;
}

// Pushes at the head, so the entry queued last is listed first. The strings are copied and the
// caller keeps its own. A null name makes the marker that list_pending_dirs looks for.
void queue_directory(char const *name, char const *realname, bool command_line_arg) {
  auto *p = static_cast<pending *>(tessu::xmalloc(sizeof(pending)));
  p->realname = realname ? tessu::xstrdup(realname) : nullptr;
  p->name = name ? tessu::xstrdup(name) : nullptr;
  p->command_line_arg = command_line_arg;
  p->next = pending_dirs;
  pending_dirs = p;
}

void free_pending_ent(pending *p) {
  free(p->name);
  free(p->realname);
  free(p);
}

bool loop_detection_active() { return active_dir_set != nullptr; }

// Returns true when the directory is already in the set, which means a loop. hash_insert gives
// back the stored entry: ent itself when it is new, an equal older one otherwise, or null when
// memory runs out. The table owns a new entry; a duplicate is freed here. Needs the set that
// derive_settings creates for recursive listings.
bool visit_dir(dev_t dev, ino_t ino) {
  auto *ent = static_cast<dev_ino *>(tessu::xmalloc(sizeof(dev_ino)));
  ent->st_ino = ino;
  ent->st_dev = dev;
  void *found = tessu::hash_insert(active_dir_set, ent);
  if (!found) tessu::xalloc_die();
  bool found_match = found != ent;
  if (found_match) free(ent);
  return found_match;
}

void dev_ino_push(dev_t dev, ino_t ino) {
  dev_ino di{static_cast<uint64_t>(ino), static_cast<uint64_t>(dev)};
  dev_ino_obstack->grow(&di, sizeof di);
}

namespace {

void derive_settings() {
  if (print_with_color) parse_tave_color();
  // The flag is read again after parse_tave_color, so a change made there takes effect.
  if (print_with_color)
    check_symlink_color = is_colored(C_ORPHAN) ||
                          (is_colored(C_EXEC) && color_symlink_as_referent) ||
                          (is_colored(C_MISSING) && format == long_format);
  // Without an explicit choice, a link to a directory named as an operand is followed in a plain
  // listing, but in long format the link itself is shown.
  if (dereference == DEREF_UNDEFINED)
    dereference = (immediate_dirs || indicator_style == classify || format == long_format)
                      ? DEREF_NEVER
                      : DEREF_COMMAND_LINE_SYMLINK_TO_DIR;
  if (recursive) {
    active_dir_set =
        tessu::hash_initialize(30, nullptr, dev_ino_hash, dev_ino_compare, dev_ino_free);
    if (!active_dir_set) tessu::xalloc_die();
    dev_ino_obstack = new tessu::obstack;
  }
  localtz = tessu::tzalloc(getenv("TZ"));
  format_needs_stat = sort_type == sort_time || sort_type == sort_size ||
                      format == long_format || print_scontext || print_block_size;
  // Set only when no full status is needed, so the two flags are never both true.
  format_needs_type = !format_needs_stat && (recursive || print_with_color ||
                                             indicator_style != none || directories_first);
  if (offmark) offmark_init();
  if (print_hyperlink) {
    file_escape_init();
    hostname = tessu::xgethostname();
    if (!hostname) hostname = tessu::xstrdup("");
  }
  decide_file_queries();
  init_file_table(100);
  clear_files();
}

void list_operands(int n_files, char **files) {
  if (n_files <= 0) {
    if (immediate_dirs)
      gobble_file(".", directory, true, "");
    else
      queue_directory(".", nullptr, true);
  } else {
    for (int i = 0; i < n_files; i++) gobble_file(files[i], unknown, true, "");
  }
  // Operands that left no record in the table skip both steps; directories are taken out only when
  // their contents are to be listed.
  if (cwd_n_used) {
    sort_files();
    if (!immediate_dirs) extract_dirs_from_files(nullptr, true);
  }
}

void list_pending_dirs() {
  while (pending_dirs) {
    pending *thispend = pending_dirs;
    // Unlinked before print_dir runs, so directories queued meanwhile land on top and are listed
    // before the older entries, which makes the walk depth-first.
    pending_dirs = pending_dirs->next;
    if (active_dir_set && thispend->name == nullptr) {
      // The marker queued before a directory's subdirectories: that whole subtree is done.
      dev_ino di = dev_ino_pop();
      // di is only a local key; hash_delete hands back the allocated entry that visit_dir
      // inserted, and that one is freed.
      void *found = tessu::hash_delete(active_dir_set, &di);
      dev_ino_free(found);
      free_pending_ent(thispend);
      continue;
    }
    print_dir(thispend->name, thispend->realname, thispend->command_line_arg);
    free_pending_ent(thispend);
    // A header suppressed by run is suppressed for the first directory only; subdirectories found
    // later get theirs.
    print_dir_name = true;
  }
}

}  // namespace

int run(int argc, char **argv) {
  tessu::set_program_name(argv[0]);
  setlocale(LC_ALL, "");
  bindtextdomain(PACKAGE, LOCALEDIR);
  textdomain(PACKAGE);
  tessu::exit_failure = TAVE_FAILURE;
  atexit(tessu::close_stdout);

  // Listings are written in large blocks; a per-line flush would dominate big directories.
  static char stdout_buffer[1 << 16];
  // The buffer is static because stdout still uses it when close_stdout runs at exit, after run
  // has returned.
  setvbuf(stdout, stdout_buffer, _IOFBF, sizeof stdout_buffer);

  exit_status = 0;
  print_dir_name = true;
  pending_dirs = nullptr;

  int i = decode_switches(argc, argv);
  derive_settings();

  // decode_switches gives the index of the first operand: argc 4 and index 2 leave two operands.
  int n_files = argc - i;
  list_operands(n_files, argv + i);

  if (cwd_n_used) {
    print_current_files();
    if (pending_dirs) offmark_putchar('\n');
  } else if (n_files <= 1 && pending_dirs && !pending_dirs->next) {
    // A lone directory needs no header. With two operands of which one could not be listed,
    // n_files is 2 and the header stays, to tell which one is shown.
    print_dir_name = false;
  }

  list_pending_dirs();

  if (print_with_color && used_color) finish_color_output();
  if (offmark) print_offmark_trailer();
  if (active_dir_set) {
    tessu::hash_free(active_dir_set);
    delete dev_ino_obstack;
  }
  return exit_status;
}

}  // namespace tave

int main(int argc, char **argv) { return tave::run(argc, argv); }
