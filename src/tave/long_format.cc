#include "src/tave/long_format.h"

#include <langinfo.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/sysmacros.h>

#include "lib/filemode.h"
#include "lib/human.h"
#include "lib/idcache.h"
#include "lib/inttostr.h"
#include "lib/mbsalign.h"
#include "lib/mbswidth.h"
#include "lib/nstrftime.h"
#include "src/tave/names.h"
#include "src/tave/offmark.h"
#include "src/tave/settings.h"

namespace tave {

int text_width(char const *text) {
  size_t len = 0;
  for (unsigned char c; (c = static_cast<unsigned char>(text[len])) != 0; len++)
    if (!(0x20 <= c && c <= 0x7e)) return tessu::mbswidth(text, 0);
  return static_cast<int>(len);
}

namespace {

// Month names are cut to this many columns, so that a long one cannot push the columns after
// the time stamp far to the right.
constexpr size_t MAX_MON_WIDTH = 5;

// Half an average Gregorian year: older time stamps show the year instead of the time of day.
constexpr time_t six_months = 31556952 / 2;

char abformat[2][12][ABFORMAT_SIZE];
bool use_abformat;

constexpr size_t human_buf_size = tessu::LONGEST_HUMAN_READABLE + 1;

// The widest line part before the owner fields: inode, block count (padded), mode string and
// link count; and after them: size (padded) and time stamp or its fallback.
constexpr size_t line_head_size = (tessu::INT_BUFSIZE_BOUND + 1) + 2 * human_buf_size + 12 +
                                  (tessu::INT_BUFSIZE_BOUND + 1);
constexpr size_t line_tail_size = 2 * human_buf_size + (TIME_STAMP_LEN_MAXIMUM + 1) +
                                  tessu::INT_BUFSIZE_BOUND + 16;
// Room for the owner fields of common lengths, so that a whole line before its name goes out
// in one write (200,000 lines: a tenth less user time than a write per field); longer fields
// are written on their own.
constexpr size_t owner_fields_room = 512;
constexpr size_t line_buf_size = line_head_size + owner_fields_room + line_tail_size;

constexpr char spaces[] =
    "                                                                ";

void write_spaces(size_t n) {
  while (n) {
    size_t chunk = n < sizeof spaces - 1 ? n : sizeof spaces - 1;
    offmark_write(spaces, chunk);
    n -= chunk;
  }
}

// Appends `text` right-aligned in `width` bytes.
char *put_right(char *p, char const *text, size_t len, int width) {
  if (width > 0 && len < static_cast<size_t>(width)) {
    size_t pad = static_cast<size_t>(width) - len;
    memset(p, ' ', pad);
    p += pad;
  }
  memcpy(p, text, len);
  return p + len;
}

char *put_right(char *p, char const *text, int width) {
  return put_right(p, text, strlen(text), width);
}

// Appends `text` preceded by as many blanks as `width` exceeds its display width.
char *put_right_columns(char *p, char const *text, int width) {
  int pad = width - text_width(text);
  if (pad > 0) {
    memset(p, ' ', static_cast<size_t>(pad));
    p += pad;
  }
  size_t len = strlen(text);
  memcpy(p, text, len);
  return p + len;
}

// Appends an owner-like field as format_user_or_group writes it, when it fits before `end`;
// returns null (appending nothing) when it does not.
char *put_user_or_group(char *p, char const *end, char const *name, unsigned long id, int width) {
  char ibuf[tessu::INT_BUFSIZE_BOUND];
  char const *text = name ? name : tessu::umaxtostr(id, ibuf);
  size_t len = strlen(text);
  int text_columns = name ? text_width(name) : static_cast<int>(len);
  size_t pad = width > text_columns ? static_cast<size_t>(width - text_columns) : 0;
  if (static_cast<size_t>(end - p) < len + pad + 1) return nullptr;
  if (!name) {
    memset(p, ' ', pad);
    p += pad;
  }
  memcpy(p, text, len);
  p += len;
  if (name) {
    memset(p, ' ', pad);
    p += pad;
  }
  *p++ = ' ';
  return p;
}

int decimal_width(uintmax_t v) {
  int w = 1;
  while (v >= 10) {
    v /= 10;
    ++w;
  }
  return w;
}

struct timespec time_of(struct stat const &st) {
  switch (time_type) {
    case time_mtime: return st.st_mtim;
    case time_ctime: return st.st_ctim;
    case time_atime: return st.st_atim;
    default: abort();
  }
}

int timespec_cmp(struct timespec a, struct timespec b) {
  if (a.tv_sec != b.tv_sec) return a.tv_sec < b.tv_sec ? -1 : 1;
  return a.tv_nsec < b.tv_nsec ? -1 : a.tv_nsec > b.tv_nsec;
}

// The first plain "%b" of fmt ("%%" skipped as a pair), or null.
char const *first_percent_b(char const *fmt) {
  for (; *fmt; fmt++) {
    if (fmt[0] != '%') continue;
    if (fmt[1] == 'b') return fmt;
    if (fmt[1] == '%') fmt++;
    else if (!fmt[1]) break;
  }
  return nullptr;
}

// Fills abmon with the locale's abbreviated month names, each padded to the width of the
// widest (at most MAX_MON_WIDTH columns). False when a name cannot be used.
bool abmon_init(char abmon[12][ABFORMAT_SIZE]) {
  size_t required_mon_width = MAX_MON_WIDTH;
  size_t curr_max_width;
  do {
    curr_max_width = required_mon_width;
    required_mon_width = 0;
    for (int i = 0; i < 12; i++) {
      char const *abbr = nl_langinfo(static_cast<nl_item>(ABMON_1 + i));
      if (strchr(abbr, '%')) return false;
      size_t width = curr_max_width;
      size_t req = tessu::mbsalign(abbr, abmon[i], ABFORMAT_SIZE, &width, tessu::MBS_ALIGN_LEFT, 0);
      if (!(req < ABFORMAT_SIZE)) return false;
      if (width > required_mon_width) required_mon_width = width;
    }
  } while (curr_max_width > required_mon_width);
  return true;
}

// The mode column: ten characters and, only when the listing carries access information, the
// mark of this file.
void make_mode_string(fileinfo const *f, char modebuf[12]) {
  if (f->stat_ok) {
    tessu::filemodestring(&f->stat, modebuf);
  } else {
    modebuf[0] = filetype_letter[f->filetype];
    memset(modebuf + 1, '?', 10);
    modebuf[11] = '\0';
  }
  if (!any_has_acl) modebuf[10] = '\0';
  else if (f->acl_type == ACL_T_LSM_CONTEXT_ONLY) modebuf[10] = '.';
  else if (f->acl_type == ACL_T_YES) modebuf[10] = '+';
}

char *put_size_column(char *p, fileinfo const *f) {
  if (f->stat_ok && (S_ISCHR(f->stat.st_mode) || S_ISBLK(f->stat.st_mode))) {
    char majbuf[tessu::INT_BUFSIZE_BOUND], minbuf[tessu::INT_BUFSIZE_BOUND];
    int blanks = file_size_width - (major_device_number_width + 2 + minor_device_number_width);
    p = put_right(p, tessu::umaxtostr(major(f->stat.st_rdev), majbuf),
                  major_device_number_width + (blanks > 0 ? blanks : 0));
    *p++ = ',';
    *p++ = ' ';
    p = put_right(p, tessu::umaxtostr(minor(f->stat.st_rdev), minbuf), minor_device_number_width);
  } else {
    char hbuf[human_buf_size];
    char const *size =
        f->stat_ok ? tessu::human_readable(static_cast<uintmax_t>(f->stat.st_size), hbuf,
                                           file_human_output_opts, 1, file_output_block_size)
                   : "?";
    p = put_right_columns(p, size, file_size_width);
  }
  *p++ = ' ';
  return p;
}

// The broken-down time of *t in localtz. localtz is made from the process's own TZ, which the
// lister never changes, so the C library's own conversion gives what localtime_rz would,
// without its lookup of TZ in the environment per call (a sixth of a long line's work).
struct tm *local_time(time_t const *t, struct tm *tm) {
  return localtz ? localtime_r(t, tm) : gmtime_r(t, tm);
}

// The time column and its trailing blank. `p` has room for TIME_STAMP_LEN_MAXIMUM + 1 bytes
// of stamp and the fallback.
char *put_time_column(char *p, fileinfo const *f) {
  struct timespec when = time_of(f->stat);
  struct tm tm;
  *p = '\1';
  if (f->stat_ok && local_time(&when.tv_sec, &tm)) {
    // The clock is read only when a file is newer than the last reading, normally once a run.
    if (timespec_cmp(current_time, when) < 0) tessu::gettime(&current_time);
    struct timespec six_months_ago = current_time;
    six_months_ago.tv_sec -= six_months;
    bool recent = timespec_cmp(six_months_ago, when) < 0 && timespec_cmp(when, current_time) < 0;
    size_t len = align_nstrftime(p, TIME_STAMP_LEN_MAXIMUM + 1, recent, &tm, localtz,
                                 static_cast<int>(when.tv_nsec));
    if (len || !*p) {
      p += len;
      *p++ = ' ';
      return p;
    }
  }
  char ibuf[tessu::INT_BUFSIZE_BOUND];
  p = put_right(p, f->stat_ok ? tessu::imaxtostr(when.tv_sec, ibuf) : "?",
                long_time_expected_width());
  *p++ = ' ';
  return p;
}

}  // namespace

void abformat_init() {
  char const *pb[2];
  for (int recent = 0; recent < 2; recent++) pb[recent] = first_percent_b(long_time_format[recent]);
  if (!(pb[0] || pb[1])) return;

  char abmon[12][ABFORMAT_SIZE];
  if (!abmon_init(abmon)) return;

  for (int recent = 0; recent < 2; recent++) {
    char const *fmt = long_time_format[recent];
    for (int i = 0; i < 12; i++) {
      char *nfmt = abformat[recent][i];
      int nbytes;
      if (!pb[recent]) {
        nbytes = snprintf(nfmt, ABFORMAT_SIZE, "%s", fmt);
      } else {
        size_t prefix_len = static_cast<size_t>(pb[recent] - fmt);
        if (prefix_len > ABFORMAT_SIZE) return;
        nbytes = snprintf(nfmt, ABFORMAT_SIZE, "%.*s%s%s", static_cast<int>(prefix_len), fmt,
                          abmon[i], pb[recent] + 2);
      }
      if (!(0 <= nbytes && static_cast<size_t>(nbytes) < ABFORMAT_SIZE)) return;
    }
  }
  use_abformat = true;
}

size_t align_nstrftime(char *buf, size_t size, bool recent, struct tm const *tm,
                       tessu::timezone_t tz, int ns) {
  char const *nfmt = use_abformat ? abformat[recent][tm->tm_mon] : long_time_format[recent];
  return tessu::nstrftime(buf, size, nfmt, tm, tz, ns);
}

int long_time_expected_width() {
  static int width = -1;
  if (width < 0) {
    time_t epoch = 0;
    struct tm tm;
    char buf[TIME_STAMP_LEN_MAXIMUM + 1];
    if (tessu::localtime_rz(localtz, &epoch, &tm)) {
      size_t len = align_nstrftime(buf, sizeof buf, false, &tm, localtz, 0);
      if (len) width = tessu::mbsnwidth(buf, len, 0);
    }
    if (width < 0) width = 0;
  }
  return width;
}

void format_user_or_group(char const *name, unsigned long id, int width) {
  if (name) {
    int width_gap = width - text_width(name);
    size_t pad = width_gap > 0 ? static_cast<size_t>(width_gap) : 0;
    offmark_write(name, strlen(name));
    write_spaces(pad + 1);
  } else {
    char ibuf[tessu::INT_BUFSIZE_BOUND];
    char const *digits = tessu::umaxtostr(id, ibuf);
    size_t len = strlen(digits);
    if (width > 0 && len < static_cast<size_t>(width)) write_spaces(static_cast<size_t>(width) - len);
    offmark_write(digits, len);
    write_spaces(1);
  }
}

void format_user(uid_t u, int width, bool stat_ok) {
  format_user_or_group(!stat_ok ? "?" : numeric_ids ? nullptr : tessu::getuser(u), u, width);
}

void format_group(gid_t g, int width, bool stat_ok) {
  format_user_or_group(!stat_ok ? "?" : numeric_ids ? nullptr : tessu::getgroup(g), g, width);
}

// Files of a listing mostly share one owner and one group, so the last answer is kept.
int format_user_width(uid_t u) {
  static uid_t last_uid;
  static int last_width = -1;
  if (last_width >= 0 && u == last_uid) return last_width;
  char const *name = numeric_ids ? nullptr : tessu::getuser(u);
  int w = name ? text_width(name) : decimal_width(u);
  last_uid = u;
  last_width = w > 0 ? w : 0;
  return last_width;
}

int format_group_width(gid_t g) {
  static gid_t last_gid;
  static int last_width = -1;
  if (last_width >= 0 && g == last_gid) return last_width;
  char const *name = numeric_ids ? nullptr : tessu::getgroup(g);
  int w = name ? text_width(name) : decimal_width(g);
  last_gid = g;
  last_width = w > 0 ? w : 0;
  return last_width;
}

namespace {

// Appends one owner-like field, first writing out buf[0 .. p) when the field does not fit.
char *append_user_or_group(char *buf, char *p, char const *end, char const *name,
                           unsigned long id, int width) {
  if (char *q = put_user_or_group(p, end, name, id, width)) return q;
  offmark_write(buf, static_cast<size_t>(p - buf));
  format_user_or_group(name, id, width);
  return buf;
}

// The owner's and group's names, null for none. The name caches keep every name until
// exit, so the last answer stays valid and spares a lookup per line.
char const *user_text(uid_t u, bool stat_ok) {
  static bool valid;
  static uid_t last_uid;
  static char const *last_name;
  if (!stat_ok) return "?";
  if (numeric_ids) return nullptr;
  if (!valid || u != last_uid) {
    last_name = tessu::getuser(u);
    last_uid = u;
    valid = true;
  }
  return last_name;
}

char const *group_text(gid_t g, bool stat_ok) {
  static bool valid;
  static gid_t last_gid;
  static char const *last_name;
  if (!stat_ok) return "?";
  if (numeric_ids) return nullptr;
  if (!valid || g != last_gid) {
    last_name = tessu::getgroup(g);
    last_gid = g;
    valid = true;
  }
  return last_name;
}

}  // namespace

void print_long_format(fileinfo const *f) {
  char buf[line_buf_size];
  char *p = buf;
  char const *owner_end = buf + line_head_size + owner_fields_room;

  if (offmark) offmark_write("  ", 2);

  char modebuf[12];
  make_mode_string(f, modebuf);

  if (print_inode) {
    char ibuf[tessu::INT_BUFSIZE_BOUND];
    p = put_right(p, format_inode(ibuf, sizeof ibuf, f), inode_number_width);
    *p++ = ' ';
  }

  if (print_block_size) {
    char hbuf[human_buf_size];
    char const *blocks =
        !f->stat_ok ? "?"
                    : tessu::human_readable(static_cast<uintmax_t>(f->stat.st_blocks), hbuf,
                                            human_output_opts, 512, output_block_size);
    p = put_right_columns(p, blocks, block_size_width);
    *p++ = ' ';
  }

  size_t mode_len = strlen(modebuf);
  memcpy(p, modebuf, mode_len);
  p += mode_len;
  *p++ = ' ';
  char nbuf[tessu::INT_BUFSIZE_BOUND];
  p = put_right(p, f->stat_ok ? tessu::umaxtostr(f->stat.st_nlink, nbuf) : "?", nlink_width);
  *p++ = ' ';

  if (print_owner)
    p = append_user_or_group(buf, p, owner_end, user_text(f->stat.st_uid, f->stat_ok),
                             f->stat.st_uid, owner_width);
  if (print_group)
    p = append_user_or_group(buf, p, owner_end, group_text(f->stat.st_gid, f->stat_ok),
                             f->stat.st_gid, group_width);
  if (print_author)
    p = append_user_or_group(buf, p, owner_end, user_text(f->stat.st_uid, f->stat_ok),
                             f->stat.st_uid, author_width);
  if (print_scontext)
    p = append_user_or_group(buf, p, owner_end, f->scontext ? f->scontext : "?", 0,
                             scontext_width);
  if (static_cast<size_t>(buf + sizeof buf - p) < line_tail_size) {
    offmark_write(buf, static_cast<size_t>(p - buf));
    p = buf;
  }
  // The name's start column counts from the end of the owner fields, as when they were
  // written on their own, so that the colour's clear-to-end-of-line stays where it was.
  char const *tail = print_owner || print_group || print_author || print_scontext ? p : buf;

  p = put_size_column(p, f);
  p = put_time_column(p, f);

  offmark_write(buf, static_cast<size_t>(p - buf));
  size_t start = static_cast<size_t>(p - tail);

  size_t w = print_name_with_quoting(f, false, offmark_obstack, start);

  if (f->filetype == symbolic_link) {
    if (f->linkname) {
      offmark_write(" -> ", 4);
      print_name_with_quoting(f, true, nullptr, start + w + 4);
      if (indicator_style != none) print_type_indicator(true, f->linkmode, unknown);
    }
  } else if (indicator_style != none) {
    print_type_indicator(f->stat_ok, f->stat.st_mode, f->filetype);
  }
}

}  // namespace tave
