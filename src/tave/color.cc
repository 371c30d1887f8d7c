/*
 * Decodes a colour setting from the environment into a table of byte strings and a list of
 * name-suffix rules, picks the string that fits a file's type and mode, and writes it to standard
 * output. parse_tave_color comes first, because it fills the table and builds the suffix index
 * that get_color_indicator reads. Sequences go out through put_indicator, whose first call
 * installs the signal handlers when a terminal is there. From then on the handlers just set two
 * flags, process_signals acts on them between writes, and finish_color_output settles what is left
 * at the end.
 */
#include "src/tave/color.h"

#include <fnmatch.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lib/error.h"
#include "lib/gettext.h"
#include "lib/quotearg.h"
#include "lib/xalloc.h"
#include "src/tave/settings.h"

namespace tave {

namespace {

// Expands to two initialisers, length then text. sizeof counts the closing NUL, hence the minus
// one: "01;34" gives 5.
#define LEN_STR_PAIR(s) sizeof(s) - 1, s

// Entries stand in indicator_no order, since that enum indexes them. discard_parsed_colors copies
// this table back over color_indicator after a failed parse.
constexpr bin_str default_indicators[] = {
    {LEN_STR_PAIR("\033[")},  // lc
    {LEN_STR_PAIR("m")},      // rc
    {0, nullptr},             // ec
    {LEN_STR_PAIR("0")},      // rs
    {0, nullptr},             // no
    {0, nullptr},             // fi
    {LEN_STR_PAIR("01;34")},  // di
    {LEN_STR_PAIR("01;36")},  // ln
    {LEN_STR_PAIR("33")},     // pi
    {LEN_STR_PAIR("01;35")},  // so
    {LEN_STR_PAIR("01;33")},  // bd
    {LEN_STR_PAIR("01;33")},  // cd
    {0, nullptr},             // mi
    {0, nullptr},             // or
    {LEN_STR_PAIR("01;32")},  // ex
    {LEN_STR_PAIR("01;35")},  // do
    {LEN_STR_PAIR("37;41")},  // su
    {LEN_STR_PAIR("30;43")},  // sg
    {LEN_STR_PAIR("37;44")},  // st
    {LEN_STR_PAIR("34;42")},  // ow
    {LEN_STR_PAIR("30;42")},  // tw
    {LEN_STR_PAIR("30;41")},  // ca
    {0, nullptr},             // mh
    {LEN_STR_PAIR("\033[K")},  // cl
};

#undef LEN_STR_PAIR

constexpr size_t n_indicators = sizeof default_indicators / sizeof default_indicators[0];

// The suite's built-in colour database. Only its "TERM " lines are read here: each names a
// shell pattern of terminal types known to understand the sequences.
constexpr char builtin_color_database[] =
    "# Terminal types that understand colour sequences\0"
    "TERM Eterm\0"
    "TERM ansi\0"
    "TERM *color*\0"
    "TERM con[0-9]*x[0-9]*\0"
    "TERM cons25\0"
    "TERM console\0"
    "TERM cygwin\0"
    "TERM dtterm\0"
    "TERM gnome\0"
    "TERM hurd\0"
    "TERM jfbterm\0"
    "TERM konsole\0"
    "TERM kterm\0"
    "TERM linux\0"
    "TERM linux-c\0"
    "TERM mlterm\0"
    "TERM putty\0"
    "TERM rxvt*\0"
    "TERM screen*\0"
    "TERM st\0"
    "TERM terminator\0"
    "TERM tmux*\0"
    "TERM vt100\0"
    "TERM xterm*\0";

// PS_START stands between entries, PS_2 and PS_3 wait for a key's second letter and its '=', and
// PS_4 waits for the '=' after a suffix.
enum parse_state { PS_START = 1, PS_2, PS_3, PS_4, PS_DONE, PS_FAIL };

// ST_END and ST_ERROR must stay last, because the decoder loops while the state is below ST_END.
enum funky_state { ST_GND, ST_BACKSLASH, ST_OCTAL, ST_HEX, ST_CARET, ST_END, ST_ERROR };

// Owns the bytes of the parsed indicators and suffix rules. They are packed without terminators,
// so they can be read only with their stored lengths.
char *color_buf;

// Signals that would end or stop the process while the terminal is coloured.
constexpr int sig[] = {SIGTSTP, SIGALRM, SIGHUP,  SIGINT,    SIGPIPE, SIGQUIT,
                       SIGTERM, SIGPOLL, SIGPROF, SIGVTALRM, SIGXCPU, SIGXFSZ};

// The signals that were not ignored when the handlers went in. It is also the mask held during a
// handler and while process_signals takes a flag, so the flags cannot change midway.
sigset_t caught_signals;
// Keeps signal_restore from using caught_signals before signal_setup(true) has filled it.
bool caught_signals_ready;
// The first ending signal received, 0 for none. Nothing clears it, since acting on it ends the
// process.
volatile sig_atomic_t interrupt_signal;
// How many SIGTSTPs have arrived and still have to be turned into a real stop.
volatile sig_atomic_t stop_signal_count;

// The length test keeps the null string of an empty slot away from fwrite_unlocked. That call
// takes no stream lock, so no other thread may use stdout meanwhile.
void write_bytes(char const *s, size_t len) {
  if (len) fwrite_unlocked(s, 1, len, stdout);
}

// Lengths are compared first because b.string has no terminator. A null string equals nothing, not
// even "".
bool bin_str_equals(bin_str const &b, char const *text) {
  size_t len = strlen(text);
  return b.string && b.len == len && memcmp(b.string, text, len) == 0;
}

// Frees the nodes alone, as their strings lie in color_buf.
void free_color_ext_list() {
  while (color_ext_list) {
    color_ext_type *next = color_ext_list->next;
    free(color_ext_list);
    color_ext_list = next;
  }
}

// The suffix rules grouped by their suffix's last byte, each group in list order, so that a
// name is compared only with the rules that can match it (a database of 150 suffixes: the
// choice went from a walk of the whole list per name to a few comparisons). A rule with an
// empty suffix matches every name; the first of them competes with each group's first
// match by list position. Built once after parsing; benchmark before changing it.
struct ranked_rule {
  color_ext_type const *rule;
  size_t rank;  // position in color_ext_list
};
ranked_rule *suffix_rules;      // the groups, one after another
size_t suffix_group_start[257]; // group of byte c: suffix_rules[start[c] .. start[c + 1])
ranked_rule first_empty_rule = {nullptr, SIZE_MAX};  // rule null when no suffix is empty

// A counting sort in two walks of the list. Counts are kept one place up, so the running sum turns
// them into group starts: with suffixes ".c", ".gz" and ".xz", 'c' (99) starts at 0 and 'z' (122)
// runs from 1 up to 3.
void index_suffix_rules() {
  free(suffix_rules);
  suffix_rules = nullptr;
  first_empty_rule = {nullptr, SIZE_MAX};
  size_t counts[257] = {};
  size_t n = 0;
  for (color_ext_type const *e = color_ext_list; e; e = e->next, n++)
    if (e->ext.len) counts[static_cast<unsigned char>(e->ext.string[e->ext.len - 1]) + 1]++;
  for (int c = 0; c < 256; c++) counts[c + 1] += counts[c];
  memcpy(suffix_group_start, counts, sizeof counts);
  // n also counts rules with an empty suffix, which get no slot, so the array may be longer than
  // the groups need.
  suffix_rules = static_cast<ranked_rule *>(tessu::xnmalloc(n ? n : 1, sizeof *suffix_rules));
  size_t rank = 0;
  for (color_ext_type const *e = color_ext_list; e; e = e->next, rank++) {
    if (e->ext.len == 0) {
      if (!first_empty_rule.rule) first_empty_rule = {e, rank};
      continue;
    }
    // counts[] now holds the next free slot of each group and moves on with every store, which is
    // why the starts were copied out beforehand. Filling in list order keeps ranks ascending
    // inside a group.
    suffix_rules[counts[static_cast<unsigned char>(e->ext.string[e->ext.len - 1])]++] = {e, rank};
  }
}

// The first rule of color_ext_list whose suffix ends `name` (len bytes), or null.
color_ext_type const *find_suffix_rule(char const *name, size_t len) {
  // Without an empty-suffix rule the rank here is SIZE_MAX, so a match of any rank beats it.
  ranked_rule best = first_empty_rule;
  if (len) {
    unsigned char last = static_cast<unsigned char>(name[len - 1]);
    for (size_t i = suffix_group_start[last]; i < suffix_group_start[last + 1]; i++) {
      ranked_rule const &r = suffix_rules[i];
      // Ranks ascend within the group, so no later rule can win either. With "*.gz=1:*=2" the
      // newer "*" has rank 0 and ".gz" rank 1, so "a.gz" stops here and gets "2".
      if (r.rank > best.rank) break;
      bin_str const &ext = r.rule->ext;
      if (ext.len <= len && memcmp(name + len - ext.len, ext.string, ext.len) == 0) {
        best = r;
        break;
      }
    }
  }
  return best.rule;
}

// The slots hold pointers into color_buf; once it is gone they go back to the defaults so
// that nothing dangles.
void discard_parsed_colors() {
  // The list goes first because its rules point into color_buf.
  free_color_ext_list();
  free(color_buf);
  color_buf = nullptr;
  memcpy(color_indicator, default_indicators, sizeof default_indicators);
}

// Reads entries such as "di=01;34:*.gz=31" from p while decoded bytes go to a separate copy. A
// false return leaves slots and rules half filled, and the caller must then discard them.
bool parse_color_database(char const *p) {
  // A copy of the input is always large enough, since each decoded byte uses up at least one input
  // byte.
  char *buf = color_buf = tessu::xstrdup(p);
  parse_state state = PS_START;
  char label[3] = {0, 0, 0};
  color_ext_type *ext = nullptr;
  while (state != PS_DONE && state != PS_FAIL) {
    switch (state) {
      case PS_START:
        switch (*p) {
          case ':':
            // get_funky_string leaves the ':' that ended a value for this case to skip, so
            // repeated colons are harmless.
            ++p;
            break;
          case '*':
            ext = static_cast<color_ext_type *>(tessu::xmalloc(sizeof *ext));
            // The node joins the list before its text is parsed, so that a failure further on
            // still frees it with the rest.
            ext->next = color_ext_list;
            color_ext_list = ext;
            ext->seq = {0, nullptr};
            ++p;
            ext->ext.string = buf;
            state = get_funky_string(&buf, &p, true, &ext->ext.len) ? PS_4 : PS_FAIL;
            break;
          case '\0':
            state = PS_DONE;
            break;
          default:
            label[0] = *p++;
            state = PS_2;
            break;
        }
        break;
      case PS_2:
        if (*p) {
          label[1] = *p++;
          state = PS_3;
        } else {
          state = PS_FAIL;
        }
        break;
      case PS_3:
        // Failure is assumed until the '=', the key and the value have all proved good.
        state = PS_FAIL;
        if (*p == '=') {
          ++p;
          size_t i = 0;
          while (indicator_name[i] && strcmp(label, indicator_name[i]) != 0) ++i;
          if (indicator_name[i]) {
            // A key given twice simply overwrites its slot, so the last value counts.
            color_indicator[i].string = buf;
            if (get_funky_string(&buf, &p, false, &color_indicator[i].len)) state = PS_START;
          } else {
            tessu::error(0, 0, _("unrecognized prefix: %s"), tessu::quote(label));
          }
        }
        break;
      case PS_4:
        state = PS_FAIL;
        if (*p == '=') {
          ++p;
          ext->seq.string = buf;
          if (get_funky_string(&buf, &p, false, &ext->seq.len)) state = PS_START;
        }
        break;
      case PS_DONE:
      case PS_FAIL:
        break;
    }
  }
  return state == PS_DONE;
}

void sighandler(int signo) {
  if (!interrupt_signal) interrupt_signal = signo;
}

// Once an ending signal is pending, further stops are ignored, so the process goes on to die.
void stophandler(int) {
  if (!interrupt_signal) stop_signal_count = stop_signal_count + 1;
}

// Installing takes two passes, because each handler's mask must hold the complete set, known only
// after every signal has been queried.
void signal_setup(bool init) {
  if (init) {
    sigemptyset(&caught_signals);
    for (int s : sig) {
      struct sigaction act;
      sigaction(s, nullptr, &act);
      if (act.sa_handler != SIG_IGN) sigaddset(&caught_signals, s);
    }
    caught_signals_ready = true;
    struct sigaction act = {};
    act.sa_mask = caught_signals;
    // System calls cut short by a handler resume where they can, so the rest of the program need
    // not expect EINTR from them.
    act.sa_flags = SA_RESTART;
    for (int s : sig) {
      if (!sigismember(&caught_signals, s)) continue;
      act.sa_handler = s == SIGTSTP ? stophandler : sighandler;
      sigaction(s, &act, nullptr);
    }
  } else if (caught_signals_ready) {
    for (int s : sig)
      if (sigismember(&caught_signals, s)) signal(s, SIG_DFL);
  }
}

}  // namespace

char const *const indicator_name[] = {
    "lc", "rc", "ec", "rs", "no", "fi", "di", "ln", "pi", "so", "bd", "cd", "mi", "or", "ex",
    "do", "su", "sg", "st", "ow", "tw", "ca", "mh", "cl", nullptr};

// The extra entry is the null that ends the key search in parse_color_database. Together the two
// checks keep the keys, the defaults and the enum equally long.
static_assert(sizeof indicator_name / sizeof indicator_name[0] == n_indicators + 1);
static_assert(C_CLR_TO_EOL + 1 == n_indicators);

bin_str color_indicator[] = {
    default_indicators[0],  default_indicators[1],  default_indicators[2],
    default_indicators[3],  default_indicators[4],  default_indicators[5],
    default_indicators[6],  default_indicators[7],  default_indicators[8],
    default_indicators[9],  default_indicators[10], default_indicators[11],
    default_indicators[12], default_indicators[13], default_indicators[14],
    default_indicators[15], default_indicators[16], default_indicators[17],
    default_indicators[18], default_indicators[19], default_indicators[20],
    default_indicators[21], default_indicators[22], default_indicators[23],
};

color_ext_type *color_ext_list;
bool color_symlink_as_referent;
bool check_symlink_color;
bool used_color;

// Works one character or escape at a time and stores no terminator. Both pointers are moved even
// on failure, and the stopping ':' or '=' is left unread.
bool get_funky_string(char **dest, char const **src, bool equals_end, size_t *output_count) {
  unsigned char num = 0;
  size_t count = 0;
  funky_state state = ST_GND;
  char const *p = *src;
  char *q = *dest;

  while (state < ST_END) {
    switch (state) {
      case ST_GND:
        switch (*p) {
          case ':':
          case '\0':
            state = ST_END;
            break;
          case '\\':
            state = ST_BACKSLASH;
            ++p;
            break;
          case '^':
            state = ST_CARET;
            ++p;
            break;
          // An '=' ends a suffix but is an ordinary byte inside a value, so "*.a=b=c" has the
          // suffix ".a" and the value "b=c".
          case '=':
            if (equals_end) {
              state = ST_END;
              break;
            }
            [[fallthrough]];
          default:
            *q++ = *p++;
            ++count;
            break;
        }
        break;

      case ST_BACKSLASH:
        switch (*p) {
          case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7':
            state = ST_OCTAL;
            num = static_cast<unsigned char>(*p - '0');
            break;
          case 'x':
          case 'X':
            state = ST_HEX;
            num = 0;
            break;
          case 'a': num = '\a'; break;
          case 'b': num = '\b'; break;
          case 'e': num = 27; break;
          case 'f': num = '\f'; break;
          case 'n': num = '\n'; break;
          case 'r': num = '\r'; break;
          case 't': num = '\t'; break;
          case 'v': num = '\v'; break;
          case '?': num = 127; break;
          case '_': num = ' '; break;
          case '\0':
            state = ST_ERROR;
            break;
          // Any other escaped character stands for itself, which is how a ':' or a backslash gets
          // into a value.
          default:
            num = static_cast<unsigned char>(*p);
            break;
        }
        // The state is unchanged only for escapes of a single character. Octal and hex still have
        // digits to collect and store their byte later.
        if (state == ST_BACKSLASH) {
          *q++ = static_cast<char>(num);
          ++count;
          state = ST_GND;
        }
        // The closing NUL is not stepped over, so p never leaves the string.
        if (state != ST_ERROR) ++p;
        break;

      case ST_OCTAL:
        // There is no limit on digits, and num keeps the low 8 bits: "\033" goes 0, 3, 27, while
        // "\777" (511) ends as 255. The first non-digit stores the byte and is read again as plain
        // text.
        if (*p >= '0' && *p <= '7') {
          num = static_cast<unsigned char>((num << 3) + (*p++ - '0'));
        } else {
          *q++ = static_cast<char>(num);
          ++count;
          state = ST_GND;
        }
        break;

      case ST_HEX: {
        int digit = -1;
        if (*p >= '0' && *p <= '9') digit = *p - '0';
        else if (*p >= 'a' && *p <= 'f') digit = *p - 'a' + 10;
        else if (*p >= 'A' && *p <= 'F') digit = *p - 'A' + 10;
        // "\x1b" gives 1 * 16 + 11 = 27. With no digit after the x, a zero byte is stored.
        if (digit >= 0) {
          num = static_cast<unsigned char>((num << 4) + digit);
          ++p;
        } else {
          *q++ = static_cast<char>(num);
          ++count;
          state = ST_GND;
        }
        break;
      }

      case ST_CARET:
        state = ST_GND;
        // Keeps the low five bits, so "^[" is 91 & 31 = 27, the escape character. "^?" is handled
        // apart and gives 127.
        if (*p >= '@' && *p <= '~') {
          *q++ = static_cast<char>(*p++ & 037);
          ++count;
        } else if (*p == '?') {
          *q++ = 127;
          ++p;
          ++count;
        } else {
          state = ST_ERROR;
        }
        break;

      case ST_END:
      case ST_ERROR:
        break;
    }
  }

  *dest = q;
  *src = p;
  *output_count = count;
  return state != ST_ERROR;
}

bool known_term_type() {
  char const *term = getenv("TERM");
  if (!term || !*term) return false;
  char const *line = builtin_color_database;
  // Leaves out the NUL the compiler adds, so the walk ends right after the last entry's own
  // terminator.
  char const *end = builtin_color_database + sizeof builtin_color_database - 1;
  for (; line < end; line += strlen(line) + 1) {
    // The "TERM " test passes over the comment entry. The stored text is the pattern and the
    // environment's value is the name matched against it.
    if (strncmp(line, "TERM ", 5) == 0 && fnmatch(line + 5, term, 0) == 0) return true;
  }
  return false;
}

void parse_tave_color() {
  char const *p = getenv("TAVE_COLORS");
  if (!p || !*p) {
    char const *colorterm = getenv("COLORTERM");
    if (!(colorterm && *colorterm) && !known_term_type()) print_with_color = false;
  } else if (!parse_color_database(p)) {
    tessu::error(0, 0, _("unparsable value for TAVE_COLORS environment variable"));
    discard_parsed_colors();
    print_with_color = false;
  } else if (bin_str_equals(color_indicator[C_LINK], "target")) {
    // "target" is a keyword here rather than a sequence. get_color_indicator then uses the mode of
    // what the link points to.
    color_symlink_as_referent = true;
  }
  // Runs after a possible discard, which empties the list, so the index never refers to freed
  // rules.
  if (color_ext_list) index_suffix_rules();

  if (print_with_color &&
      (is_colored(C_ORPHAN) || (is_colored(C_EXEC) && color_symlink_as_referent) ||
       (is_colored(C_MISSING) && format == long_format)))
    check_symlink_color = true;
}

bool is_colored(indicator_no type) {
  // A null string always has length 0, so the first test protects the reads of s.
  size_t len = color_indicator[type].len;
  char const *s = color_indicator[type].string;
  return !(len == 0 || (len == 1 && s[0] == '0') || (len == 2 && s[0] == '0' && s[1] == '0'));
}

// Settles a type from the link state and mode, then lets a suffix rule replace the slot of a plain
// file. A kind whose slot is uncoloured is mostly passed over, so that a more general one can
// show.
bin_str const *get_color_indicator(fileinfo const *f, bool symlink_target) {
  char const *name;
  mode_t mode;
  int linkok;  // 1 target reached, 0 not examined or not reached, -1 target missing
  if (symlink_target) {
    name = f->linkname;
    mode = f->linkmode;
    linkok = f->linkok ? 0 : -1;
  } else {
    name = f->name;
    mode = color_symlink_as_referent && f->linkok ? f->linkmode : f->stat.st_mode;
    linkok = f->linkok ? 1 : 0;
  }

  // Used when there is no stat result, and indexed by f->filetype, so its order must follow that
  // enum. The check below ties only the length.
  static constexpr indicator_no filetype_indicator[] = {
      C_ORPHAN, C_FIFO, C_CHR, C_DIR, C_BLK, C_FILE, C_LINK, C_SOCK, C_FILE, C_DIR};
  static_assert(sizeof filetype_indicator / sizeof filetype_indicator[0] == arg_directory + 1);

  indicator_no type;
  if (linkok == -1 && is_colored(C_MISSING)) {
    type = C_MISSING;
  } else if (!f->stat_ok) {
    type = filetype_indicator[f->filetype];
  } else if (S_ISREG(mode)) {
    // The order is the precedence. Mode 04755 gives C_SETUID, but with "su=0" and no capability it
    // falls through to C_EXEC.
    if ((mode & S_ISUID) && is_colored(C_SETUID)) type = C_SETUID;
    else if ((mode & S_ISGID) && is_colored(C_SETGID)) type = C_SETGID;
    else if (is_colored(C_CAP) && f->has_capability) type = C_CAP;
    else if ((mode & (S_IXUSR | S_IXGRP | S_IXOTH)) && is_colored(C_EXEC)) type = C_EXEC;
    else if (f->stat.st_nlink > 1 && is_colored(C_MULTIHARDLINK)) type = C_MULTIHARDLINK;
    else type = C_FILE;
  } else if (S_ISDIR(mode)) {
    bool sticky = mode & S_ISVTX, other_writable = mode & S_IWOTH;
    // The combined case must be tested before the single ones, which would otherwise claim such a
    // directory.
    if (sticky && other_writable && is_colored(C_STICKY_OTHER_WRITABLE))
      type = C_STICKY_OTHER_WRITABLE;
    else if (other_writable && is_colored(C_OTHER_WRITABLE)) type = C_OTHER_WRITABLE;
    else if (sticky && is_colored(C_STICKY)) type = C_STICKY;
    else type = C_DIR;
  } else if (S_ISLNK(mode)) {
    type = C_LINK;
  } else if (S_ISFIFO(mode)) {
    type = C_FIFO;
  } else if (S_ISSOCK(mode)) {
    type = C_SOCK;
  } else if (S_ISBLK(mode)) {
    type = C_BLK;
  } else if (S_ISCHR(mode)) {
    type = C_CHR;
  } else {
    type = C_ORPHAN;
  }

  color_ext_type const *ext = nullptr;
  // Suffix rules apply to C_FILE alone, so an executable "a.gz" keeps the C_EXEC colour unless
  // that slot is uncoloured.
  if (type == C_FILE && name && color_ext_list) ext = find_suffix_rule(name, strlen(name));

  if (type == C_LINK && linkok != 1 && (color_symlink_as_referent || is_colored(C_ORPHAN)))
    type = C_ORPHAN;

  bin_str const *s = ext ? &ext->seq : &color_indicator[type];
  // A slot set to an empty value, as by "fi=", has a non-null string of length 0, so it is still
  // returned and C_LEFT and C_RIGHT are written around nothing.
  return s->string ? s : nullptr;
}

void put_indicator(bin_str const *ind) {
  // The flag is set before prep_non_filename_text, which calls back into this function and would
  // otherwise recurse without end. The handlers go in before the first byte is written, so no
  // coloured output goes unguarded.
  if (!used_color) {
    used_color = true;
    if (0 <= tcgetpgrp(STDOUT_FILENO)) signal_init();
    prep_non_filename_text();
  }
  write_bytes(ind->string, ind->len);
}

bool print_color_indicator(bin_str const *ind) {
  if (!ind) return false;
  if (is_colored(C_NORM)) restore_default_color();
  put_indicator(&color_indicator[C_LEFT]);
  put_indicator(ind);
  put_indicator(&color_indicator[C_RIGHT]);
  return true;
}

void prep_non_filename_text() {
  // A C_END value replaces the whole three-part reset, which by default comes out as "\033[0m".
  if (color_indicator[C_END].string) {
    put_indicator(&color_indicator[C_END]);
  } else {
    put_indicator(&color_indicator[C_LEFT]);
    put_indicator(&color_indicator[C_RESET]);
    put_indicator(&color_indicator[C_RIGHT]);
  }
}

void set_normal_color() {
  if (print_with_color && is_colored(C_NORM)) {
    put_indicator(&color_indicator[C_LEFT]);
    put_indicator(&color_indicator[C_NORM]);
    put_indicator(&color_indicator[C_RIGHT]);
  }
}

void restore_default_color() {
  put_indicator(&color_indicator[C_LEFT]);
  put_indicator(&color_indicator[C_RIGHT]);
}

void signal_init() { signal_setup(true); }
void signal_restore() { signal_setup(false); }

// Loops because several stops may be pending, and an ending signal may wait behind them. The reset
// is flushed before the signal is raised, since a stopped or dead process could not write it.
void process_signals() {
  while (interrupt_signal || stop_signal_count) {
    if (used_color) restore_default_color();
    fflush(stdout);

    sigset_t oldset;
    // Blocking the handlers makes the read and the decrement below one step, so a SIGTSTP arriving
    // between them is not lost.
    sigprocmask(SIG_BLOCK, &caught_signals, &oldset);
    int signo = interrupt_signal;
    int stops = stop_signal_count;
    if (stops) {
      stop_signal_count = stops - 1;
      // SIGSTOP stands in for the caught SIGTSTP, so the handler can stay installed for the next
      // one. When the process is continued, the loop checks the flags again.
      signo = SIGSTOP;
    } else {
      signal(signo, SIG_DFL);
    }
    // An interrupt raised here stays blocked until the old mask is back, and then ends the
    // process by its default action; a stop takes effect at once.
    raise(signo);
    sigprocmask(SIG_SETMASK, &oldset, nullptr);
  }
}

void finish_color_output() {
  if (!(print_with_color && used_color)) return;
  // With the default C_LEFT and C_RIGHT this last reset is left out.
  if (!(bin_str_equals(color_indicator[C_LEFT], "\033[") &&
        bin_str_equals(color_indicator[C_RIGHT], "m")))
    restore_default_color();
  fflush(stdout);
  // With the default actions back, new signals act at once and the two flags no longer change, so
  // the lines below can read them without blocking.
  signal_restore();
  for (int j = stop_signal_count; j; j--) raise(SIGSTOP);
  int j = interrupt_signal;
  // The default action is in place again, so this ends the process with the signal it first
  // received, after any pending stops.
  if (j) raise(j);
}

}  // namespace tave
