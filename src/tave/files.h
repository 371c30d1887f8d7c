// The lister's file records and the one table that holds them, refilled for every directory;
// the pending-directory list; and the routines that fill and empty the table (gobble_file,
// print_dir, extract_dirs_from_files, clear_files) and report per-file failures.
// Failures never stop the run: they go through file_failure, which raises the exit status.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "src/tave/settings.h"

namespace tave {

enum filetype {
  unknown = 0,
  fifo = 1,
  chardev = 2,
  directory = 3,
  blockdev = 4,
  normal = 5,
  symbolic_link = 6,
  sock = 7,
  whiteout = 8,
  arg_directory = 9
};

// One letter per filetype, for the long format's first column.
extern char const filetype_letter[];

enum acl_type { ACL_T_NONE = 0, ACL_T_LSM_CONTEXT_ONLY = 1, ACL_T_YES = 2 };

// Shown when a security context cannot be obtained; shared, never freed.
extern char const UNKNOWN_SECURITY_CONTEXT[];

struct fileinfo {
  char *name;           // as given or as read, without the directory prefix
  char *linkname;       // symbolic-link content when it was read, else null
  char *absolute_name;  // canonical name for hyperlinks, else null
  struct stat stat;     // valid only when stat_ok; zero otherwise
  enum filetype filetype;
  mode_t linkmode;      // mode of a reachable link target, else 0
  char *scontext;       // security context, UNKNOWN_SECURITY_CONTEXT, or null
  bool stat_ok;
  bool linkok;
  enum acl_type acl_type;
  bool has_capability;
  int quoted;           // -1 not examined, 0 needs no quoting, 1 needs quoting
};

inline bool is_directory(fileinfo const *f) {
  return f->filetype == directory || f->filetype == arg_directory;
}

// A directory still to be listed; a null `name` marks the end of a recursive listing.
struct pending {
  char *name;
  char *realname;
  bool command_line_arg;
  pending *next;
};

// The file table, in reading order, and its output order (sorted_file[0 .. cwd_n_used)).
extern fileinfo *cwd_file;
extern size_t cwd_n_alloc;
extern size_t cwd_n_used;
extern fileinfo **sorted_file;
extern size_t sorted_file_alloc;
extern bool cwd_some_quoted;
extern bool any_has_acl;

// Widest text of each long-format column over the current table.
extern int inode_number_width;
extern int block_size_width;
extern int nlink_width;
extern int scontext_width;
extern int owner_width;
extern int group_width;
extern int author_width;
extern int major_device_number_width;
extern int minor_device_number_width;
extern int file_size_width;

// Run-wide state of the listing.
extern int exit_status;
extern pending *pending_dirs;
extern bool print_dir_name;

// Raises the exit status: to TAVE_FAILURE when serious, else to TAVE_MINOR_PROBLEM if still 0.
void set_exit_status(bool serious);

// Pushes a pending directory with private copies of the texts (null stays null).
void queue_directory(char const *name, char const *realname, bool command_line_arg);
void free_pending_ent(pending *p);

// Loop detection under -R; active exactly when this returns true.
bool loop_detection_active();
// True when (dev, ino) is already being listed; otherwise records it and returns false.
bool visit_dir(dev_t dev, ino_t ino);
void dev_ino_push(dev_t dev, ino_t ino);

// Appends a record for `name` (read from `dirname`, "" for operands) and returns its
// allocated size in 512-byte blocks, 0 when it was not examined or could not be.
uintmax_t gobble_file(char const *name, enum filetype type, bool command_line_arg,
                      char const *dirname);

// Lists one directory: header, entries, "total" line, and under -R queues its subdirectories.
void print_dir(char const *name, char const *realname, bool command_line_arg);

// Queues the table's directories (after a marker when dirname is given and loops are
// watched) and drops the command-line ones from the table.
void extract_dirs_from_files(char const *dirname, bool command_line_arg);

// Fixes which files gobble_file examines and asks for attributes, from the final settings.
// REQUIRES: the settings, colours included, are complete; called before any gobble_file.
void decide_file_queries();

// Creates the table with room for `n` records; fatal when memory runs out.
void init_file_table(size_t n);
void clear_files();
// Releases the record's texts other than its name, which the table keeps until clear_files.
void free_ent(fileinfo *f);

// Reports `message` (one %s, the file quoted) with the current errno and raises the status.
void file_failure(bool serious, char const *message, char const *file);

bool patterns_match(ignore_pattern const *patterns, char const *name);
bool file_ignored(char const *name);

}  // namespace tave
