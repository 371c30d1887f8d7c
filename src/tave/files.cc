// The file table: examining files, reading directories, queueing subdirectories.
#include "src/tave/files.h"

#include <dirent.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <errno.h>
#include <fnmatch.h>
#include <stdlib.h>
#include <string.h>

#include "lib/canonicalize.h"
#include "lib/error.h"
#include "lib/filename.h"
#include "lib/gettext.h"
#include "lib/human.h"
#include "lib/mbswidth.h"
#include "lib/obstack.h"
#include "lib/quotearg.h"
#include "lib/xalloc.h"
#include "src/tave/color.h"
#include "src/tave/file_attrs.h"
#include "src/tave/layout.h"
#include "src/tave/long_format.h"
#include "src/tave/names.h"
#include "src/tave/offmark.h"
#include "src/tave/parallel.h"
#include "src/tave/sort.h"

namespace tave {

char const filetype_letter[] = "?pcdb-lswd";
char const UNKNOWN_SECURITY_CONTEXT[] = "?";

fileinfo *cwd_file;
size_t cwd_n_alloc;
size_t cwd_n_used;
fileinfo **sorted_file;
size_t sorted_file_alloc;
bool cwd_some_quoted;
bool any_has_acl;

int inode_number_width;
int block_size_width;
int nlink_width;
int scontext_width;
int owner_width;
int group_width;
int author_width;
int major_device_number_width;
int minor_device_number_width;
int file_size_width;

void file_failure(bool serious, char const *message, char const *file) {
  tessu::error(0, errno, message,
               tessu::quotearg_style(tessu::shell_escape_always_quoting_style, file));
  set_exit_status(serious);
}

// The records' names live in one stack that the table empties as a whole: a name costs no
// allocation call of its own, and names lie packed in reading order (200,000 names: about a
// tenth less user time than one allocation per name). Benchmark before changing this.
static tessu::obstack *table_names;
static void *table_names_start;

// Whether some record of the table owns a text besides its name; when none does, emptying
// the table need not visit its records.
static bool table_owns_texts;

static char *copy_name(char const *name) {
  return static_cast<char *>(table_names->copy(name, strlen(name) + 1));
}

void init_file_table(size_t n) {
  cwd_n_alloc = n;
  cwd_file = static_cast<fileinfo *>(tessu::xnmalloc(cwd_n_alloc, sizeof *cwd_file));
  cwd_n_used = 0;
  table_names = new tessu::obstack;
  table_names_start = table_names->finish();
}

void free_ent(fileinfo *f) {
  free(f->linkname);
  free(f->absolute_name);
  if (f->scontext != UNKNOWN_SECURITY_CONTEXT && f->scontext != nullptr)
    free_security_context(f->scontext);
  f->linkname = nullptr;
  f->absolute_name = nullptr;
  f->scontext = nullptr;
}

void clear_files() {
  if (table_owns_texts)
    for (size_t i = 0; i < cwd_n_used; i++) free_ent(sorted_file[i]);
  table_owns_texts = false;
  if (table_names) table_names->free(table_names_start);
  cwd_n_used = 0;
  cwd_some_quoted = false;
  any_has_acl = false;
  inode_number_width = 0;
  block_size_width = 0;
  nlink_width = 0;
  scontext_width = 0;
  owner_width = 0;
  group_width = 0;
  author_width = 0;
  major_device_number_width = 0;
  minor_device_number_width = 0;
  file_size_width = 0;
}

bool patterns_match(ignore_pattern const *p, char const *name) {
  for (; p; p = p->next)
    if (fnmatch(p->pattern, name, FNM_PERIOD) == 0) return true;
  return false;
}

bool file_ignored(char const *name) {
  return ((ignore_mode != IGNORE_MINIMAL && name[0] == '.' &&
           (ignore_mode == IGNORE_DEFAULT || name[1 + (name[1] == '.')] == '\0')) ||
          (ignore_mode == IGNORE_DEFAULT && patterns_match(hide_patterns, name)) ||
          patterns_match(ignore_patterns, name));
}

static int decimal_digits(uintmax_t v) {
  int n = 1;
  while (v >= 10) {
    v /= 10;
    n++;
  }
  return n;
}

// The width of one column's text for n. Neighbouring files often share a size or block
// count, so each column keeps its last answer.
struct human_width_cache {
  bool valid;
  uintmax_t n;
  int width;
};

static int human_width(human_width_cache &cache, uintmax_t n, int opts, uintmax_t from,
                       uintmax_t to) {
  if (cache.valid && cache.n == n) return cache.width;
  char buf[tessu::LONGEST_HUMAN_READABLE + 1];
  cache = {true, n, text_width(tessu::human_readable(n, buf, opts, from, to))};
  return cache.width;
}

static human_width_cache block_width_cache;
static human_width_cache size_width_cache;

// The parts of the status-query rule that depend on the settings only, decided once.
static struct {
  bool always;                // every file is examined
  bool directory;             // directories, for the colours of their permission bits
  bool link_or_unknown;       // links and entries of unknown kind
  bool unknown;               // entries of unknown kind
  bool normal;                // regular files, for classify or their colours
  bool capability;            // regular files are asked for capabilities
  bool security;              // every examined file is asked for its context and access list
} query_rules;

void decide_file_queries() {
  query_rules.always = print_hyperlink || format_needs_stat || print_inode;
  query_rules.directory = print_with_color && (is_colored(C_OTHER_WRITABLE) ||
                                               is_colored(C_STICKY) ||
                                               is_colored(C_STICKY_OTHER_WRITABLE));
  query_rules.link_or_unknown =
      format_needs_type &&
      (dereference == DEREF_ALWAYS || color_symlink_as_referent || check_symlink_color);
  query_rules.unknown = format_needs_type;
  query_rules.normal =
      format_needs_type &&
      (indicator_style == classify ||
       (print_with_color && (is_colored(C_EXEC) || is_colored(C_SETUID) ||
                             is_colored(C_SETGID) || is_colored(C_CAP))));
  query_rules.capability = print_with_color && is_colored(C_CAP);
  query_rules.security = format == long_format || print_scontext;
}

// Whether some directory entry may need a status query at all.
static bool entries_may_need_status() {
  return query_rules.always || query_rules.directory || query_rules.link_or_unknown ||
         query_rules.unknown || query_rules.normal;
}

// Whether the output needs more about this file than its name and reported kind.
static bool needs_status_query(enum filetype type, bool command_line_arg) {
  if (command_line_arg || query_rules.always) return true;
  switch (type) {
    case directory: return query_rules.directory;
    case symbolic_link: return query_rules.link_or_unknown;
    case unknown: return query_rules.unknown;
    case normal: return query_rules.normal;
    default: return false;
  }
}

static fileinfo *new_record(char const *name, enum filetype type) {
  if (cwd_n_used == cwd_n_alloc) {
    cwd_file =
        static_cast<fileinfo *>(tessu::xnrealloc(cwd_file, cwd_n_alloc, 2 * sizeof *cwd_file));
    cwd_n_alloc *= 2;
  }
  fileinfo *f = &cwd_file[cwd_n_used];
  memset(f, 0, sizeof *f);
  f->filetype = type;
  f->quoted = -1;
  if (!cwd_some_quoted && align_variable_outer_quotes) {
    f->quoted = needs_quoting(name);
    if (f->quoted) cwd_some_quoted = true;
  }
  return f;
}

static int query_status(char const *full_name, bool command_line_arg, struct stat *st,
                        bool *followed) {
  *followed = true;
  switch (dereference) {
    case DEREF_ALWAYS:
      return stat(full_name, st);
    case DEREF_COMMAND_LINE_ARGUMENTS:
    case DEREF_COMMAND_LINE_SYMLINK_TO_DIR:
      if (command_line_arg) {
        int err = stat(full_name, st);
        if (dereference == DEREF_COMMAND_LINE_ARGUMENTS) return err;
        if (err < 0 ? errno == ENOENT : !S_ISDIR(st->st_mode)) break;
        return err;
      }
      break;
    default:
      break;
  }
  *followed = false;
  return lstat(full_name, st);
}

// The descriptor of the directory whose entries are being examined, or -1.
static int reading_dir_fd = -1;

// Entries of the directory being read are examined relative to its descriptor; no entry is
// ever a command-line argument, so only -L follows their links.
static int query_entry_status(file_ref &file, struct stat *st, bool *followed) {
  *followed = dereference == DEREF_ALWAYS;
  return fstatat(file.dirfd(), file.at_name(), st, *followed ? 0 : AT_SYMLINK_NOFOLLOW);
}

// Whether a file with this status gets its attribute names listed.
static bool wants_capability_query(enum filetype type, struct stat const &st) {
  return query_rules.capability && (type == normal || S_ISREG(st.st_mode));
}

// What the queries of a directory entry answered ahead of the entry's turn.
struct entry_probe {
  bool status_made;  // the status query was made: status_errno and st hold its answer
  int status_errno;
  struct stat st;
  attr_listing listing;
};

static void read_security_attributes(fileinfo *f, file_ref &file, bool followed,
                                     attr_list const &attrs) {
  int err = 0;
  bool have_scontext = false;
  bool have_acl = false;
  char *con = nullptr;
  if (getfilecon_cache(file, &f->stat, followed, &con, attrs) >= 0) {
    if (con == nullptr || con[0] == '\0') {
      if (con) free_security_context(con);
      errno = ENOTSUP;
      err = ENOTSUP;
    } else if (strcmp(con, "unlabeled") == 0) {
      free_security_context(con);
      err = ENODATA;
    } else {
      f->scontext = con;
      have_scontext = true;
    }
  } else {
    err = errno;
  }
  if (!have_scontext) {
    f->scontext = const_cast<char *>(UNKNOWN_SECURITY_CONTEXT);
    if (err == ENOTSUP || err == ENODATA) err = 0;
  }
  if (err == 0 && format == long_format) {
    int n = file_has_acl_cache(file, &f->stat, followed, attrs);
    have_acl = n > 0;
    if (n < 0) err = errno;
  }
  f->acl_type = have_acl ? ACL_T_YES : have_scontext ? ACL_T_LSM_CONTEXT_ONLY : ACL_T_NONE;
  any_has_acl |= f->acl_type != ACL_T_NONE;
  if (err)
    tessu::error(0, err, "%s",
                 tessu::quotearg_n_style_colon(0, tessu::shell_escape_quoting_style, file.path()));
}

static void read_link_target(fileinfo *f, char const *full_name, bool command_line_arg) {
  f->linkname = tessu::areadlink_with_size(full_name, f->stat.st_size);
  if (!f->linkname) {
    file_failure(command_line_arg, _("cannot read symbolic link %s"), full_name);
    return;
  }
  char *target = nullptr;
  char const *target_path = f->linkname;
  if (f->linkname[0] != '/') {
    size_t dlen = tessu::dir_len(full_name);
    if (dlen != 0) {
      size_t tlen = strlen(f->linkname);
      bool slash = full_name[dlen - 1] != '/';
      target = static_cast<char *>(tessu::xmalloc(dlen + slash + tlen + 1));
      memcpy(target, full_name, dlen);
      if (slash) target[dlen] = '/';
      memcpy(target + dlen + slash, f->linkname, tlen + 1);
      target_path = target;
    }
  }
  if (f->quoted == 0 && needs_quoting(f->linkname)) f->quoted = -1;
  struct stat linkstats;
  if ((indicator_style == file_type || indicator_style == classify || check_symlink_color) &&
      stat(target_path, &linkstats) == 0) {
    f->linkok = true;
    if (!command_line_arg || format == long_format || !S_ISDIR(linkstats.st_mode))
      f->linkmode = linkstats.st_mode;
  }
  free(target);
}

static void widen_columns(fileinfo const *f, uintmax_t blocks) {
  if (format == long_format || print_block_size) {
    int w = human_width(block_width_cache, blocks, human_output_opts, 512, output_block_size);
    if (block_size_width < w) block_size_width = w;
  }
  if (format == long_format) {
    if (print_owner) owner_width = std::max(owner_width, format_user_width(f->stat.st_uid));
    if (print_group) group_width = std::max(group_width, format_group_width(f->stat.st_gid));
    if (print_author) author_width = std::max(author_width, format_user_width(f->stat.st_uid));
  }
  if (print_scontext)
    scontext_width = std::max(scontext_width, static_cast<int>(strlen(f->scontext)));
  if (format == long_format) {
    nlink_width = std::max(nlink_width, decimal_digits(f->stat.st_nlink));
    if (S_ISCHR(f->stat.st_mode) || S_ISBLK(f->stat.st_mode)) {
      major_device_number_width =
          std::max(major_device_number_width, decimal_digits(major(f->stat.st_rdev)));
      minor_device_number_width =
          std::max(minor_device_number_width, decimal_digits(minor(f->stat.st_rdev)));
      file_size_width =
          std::max(file_size_width, major_device_number_width + 2 + minor_device_number_width);
    } else {
      uintmax_t size = static_cast<uintmax_t>(f->stat.st_size);
      file_size_width = std::max(
          file_size_width,
          human_width(size_width_cache, size, file_human_output_opts, 1, file_output_block_size));
    }
  }
  if (print_inode)
    inode_number_width = std::max(inode_number_width, decimal_digits(f->stat.st_ino));
}

// Appends the record of one file, using what was asked ahead when `ahead` is not null.
static uintmax_t examine_file(char const *name, enum filetype type, bool command_line_arg,
                              char const *dirname, entry_probe const *ahead) {
  fileinfo *f = new_record(name, type);
  if (!needs_status_query(type, command_line_arg)) {
    f->name = copy_name(name);
    cwd_n_used++;
    return 0;
  }

  file_ref file(command_line_arg || reading_dir_fd < 0 ? AT_FDCWD : reading_dir_fd, dirname, name);

  if (print_hyperlink) {
    f->absolute_name = tessu::canonicalize_filename_mode(file.path(), tessu::CAN_MISSING);
    if (!f->absolute_name)
      file_failure(command_line_arg, _("error canonicalizing %s"), file.path());
  }

  bool followed;
  int status;
  if (ahead && ahead->status_made) {
    followed = dereference == DEREF_ALWAYS;
    f->stat = ahead->st;
    status = ahead->status_errno == 0 ? 0 : -1;
    if (status != 0) errno = ahead->status_errno;
  } else {
    status = file.dirfd() == AT_FDCWD
                 ? query_status(file.path(), command_line_arg, &f->stat, &followed)
                 : query_entry_status(file, &f->stat, &followed);
  }
  if (status != 0) {
    file_failure(command_line_arg, _("cannot access %s"), file.path());
    if (command_line_arg) {
      free(f->absolute_name);
      return 0;
    }
    memset(&f->stat, 0, sizeof f->stat);
    table_owns_texts |= f->absolute_name != nullptr;
    f->name = copy_name(name);
    cwd_n_used++;
    return 0;
  }
  f->stat_ok = true;

  bool wants_capability = wants_capability_query(type, f->stat);
  bool wants_security = query_rules.security;
  attr_list attrs{};
  if (wants_capability || wants_security)
    attrs = list_file_attributes(file, &f->stat, followed, ahead ? &ahead->listing : nullptr);
  if (wants_capability) f->has_capability = has_capability_cache(file, &f->stat, attrs);
  if (wants_security) read_security_attributes(f, file, followed, attrs);

  if (S_ISLNK(f->stat.st_mode) && (format == long_format || check_symlink_color))
    read_link_target(f, file.path(), command_line_arg);

  if (S_ISLNK(f->stat.st_mode))
    f->filetype = symbolic_link;
  else if (S_ISDIR(f->stat.st_mode))
    f->filetype = command_line_arg && !immediate_dirs ? arg_directory : directory;
  else
    f->filetype = normal;

  uintmax_t blocks = static_cast<uintmax_t>(f->stat.st_blocks);
  widen_columns(f, blocks);

  table_owns_texts |= f->linkname || f->absolute_name ||
                      (f->scontext && f->scontext != UNKNOWN_SECURITY_CONTEXT);
  f->name = copy_name(name);
  cwd_n_used++;
  return blocks;
}

uintmax_t gobble_file(char const *name, enum filetype type, bool command_line_arg,
                      char const *dirname) {
  return examine_file(name, type, command_line_arg, dirname, nullptr);
}

static enum filetype filetype_of_entry(unsigned char d_type) {
  switch (d_type) {
    case DT_FIFO: return fifo;
    case DT_CHR: return chardev;
    case DT_DIR: return directory;
    case DT_BLK: return blockdev;
    case DT_REG: return normal;
    case DT_LNK: return symbolic_link;
    case DT_SOCK: return sock;
#ifdef DT_WHT
    case DT_WHT: return whiteout;
#endif
    default: return unknown;
  }
}

// The streaming case lists each entry as it is read, so memory stays constant.
static bool streams_entries() {
  return format == one_per_line && sort_type == sort_none && !print_block_size && !recursive;
}

// Prints one entry at once. An entry that needs no examination borrows its name from the
// directory stream, so a directory of any size is listed without allocating per entry.
static uintmax_t stream_entry(char const *name, enum filetype type, char const *dirname,
                              entry_probe const *ahead) {
  uintmax_t blocks = 0;
  if (needs_status_query(type, false)) {
    blocks = examine_file(name, type, false, dirname, ahead);
    sort_files();
    print_current_files();
    clear_files();
    return blocks;
  }
  fileinfo *f = new_record(name, type);
  f->name = const_cast<char *>(name);
  cwd_n_used = 1;
  sort_files();
  print_current_files();
  cwd_n_used = 0;
  cwd_some_quoted = false;
  return blocks;
}

// Entries read from a directory and not yet recorded, in reading order, with their names
// copied out of the directory stream, which reuses its buffer. The arrays grow with use, so a
// small directory costs little memory.
struct entry_batch {
  // Each batch costs one hand-over between the threads. On 200,000 files, batches of 16,384
  // took about 13% less time than batches of 4,096 and 28% less than 2,048; the two batches
  // take about 6 MiB at most.
  static constexpr size_t capacity = 16384;
  size_t count;
  size_t alloc;  // room in the arrays below
  size_t *name_at;
  unsigned char *type;
  entry_probe *probe;
  char *names;
  size_t names_used;
  size_t names_alloc;

  char const *name(size_t i) const { return names + name_at[i]; }

  // Makes room for one more entry with a name of `len` bytes; false when the batch is full
  // or memory is short, and then the batch is as it was.
  bool make_room(size_t len) {
    if (count == alloc) {
      if (alloc == capacity) return false;
      size_t n = alloc ? std::min(2 * alloc, capacity) : 1024;
      if (!grow(name_at, n) || !grow(type, n) || !grow(probe, n)) return false;
      alloc = n;
    }
    if (names_used + len + 1 > names_alloc) {
      size_t n = std::max(2 * names_alloc, names_used + len + 1 + 32 * 1024);
      if (!grow(names, n)) return false;
      names_alloc = n;
    }
    return true;
  }

  // REQUIRES: make_room(len) returned true.
  void add(char const *entry_name, size_t len, enum filetype t) {
    memcpy(names + names_used, entry_name, len + 1);
    name_at[count] = names_used;
    type[count] = static_cast<unsigned char>(t);
    names_used += len + 1;
    count++;
  }

 private:
  template <typename T>
  static bool grow(T *&array, size_t n) {
    void *p = realloc(array, n * sizeof *array);
    if (p) array = static_cast<T *>(p);
    return p != nullptr;
  }
};

// Fewer entries than this are examined on the reading thread alone: waking the helpers
// costs about as much as the queries of this many files.
constexpr size_t min_parallel_entries = 64;

struct probe_job {
  entry_batch *batch;
  size_t first;        // the job's index 0 is the batch's entry `first`
  int dirfd;
  char const *dirname;
  dev_t listable;      // listings are made ahead only for files on this device
};

// Makes the status queries, and the attribute listings where they are sure to be asked for,
// of entries [begin, end) of the job. Runs on any thread: it reads only the settings.
static void probe_entries(void *context, size_t begin, size_t end) {
  probe_job const &job = *static_cast<probe_job *>(context);
  bool deref = dereference == DEREF_ALWAYS;
  int flags = deref ? 0 : AT_SYMLINK_NOFOLLOW;
  for (size_t i = job.first + begin; i < job.first + end; i++) {
    entry_probe &p = job.batch->probe[i];
    enum filetype type = static_cast<enum filetype>(job.batch->type[i]);
    p.status_made = false;
    p.listing.made = false;
    if (!needs_status_query(type, false)) continue;
    char const *name = job.batch->name(i);
    p.status_made = true;
    p.status_errno = fstatat(job.dirfd, name, &p.st, flags) == 0 ? 0 : errno;
    if (p.status_errno == 0 && job.listable != 0 && p.st.st_dev == job.listable &&
        (query_rules.security || wants_capability_query(type, p.st))) {
      file_ref file(job.dirfd, job.dirname, name);
      p.listing = list_attributes_ahead(file, deref);
    }
  }
}

// Records one entry of the directory being read: printed at once when streaming, else
// added to the table.
static uintmax_t list_entry(char const *name, enum filetype type, char const *dirname,
                            bool streaming, entry_probe const *ahead) {
  return streaming ? stream_entry(name, type, dirname, ahead)
                   : examine_file(name, type, false, dirname, ahead);
}

static uintmax_t record_entry(entry_batch const &b, size_t i, char const *dirname,
                              bool streaming, entry_probe const *ahead) {
  uintmax_t blocks =
      list_entry(b.name(i), static_cast<enum filetype>(b.type[i]), dirname, streaming, ahead);
  process_signals();
  return blocks;
}

static uintmax_t record_range(entry_batch const &b, size_t from, char const *dirname,
                              bool streaming, bool probed) {
  uintmax_t blocks = 0;
  for (size_t i = from; i < b.count; i++)
    blocks += record_entry(b, i, dirname, streaming, probed ? &b.probe[i] : nullptr);
  return blocks;
}

// Two batches in turn: while the helpers examine the entries of one, the reading thread
// records and prints the other's and reads more entries. Entries are still recorded, printed
// and reported in reading order.
struct batch_pipeline {
  entry_batch *batch[2];
  probe_job job[2];
  int filling;    // the batch receiving entries from the directory stream
  bool in_hand;   // the other batch is with the helpers, to be recorded next
  char const *dirname;
  bool streaming;

  entry_batch &fill() { return *batch[filling]; }
};

static entry_batch batches[2];
static batch_pipeline pipeline = {{&batches[0], &batches[1]}, {}, 0, false, nullptr, false};

static batch_pipeline *start_pipeline(char const *dirname, bool streaming) {
  pipeline.dirname = dirname;
  pipeline.streaming = streaming;
  return &pipeline;
}

static void empty_batch(entry_batch &b) {
  b.count = 0;
  b.names_used = 0;
}

// Waits for the batch with the helpers, records it and empties it.
static uintmax_t drain_pipeline(batch_pipeline &pl) {
  if (!pl.in_hand) return 0;
  pl.in_hand = false;
  parallel_finish(process_signals);
  int other = 1 - pl.filling;
  entry_batch &b = *pl.batch[other];
  uintmax_t blocks = record_range(b, pl.job[other].first, pl.dirname, pl.streaming, true);
  empty_batch(b);
  return blocks;
}

// Hands the filled batch to the helpers and records the one they had, or records the filled
// batch here when it is too small to share.
static uintmax_t pass_on_batch(batch_pipeline &pl) {
  entry_batch &b = pl.fill();
  uintmax_t blocks = 0;
  size_t i = 0;
  // Until a listing has succeeded on some device, a few entries go one by one, so that a
  // file system without attribute support still costs a single failed listing.
  if ((query_rules.capability || query_rules.security) && device_known_listable() == 0) {
    blocks += drain_pipeline(pl);
    for (int serial = 0; i < b.count && serial < 16 && device_known_listable() == 0; i++) {
      serial += needs_status_query(static_cast<enum filetype>(b.type[i]), false);
      blocks += record_entry(b, i, pl.dirname, pl.streaming, nullptr);
    }
  }
  if (b.count - i < min_parallel_entries) {
    blocks += drain_pipeline(pl);
    blocks += record_range(b, i, pl.dirname, pl.streaming, false);
    empty_batch(b);
    return blocks;
  }
  bool had = pl.in_hand;
  if (had) parallel_finish(process_signals);
  probe_job &job = pl.job[pl.filling];
  job = {&b, i, reading_dir_fd, pl.dirname, device_known_listable()};
  parallel_start(b.count - i, 32, probe_entries, &job);
  pl.in_hand = true;
  pl.filling = 1 - pl.filling;
  if (had) {
    entry_batch &prev = pl.fill();
    blocks += record_range(prev, pl.job[pl.filling].first, pl.dirname, pl.streaming, true);
    empty_batch(prev);
  }
  return blocks;
}

// Under loop detection, refuses a directory that is already being listed.
static bool enter_directory(DIR *dirp, char const *name, bool command_line_arg) {
  struct stat st;
  int fd = dirfd(dirp);
  if ((fd >= 0 ? fstat(fd, &st) : stat(name, &st)) < 0) {
    file_failure(command_line_arg, _("cannot determine device and inode of %s"), name);
    return false;
  }
  if (visit_dir(st.st_dev, st.st_ino)) {
    tessu::error(0, 0, _("%s: not listing already-listed directory"),
                 tessu::quotearg_n_style_colon(0, tessu::shell_escape_quoting_style, name));
    set_exit_status(true);
    return false;
  }
  dev_ino_push(st.st_dev, st.st_ino);
  return true;
}

void print_dir(char const *name, char const *realname, bool command_line_arg) {
  errno = 0;
  DIR *dirp = opendir(name);
  if (!dirp) {
    file_failure(command_line_arg, _("cannot open directory %s"), name);
    return;
  }
  if (loop_detection_active() && !enter_directory(dirp, name, command_line_arg)) {
    closedir(dirp);
    return;
  }
  clear_files();
  if (recursive || print_dir_name) print_dir_header(name, realname, command_line_arg);

  bool streaming = streams_entries();
  uintmax_t total_blocks = 0;
  reading_dir_fd = dirfd(dirp);
  // When entries need status queries, they are read in batches whose queries the helper
  // threads share; the entries are still recorded, printed and reported in reading order.
  batch_pipeline *pl = nullptr;
  if (reading_dir_fd >= 0 && parallel_width() > 1 && entries_may_need_status())
    pl = start_pipeline(name, streaming);
  for (;;) {
    errno = 0;
    struct dirent *next = readdir(dirp);
    if (next) {
      if (!file_ignored(next->d_name)) {
        enum filetype type = filetype_of_entry(next->d_type);
        if (pl) {
          size_t len = strlen(next->d_name);
          if (!pl->fill().make_room(len)) total_blocks += pass_on_batch(*pl);
          if (pl->fill().make_room(len)) {
            pl->fill().add(next->d_name, len, type);
            continue;
          }
          // Without memory for even this entry, the ones before it go first.
          total_blocks += drain_pipeline(*pl);
        }
        total_blocks += list_entry(next->d_name, type, name, streaming, nullptr);
      }
    } else if (errno != 0) {
      // Entries read before the failure are reported before it. Writing the diagnostic
      // flushes standard output, which may change errno.
      int err = errno;
      if (pl) {
        total_blocks += pass_on_batch(*pl);
        total_blocks += drain_pipeline(*pl);
      }
      errno = err;
      file_failure(command_line_arg, _("reading directory %s"), name);
      if (err != EOVERFLOW) break;
    } else {
      break;
    }
    process_signals();
  }
  if (pl) {
    total_blocks += pass_on_batch(*pl);
    total_blocks += drain_pipeline(*pl);
  }
  reading_dir_fd = -1;
  if (closedir(dirp) != 0) file_failure(command_line_arg, _("closing directory %s"), name);

  sort_files();
  if (recursive) extract_dirs_from_files(name, false);
  if (format == long_format || print_block_size) print_total_line(total_blocks);
  if (cwd_n_used) print_current_files();
}

static bool is_dot_or_dotdot(char const *name) {
  char const *base = tessu::last_component(name);
  return base[0] == '.' && (base[1] == '\0' || (base[1] == '.' && base[2] == '\0'));
}

void extract_dirs_from_files(char const *dirname, bool command_line_arg) {
  if (dirname && loop_detection_active()) queue_directory(nullptr, dirname, false);

  for (size_t i = cwd_n_used; i-- != 0;) {
    fileinfo *f = sorted_file[i];
    if (!is_directory(f)) continue;
    if (dirname && is_dot_or_dotdot(f->name)) continue;
    if (!dirname || f->name[0] == '/') {
      queue_directory(f->name, f->linkname, command_line_arg);
    } else {
      char *path = tessu::file_name_concat(dirname, f->name, nullptr);
      queue_directory(path, f->linkname, command_line_arg);
      free(path);
    }
    if (f->filetype == arg_directory) free_ent(f);
  }

  size_t j = 0;
  for (size_t i = 0; i < cwd_n_used; i++) {
    fileinfo *f = sorted_file[i];
    sorted_file[j] = f;
    j += f->filetype != arg_directory;
  }
  cwd_n_used = j;
}

}  // namespace tave
