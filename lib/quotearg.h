// The quoting engine: turns an arbitrary byte string (control bytes, invalid multibyte
// sequences, NUL bytes, shell metacharacters) into an unambiguous form in one of the quoting
// styles below, into a caller's buffer, fresh heap memory, or one of a set of numbered
// reusable buffers ("slots"). Diagnostics quote names with quote(); the lister quotes every
// name it writes. Allocation failures end the process through xalloc_die; programming errors
// (negative slot, null custom quotes, the custom style through a style-only call) abort.
// No function here changes errno.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace tessu {

// The values index quoting_style_args / quoting_style_vals.
enum quoting_style {
  literal_quoting_style,              // "literal": bytes unchanged
  shell_quoting_style,                // "shell": single quotes, only when needed
  shell_always_quoting_style,         // "shell-always": always single quotes
  shell_escape_quoting_style,         // "shell-escape": as shell, $'...' for unprintables
  shell_escape_always_quoting_style,  // "shell-escape-always"
  c_quoting_style,                    // "c": double quotes and backslash escapes
  c_maybe_quoting_style,              // "c-maybe": as c, quotes only when needed
  escape_quoting_style,               // "escape": backslash escapes, no quotes
  locale_quoting_style,               // "locale": the locale's quotation marks
  clocale_quoting_style,              // "clocale": as locale, falling back to double quotes
  custom_quoting_style                // caller-given left and right quotes; no external name
};

enum quoting_flags {
  // In styles without backslash escapes, drop NUL bytes of the input.
  QA_ELIDE_NULL_BYTES = 0x01,
  // Omit the enclosing quotes when the result needs none.
  QA_ELIDE_OUTER_QUOTES = 0x02,
  // In the c style, break up the C language's trigraphs.
  QA_SPLIT_TRIGRAPHS = 0x04
};

// External style names in value order, ended by a null entry, and their values: the word
// table of --quoting-style and QUOTING_STYLE.
extern char const *const quoting_style_args[];
extern enum quoting_style const quoting_style_vals[];

// How to quote. A plain value: copy it freely.
struct quoting_options {
  enum quoting_style style;
  int flags;  // or of quoting_flags
  // Bit (c % 32) of word (c / 32) set: byte c is escaped (or forces the quotes).
  uint32_t quote_these_too[8];
  char const *left_quote;   // custom style only
  char const *right_quote;  // custom style only
};

// Locale style, no flags, empty set: what quote() and its relatives use.
extern struct quoting_options quote_quoting_options;

// Everywhere below a null options pointer means the all-zero default options
// (literal style, no flags, empty set).

// A heap copy (caller frees) of *o or of the default options.
struct quoting_options *clone_quoting_options(struct quoting_options const *o);
enum quoting_style get_quoting_style(struct quoting_options const *o);
void set_quoting_style(struct quoting_options *o, enum quoting_style s);
// Sets the set bit of byte c to (i & 1); returns its previous value (0 or 1).
int set_char_quoting(struct quoting_options *o, char c, int i);
// Replaces the flags; returns the previous ones.
int set_quoting_flags(struct quoting_options *o, int i);
// Selects the custom style with the given quotes (kept by pointer); null quotes abort.
void set_custom_quoting(struct quoting_options *o, char const *left_quote,
                        char const *right_quote);
// A zeroed record with style s; the custom style aborts.
struct quoting_options quoting_options_from_style(enum quoting_style s);

// Quotes the argsize bytes at arg (argsize SIZE_MAX: up to the first NUL) into buffer, storing
// at most buffersize bytes and a terminating NUL only when everything fits. Returns the length
// of the whole quoted form, without the NUL: a result >= buffersize means it was cut short.
size_t quotearg_buffer(char *buffer, size_t buffersize, char const *arg, size_t argsize,
                       struct quoting_options const *o);

// The quoted form in new heap memory (caller frees); its length goes to *size when size is
// non-null. Without a size pointer NUL bytes are dropped where the style allows.
char *quotearg_alloc_mem(char const *arg, size_t argsize, size_t *size,
                         struct quoting_options const *o);
char *quotearg_alloc(char const *arg, size_t argsize, struct quoting_options const *o);

// Frees every slot buffer and returns the slots to their initial state.
void quotearg_free();

// Slot wrappers: the result lives in slot n's buffer (slot 0 for the forms without n) until
// the next call on the same slot or quotearg_free; the caller never frees it. NUL bytes of
// the input are dropped where the style allows. The forms without a size stop at the first
// NUL. A negative n aborts.
char *quotearg_n(int n, char const *arg);
char *quotearg_n_mem(int n, char const *arg, size_t argsize);
char *quotearg(char const *arg);
char *quotearg_mem(char const *arg, size_t argsize);
char *quotearg_n_style(int n, enum quoting_style s, char const *arg);
char *quotearg_n_style_mem(int n, enum quoting_style s, char const *arg, size_t argsize);
char *quotearg_style(enum quoting_style s, char const *arg);
char *quotearg_style_mem(enum quoting_style s, char const *arg, size_t argsize);
// The default options with byte ch (or ':') added to the set.
char *quotearg_char(char const *arg, char ch);
char *quotearg_char_mem(char const *arg, size_t argsize, char ch);
char *quotearg_colon(char const *arg);
char *quotearg_colon_mem(char const *arg, size_t argsize);
// Style s with ':' added to the set.
char *quotearg_n_style_colon(int n, enum quoting_style s, char const *arg);
// The custom style with the given quotes; null quotes abort.
char *quotearg_n_custom(int n, char const *left_quote, char const *right_quote,
                        char const *arg);
char *quotearg_n_custom_mem(int n, char const *left_quote, char const *right_quote,
                            char const *arg, size_t argsize);
char *quotearg_custom(char const *left_quote, char const *right_quote, char const *arg);
char *quotearg_custom_mem(char const *left_quote, char const *right_quote, char const *arg,
                          size_t argsize);
// Options given by pointer (null: the default options), into slot n.
char *quotearg_n_options(int n, char const *arg, size_t argsize,
                         struct quoting_options const *o);

// The locale style (quote_quoting_options): ‘name’ in a UTF-8 locale, 'name' otherwise.
char const *quote_n_mem(int n, char const *arg, size_t argsize);
char const *quote_n(int n, char const *arg);
char const *quote_mem(char const *arg, size_t argsize);
char const *quote(char const *arg);

}  // namespace tessu
