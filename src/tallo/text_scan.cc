#include "src/tallo/text_scan.h"

#include <ctype.h>
#include <langinfo.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <wctype.h>

#include <algorithm>
#include <array>
#include <string>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// GCC 12 takes the deliberately undefined start values inside its own AVX-512 intrinsics for
// uninitialised variables.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define TALLO_INLINE inline __attribute__((always_inline))

namespace tallo {

namespace {

// One byte of cached knowledge about a character: its effect on words and lines and its
// display width. Zero means "not looked up yet".
enum : uint8_t {
  e_word = 1,     // printable, not a space: starts or continues a word
  e_sep = 2,      // ends a word
  e_nl = 4,       // newline (also e_sep)
  e_reset = 8,    // carriage return or form feed: column back to 0 (also e_sep)
  e_tab = 16,     // tab (also e_sep)
  e_w1 = 32,      // display width 1 (with e_w2: 3)
  e_w2 = 64,      // display width 2
  e_known = 128,
};

uint8_t entry_for(bool printable, bool space, int width) {
  if (!printable) return e_known;
  uint8_t e = e_known | (space ? e_sep : e_word);
  if (width > 0) e |= static_cast<uint8_t>(std::min(width, 3) * e_w1);
  return e;
}

// The characters whose effect is fixed whatever the locale says of them; 0 for the others.
uint8_t fixed_entry(unsigned c) {
  switch (c) {
    case '\n': return e_known | e_sep | e_nl;
    case '\r':
    case '\f': return e_known | e_sep | e_reset;
    case '\t': return e_known | e_sep | e_tab;
    case ' ': return e_known | e_sep | e_w1;
    case '\v': return e_known | e_sep;
    default: return 0;
  }
}

constexpr uint32_t is_basic_table[8] = {0x00001a00, 0xffffffef, 0xfffffffe, 0x7ffffffe,
                                        0,          0,          0,          0};
bool is_basic(unsigned c) { return (is_basic_table[c >> 5] >> (c & 31)) & 1; }

// How the C library's UTF-8 decoder draws the line between valid and invalid sequences: the
// largest code point it accepts (some accept the old five- and six-byte forms) and whether
// encoded surrogates pass.
struct utf8_model {
  uint32_t max_cp = 0x10FFFF;
  bool surrogates = false;
  uint8_t length[256];  // sequence length by lead byte; 0 for a byte that cannot lead
  uint8_t second_lo[256], second_hi[256];  // allowed range of the second byte
};

// The model's rules for lead bytes 0xC0 to 0xFF, indexed by lead - 0xC0, for the vector
// decoder: the length (0: invalid; 7: a five- or six-byte form, left to the scalar decoder)
// and the second byte's range.
struct lead_tables {
  alignas(64) uint8_t length[64];
  alignas(64) uint8_t second_lo[64];
  alignas(64) uint8_t second_hi[64];
};

struct locale_tables {
  std::string locale_name;
  lead_tables leads;
  bool supported = false;
  scan_mode mode = scan_mode::single_byte;
  utf8_model utf8;
  alignas(64) uint8_t byte_entry[256];
  bool vector_ok = false;  // the byte entries below 0x80 fit the vector classifier
  bool widths = false;     // entries carry display widths (wcwidth is called only then)
  alignas(32) uint8_t word_lo[32], sep_lo[32], w1_lo[32], hi_bit[32];
};

locale_tables tables;
// Entries of code points in UTF-8 mode, filled on first sight (2 MiB of zero pages until
// then): every value a four-byte form can carry, so that its lookup needs no bounds check;
// the padding lets a vector gather read four bytes at any entry.
constexpr uint32_t cp_limit = 0x200000;
alignas(64) uint8_t cp_entry[cp_limit + 4];
// Whether any entry was made since the table was last cleared: clearing a clean table would
// only bring its zero pages into memory.
bool cp_entry_dirty = false;

// For each lead byte of a two-byte form (indexed by its low six bits), the entry that all 64
// of its characters share, e_mixed when they differ, 0 when not worked out yet.
constexpr uint8_t e_mixed = 1;  // never an entry: those all have e_known
alignas(64) uint8_t row2_entry[64];

void clear_cp_entries() {
  memset(row2_entry, 0, sizeof row2_entry);
  if (!cp_entry_dirty) return;
  memset(cp_entry, 0, sizeof cp_entry);
  cp_entry_dirty = false;
}

void build_model(utf8_model *m) {
  memset(m->length, 0, sizeof m->length);
  for (unsigned b = 0; b < 256; ++b) {
    m->second_lo[b] = 0x80;
    m->second_hi[b] = 0xBF;
  }
  for (unsigned b = 0xC2; b <= 0xDF; ++b) m->length[b] = 2;
  for (unsigned b = 0xE0; b <= 0xEF; ++b) m->length[b] = 3;
  m->second_lo[0xE0] = 0xA0;
  if (!m->surrogates) m->second_hi[0xED] = 0x9F;
  unsigned last4 = m->max_cp >= 0x1FFFFF ? 0xF7 : 0xF4;
  for (unsigned b = 0xF0; b <= last4; ++b) m->length[b] = 4;
  m->second_lo[0xF0] = 0x90;
  if (m->max_cp == 0x10FFFF) m->second_hi[0xF4] = 0x8F;
  if (m->max_cp >= 0x3FFFFFF) {
    for (unsigned b = 0xF8; b <= 0xFB; ++b) m->length[b] = 5;
    m->second_lo[0xF8] = 0x88;
  }
  if (m->max_cp >= 0x7FFFFFFF) {
    m->length[0xFC] = m->length[0xFD] = 6;
    m->second_lo[0xFC] = 0x84;
  }
}

constexpr int incomplete = -1;

// Length of the valid sequence at p (its code point in *cp), 0 when the first byte does not
// start one, or `incomplete` when the n available bytes are a valid start of one.
TALLO_INLINE int decode_utf8(utf8_model const &m, unsigned char const *p, size_t n,
                             uint32_t *cp) {
  unsigned b0 = p[0];
  int len = m.length[b0];
  if (len == 0) return 0;
  if (n < 2) return incomplete;
  unsigned b1 = p[1];
  if (b1 < m.second_lo[b0] || b1 > m.second_hi[b0]) return 0;
  uint32_t v = (b0 & (0x7Fu >> len)) << 6 | (b1 & 0x3F);
  for (int i = 2; i < len; ++i) {
    if (static_cast<size_t>(i) >= n) return incomplete;
    unsigned b = p[i];
    if ((b & 0xC0) != 0x80) return 0;
    v = v << 6 | (b & 0x3F);
  }
  *cp = v;
  return len;
}

// Compares the model with mbrtowc on the sequences where decoders differ.
bool model_matches_library(utf8_model const &m) {
  static char const *const probes[] = {
      "\xC0\x80", "\xC1\xBF", "\xC2\x80", "\xDF\xBF", "\xE0\x80\x80", "\xE0\x9F\xBF",
      "\xE0\xA0\x80", "\xED\x9F\xBF", "\xED\xA0\x80", "\xED\xBF\xBF", "\xEE\x80\x80",
      "\xEF\xBF\xBF", "\xF0\x80\x80\x80", "\xF0\x8F\xBF\xBF", "\xF0\x90\x80\x80",
      "\xF4\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF7\xBF\xBF\xBF", "\xF8\x80\x80\x80\x80",
      "\xF8\x87\xBF\xBF\xBF", "\xF8\x88\x80\x80\x80", "\xFB\xBF\xBF\xBF\xBF",
      "\xFC\x80\x80\x80\x80\x80", "\xFC\x83\xBF\xBF\xBF\xBF", "\xFC\x84\x80\x80\x80\x80",
      "\xFD\xBF\xBF\xBF\xBF\xBF", "\xFE\x80", "\xFF\x80", "\x80\x80", "\xBF\x80",
      "\xC2\x41", "\xE1\x80\x41", "\xF1\x80\x80\x41", "\xE1\xC0\x80"};
  for (char const *probe : probes) {
    size_t n = strlen(probe);
    mbstate_t st;
    memset(&st, 0, sizeof st);
    wchar_t wc;
    size_t r = mbrtowc(&wc, probe, n, &st);
    uint32_t cp = 0;
    int len = decode_utf8(m, reinterpret_cast<unsigned char const *>(probe), n, &cp);
    bool lib_valid = r != static_cast<size_t>(-1) && r != static_cast<size_t>(-2);
    if (lib_valid != (len > 0)) return false;
    if (lib_valid && (r != static_cast<size_t>(len) || static_cast<uint32_t>(wc) != cp))
      return false;
  }
  for (unsigned c = 0; c < 0x80; ++c) {
    char s[1] = {static_cast<char>(c)};
    mbstate_t st;
    memset(&st, 0, sizeof st);
    wchar_t wc;
    size_t r = mbrtowc(&wc, s, 1, &st);
    if (r != (c == 0 ? 0u : 1u) || static_cast<unsigned>(wc) != c) return false;
  }
  return true;
}

bool valid_in_library(char const *s) {
  mbstate_t st;
  memset(&st, 0, sizeof st);
  wchar_t wc;
  size_t n = strlen(s);
  return mbrtowc(&wc, s, n, &st) == n;
}

bool probe_utf8(utf8_model *m) {
  char const *codeset = nl_langinfo(CODESET);
  if (strcmp(codeset, "UTF-8") != 0 || sizeof(wchar_t) < 4) return false;
  m->surrogates = valid_in_library("\xED\xA0\x80");
  if (valid_in_library("\xFC\x84\x80\x80\x80\x80"))
    m->max_cp = 0x7FFFFFFF;
  else if (valid_in_library("\xF8\x88\x80\x80\x80"))
    m->max_cp = 0x3FFFFFF;
  else if (valid_in_library("\xF7\xBF\xBF\xBF"))
    m->max_cp = 0x1FFFFF;
  else
    m->max_cp = 0x10FFFF;
  build_model(m);
  if (!model_matches_library(*m)) return false;
  for (unsigned b = 0xC0; b < 0x100; ++b) {
    unsigned len = m->length[b];
    tables.leads.length[b - 0xC0] = static_cast<uint8_t>(len > 4 ? 7 : len);
    tables.leads.second_lo[b - 0xC0] = m->second_lo[b];
    tables.leads.second_hi[b - 0xC0] = m->second_hi[b];
  }
  // A basic byte is classified with the single-byte functions, and with the wide ones right
  // after an invalid byte; the fast scanner relies on both giving the same answer.
  for (unsigned c = 0; c < 0x80; ++c) {
    if (!is_basic(c)) continue;
    bool printable = isprint(static_cast<int>(c)) != 0;
    if (printable != (iswprint(c) != 0) || (isspace(static_cast<int>(c)) != 0) != (iswspace(c) != 0))
      return false;
    if (printable && wcwidth(static_cast<wchar_t>(c)) != 1) return false;
  }
  return true;
}

void build_byte_entries(scan_mode mode) {
  for (unsigned c = 0; c < 256; ++c) {
    uint8_t e = fixed_entry(c);
    if (e == 0) {
      if (mode == scan_mode::single_byte || is_basic(c))
        e = entry_for(isprint(static_cast<int>(c)) != 0, isspace(static_cast<int>(c)) != 0, 1);
      else if (c < 0x80)
        e = entry_for(iswprint(c) != 0, iswspace(c) != 0, tables.widths ? wcwidth(static_cast<wchar_t>(c)) : 0);
      else
        e = e_known;  // never used: in UTF-8 these bytes are decoded
    }
    tables.byte_entry[c] = e;
  }
}

// Nibble tables for the vector classifier: byte b (below 0x80) is in a set when
// lo[b & 15] & hi_bit[b >> 4] is nonzero; bytes from 0x80 have no hi_bit and fall in none.
void build_vector_tables() {
  tables.vector_ok = true;
  memset(tables.word_lo, 0, sizeof tables.word_lo);
  memset(tables.sep_lo, 0, sizeof tables.sep_lo);
  memset(tables.w1_lo, 0, sizeof tables.w1_lo);
  memset(tables.hi_bit, 0, sizeof tables.hi_bit);
  for (unsigned h = 0; h < 8; ++h) tables.hi_bit[h] = tables.hi_bit[h + 16] = uint8_t(1u << h);
  for (unsigned c = 0; c < 0x80; ++c) {
    uint8_t e = tables.byte_entry[c];
    auto bit = static_cast<uint8_t>(1u << (c >> 4));
    unsigned lo = c & 15;
    if (e & e_word) tables.word_lo[lo] |= bit;
    if (e & e_sep) tables.sep_lo[lo] |= bit;
    if (e & e_w1) tables.w1_lo[lo] |= bit;
    if (e & e_w2) tables.vector_ok = false;
  }
  memcpy(tables.word_lo + 16, tables.word_lo, 16);
  memcpy(tables.sep_lo + 16, tables.sep_lo, 16);
  memcpy(tables.w1_lo + 16, tables.w1_lo, 16);
}

uint8_t compute_cp_entry(uint32_t cp) {
  if (cp < 0x80) return tables.byte_entry[cp];
  auto wc = static_cast<wint_t>(cp);
  return entry_for(iswprint(wc) != 0, iswspace(wc) != 0,
                   tables.widths ? wcwidth(static_cast<wchar_t>(cp)) : 0);
}

__attribute__((noinline)) uint8_t fill_entry(uint32_t cp) {
  cp_entry_dirty = true;
  return cp_entry[cp] = compute_cp_entry(cp);
}

// REQUIRES: cp < cp_limit.
TALLO_INLINE uint8_t cp_lookup_table(uint32_t cp) {
  uint8_t e = cp_entry[cp];
  return __builtin_expect(e != 0, 1) ? e : fill_entry(cp);
}

// Works out row2_entry for the two-byte forms led by `lead`.
__attribute__((noinline)) void fill_row2(unsigned lead) {
  uint32_t first = (lead & 0x1F) << 6;
  uint8_t e = cp_lookup_table(first);
  for (uint32_t cp = first + 1; cp < first + 64; ++cp)
    if (cp_lookup_table(cp) != e) e = e_mixed;
  row2_entry[lead & 63] = e;
}

TALLO_INLINE uint8_t cp_lookup(uint32_t cp) {
  return cp < cp_limit ? cp_lookup_table(cp) : compute_cp_entry(cp);
}

// The entry of the sequence of at most four bytes at p, without a branch on its length, which
// mixed scripts would mispredict.
// Stores the entry (0 for an invalid sequence) in *entry and returns 1 for a character, 0
// for an invalid sequence, or -1 when the lead byte needs the general decoder.
// REQUIRES: four readable bytes at p.
TALLO_INLINE int decode_utf8_short(utf8_model const &m, unsigned char const *p, uint8_t *entry) {
  static constexpr uint32_t continuation_bits[5] = {0, 0, 0, 0x00C00000, 0xC0C00000};
  uint32_t w;
  memcpy(&w, p, 4);
  unsigned b0 = w & 0xFF, b1 = w >> 8 & 0xFF;
  unsigned len = m.length[b0];
  if (len - 2 > 2) return len == 0 ? (*entry = 0, 0) : -1;
  uint32_t cont = continuation_bits[len];
  bool ok = (b1 >= m.second_lo[b0]) & (b1 <= m.second_hi[b0]) & ((w & cont) == (cont & 0x80808080));
  uint32_t v = (b0 & (0x7Fu >> len)) << 18 | (b1 & 0x3F) << 12 | (w >> 16 & 0x3F) << 6 | (w >> 24 & 0x3F);
  uint32_t cp = ok ? v >> (6 * (4 - len)) : 0;
  if (__builtin_expect(cp >= cp_limit, 0)) return -1;
  uint8_t e = cp_lookup_table(cp);
  *entry = ok ? e : 0;
  return ok;
}

}  // namespace

bool text_scan_supported(scan_mode *mode) {
  char const *name = setlocale(LC_CTYPE, nullptr);
  std::string current = name ? name : "";
  if (tables.locale_name != current || current.empty()) {
    tables.locale_name = current;
    tables.widths = false;
    clear_cp_entries();
    if (MB_CUR_MAX == 1) {
      tables.supported = true;
      tables.mode = scan_mode::single_byte;
    } else {
      tables.mode = scan_mode::utf8;
      tables.supported = probe_utf8(&tables.utf8);
    }
    if (tables.supported) {
      build_byte_entries(tables.mode);
      build_vector_tables();
    }
  }
  *mode = tables.mode;
  return tables.supported;
}

namespace {

// Entries made without widths are made again, with them, for the first scanner that wants them.
void ensure_widths() {
  if (tables.widths) return;
  tables.widths = true;
  clear_cp_entries();
  build_byte_entries(tables.mode);
  build_vector_tables();
}

// The class bits of up to 64 consecutive byte positions, one bit per position; a multibyte
// character sets its bits at its first byte only.
struct masks {
  uint64_t word = 0, sep = 0, nl = 0, reset = 0, tab = 0, w1 = 0, w2 = 0;
  uint64_t chars = 0;
};

TALLO_INLINE void set_entry(masks *m, unsigned i, uint8_t e) {
  m->word |= uint64_t(e & 1) << i;
  m->sep |= uint64_t(e >> 1 & 1) << i;
  m->nl |= uint64_t(e >> 2 & 1) << i;
  m->reset |= uint64_t(e >> 3 & 1) << i;
  m->tab |= uint64_t(e >> 4 & 1) << i;
  m->w1 |= uint64_t(e >> 5 & 1) << i;
  m->w2 |= uint64_t(e >> 6 & 1) << i;
}

TALLO_INLINE void keep_below(masks *m, unsigned k) {
  uint64_t keep = k >= 64 ? ~uint64_t(0) : (uint64_t(1) << k) - 1;
  m->word &= keep;
  m->sep &= keep;
  m->nl &= keep;
  m->reset &= keep;
  m->tab &= keep;
  m->w1 &= keep;
  m->w2 &= keep;
}

TALLO_INLINE uint64_t popcount(uint64_t v) { return static_cast<uint64_t>(__builtin_popcountll(v)); }

}  // namespace

struct scan_engine {
  // The running counts, copied out of the scanner for the length of a loop so that they stay
  // in registers (measured: the plain-ASCII loop ran a quarter faster).
  struct running {
    uint64_t lines, words, chars, linelength, column, inside;
  };
  static running load(text_scanner const *s) {
    return {s->c_.lines, s->c_.words, s->c_.chars, s->c_.linelength, s->column_, s->inside_word_};
  }
  static void store(text_scanner *s, running const &r) {
    s->c_.lines = r.lines;
    s->c_.words = r.words;
    s->c_.chars = r.chars;
    s->c_.linelength = r.linelength;
    s->column_ = r.column;
    s->inside_word_ = r.inside;
  }

  // Counts the words that start in a whole block of 64 positions, by the rule of apply_k, and
  // carries the in-word state over to the next block.
  static TALLO_INLINE void count_block_words(running *r, uint64_t word, uint64_t sep) {
    uint64_t neutral = ~(word | sep);
    uint64_t in_word = word | (neutral & ~(neutral + (((word << 1) | r->inside) & neutral)));
    r->words += popcount(word & ~((in_word << 1) | r->inside));
    r->inside = in_word >> 63;
  }

  // Adds the first k positions of m (1 <= k <= 64) to the running counts.
  template <bool Width>
  static TALLO_INLINE void apply_k(running *s, masks const &m, unsigned k) {
    uint64_t valid = k >= 64 ? ~uint64_t(0) : (uint64_t(1) << k) - 1;
    s->lines += popcount(m.nl);
    s->chars += m.chars;
    // A word starts at a word position whose nearest non-neutral predecessor is a separator.
    // Neutral positions (unprintable characters, continuation bytes) take the state of what
    // precedes them: adding the run starts to the neutral mask carries through exactly the
    // runs that follow a word position.
    uint64_t neutral = ~(m.word | m.sep) & valid;
    uint64_t cin = s->inside;
    uint64_t run_starts = ((m.word << 1) | cin) & neutral;
    uint64_t in_word = m.word | (neutral & ~(neutral + run_starts));
    s->words += popcount(m.word & ~((in_word << 1) | cin));
    s->inside = in_word >> (k - 1) & 1;
    if (!Width) return;
    uint64_t all = popcount(m.w1 & valid) + 2 * popcount(m.w2 & valid);
    uint64_t ends = m.nl | m.reset;
    if (!m.tab && s->column + all <= s->linelength) {
      // No line of this block can be the longest yet: only the column after the last line end
      // matters, and the per-line loop, whose trip count varies from block to block, is skipped.
      unsigned last = ends ? 63 - static_cast<unsigned>(__builtin_clzll(ends)) : 0;
      uint64_t after = ends ? ~((uint64_t(2) << last) - 1) : ~uint64_t(0);
      uint64_t rest = valid & after;
      s->column = (ends ? 0 : s->column) + popcount(m.w1 & rest) + 2 * popcount(m.w2 & rest);
      return;
    }
    uint64_t special = ends | m.tab;
    uint64_t done = 0;
    while (special) {
      uint64_t bit = special & -special;
      uint64_t segment = (bit - 1) & ~done;
      s->column += popcount(m.w1 & segment) + 2 * popcount(m.w2 & segment);
      if (m.tab & bit) {
        s->column += 8 - s->column % 8;
      } else {
        s->linelength = std::max(s->linelength, s->column);
        s->column = 0;
      }
      done |= segment | bit;
      special ^= bit;
    }
    uint64_t rest = valid & ~done;
    s->column += popcount(m.w1 & rest) + 2 * popcount(m.w2 & rest);
  }

  static TALLO_INLINE void apply(text_scanner *s, masks const &m, unsigned k) {
    running r = load(s);
    if (s->want_width_)
      apply_k<true>(&r, m, k);
    else
      apply_k<false>(&r, m, k);
    store(s, r);
  }

  // Keeps the bytes from p on (an unfinished sequence) for the next piece.
  static void start_carry(text_scanner *s, unsigned char const *p, unsigned char const *end) {
    s->carried_ = static_cast<size_t>(end - p);
    memcpy(s->carry_, p, s->carried_);
  }

  // Adds one character's entry to the running counts, without a branch on the word state
  // (measured: a quarter faster on prose, whose words and spaces alternate).
  static TALLO_INLINE void add_entry(running *r, uint8_t e, bool width) {
    uint64_t is_word = e & e_word;
    uint64_t is_sep = e >> 1 & 1;
    r->words += is_word & ~r->inside;
    r->inside = is_word | (r->inside & (is_sep ^ 1));
    r->lines += e >> 2 & 1;
    if (!width) return;
    if (__builtin_expect(e & (e_nl | e_reset | e_tab), 0)) {
      if (e & e_tab) {
        r->column += 8 - r->column % 8;
      } else {
        r->linelength = std::max(r->linelength, r->column);
        r->column = 0;
      }
      return;
    }
    r->column += (e >> 5 & 1) + 2 * (e >> 6 & 1);
  }

  // Classifies the characters from p to end one by one; an unfinished sequence at the end is
  // carried. Returns the bytes consumed (all of them).
  static size_t scan_portable(text_scanner *s, unsigned char const *p, unsigned char const *end) {
    running r = load(s);
    bool width = s->want_width_;
    unsigned char const *q = p;
    if (s->mode_ == scan_mode::single_byte) {
      for (; q < end; ++q) add_entry(&r, tables.byte_entry[*q], width);
      r.chars += static_cast<uint64_t>(end - p);
    } else {
      while (q < end) {
        if (*q < 0x80) {
          add_entry(&r, tables.byte_entry[*q++], width);
          ++r.chars;
          continue;
        }
        uint32_t cp;
        int len = decode_utf8(tables.utf8, q, static_cast<size_t>(end - q), &cp);
        if (len > 0) {
          add_entry(&r, cp_lookup(cp), width);
          ++r.chars;
          q += len;
        } else if (len == 0) {
          ++q;
        } else {
          start_carry(s, q, end);
          break;
        }
      }
    }
    store(s, r);
    return static_cast<size_t>(end - p);
  }

  // Sets the bits of the bytes from 0x80 in `high`, decoding UTF-8 sequences at the starts
  // among them (`continuation` marks the bytes that start nothing; see entries_avx512). Returns
  // the bytes consumed: 64, or up to `end` when an unfinished sequence is carried.
  static TALLO_INLINE size_t add_high_bytes(text_scanner *s, unsigned char const *p,
                                            unsigned char const *end, uint64_t high,
                                            uint64_t continuation, masks *m) {
    if (s->mode_ == scan_mode::single_byte) {
      for (; high; high &= high - 1) {
        auto i = static_cast<unsigned>(__builtin_ctzll(high));
        set_entry(m, i, tables.byte_entry[p[i]]);
      }
      m->chars = 64;
      apply(s, *m, 64);
      return 64;
    }
    uint64_t multibyte = 0;
    uint64_t ascii = ~high;
    for (uint64_t h = high & ~continuation; h; h &= h - 1) {
      auto i = static_cast<unsigned>(__builtin_ctzll(h));
      uint8_t e;
      if (__builtin_expect(end - p - i >= 4, 1) && decode_utf8_short(tables.utf8, p + i, &e) >= 0) {
        set_entry(m, i, e);
        multibyte += e != 0;
        continue;
      }
      uint32_t cp;
      int len = decode_utf8(tables.utf8, p + i, static_cast<size_t>(end - p) - i, &cp);
      if (len > 0) {
        set_entry(m, i, cp_lookup(cp));
        ++multibyte;
      } else if (len == incomplete) {
        keep_below(m, i);
        m->chars = multibyte + popcount(ascii & ((uint64_t(1) << i) - 1));
        if (i) apply(s, *m, i);
        start_carry(s, p + i, end);
        return static_cast<size_t>(end - p);
      }
    }
    m->chars = multibyte + popcount(ascii);
    apply(s, *m, 64);
    return 64;
  }

#if defined(__x86_64__)
  // Positions of the 32 bytes whose nibble lookups meet (see build_vector_tables).
  __attribute__((target("avx2"), always_inline)) static inline uint64_t member(
      __m256i table, __m256i lo, __m256i hb) {
    __m256i hit = _mm256_and_si256(_mm256_shuffle_epi8(table, lo), hb);
    return ~uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hit, _mm256_setzero_si256())))) &
           0xFFFFFFFF;
  }
  __attribute__((target("avx2"), always_inline)) static inline uint64_t equal(__m256i v, char c) {
    return uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(c))));
  }

  // Classifies the bytes below 0x80 of 64 bytes with nibble-table lookups (measured: over
  // twenty times the portable loop on plain ASCII). REQUIRES: end - p >= 64.
  __attribute__((target("avx2,bmi,popcnt"))) static size_t scan_vector(
      text_scanner *s, unsigned char const *p, unsigned char const *end) {
    __m256i const low_nibble = _mm256_set1_epi8(0x0F);
    __m256i const hi_bit = _mm256_load_si256(reinterpret_cast<__m256i const *>(tables.hi_bit));
    __m256i const word_lo =
        _mm256_load_si256(reinterpret_cast<__m256i const *>(tables.word_lo));
    __m256i const sep_lo = _mm256_load_si256(reinterpret_cast<__m256i const *>(tables.sep_lo));
    masks m;
    uint64_t high = 0, continuation = 0;
    for (int half = 0; half < 2; ++half) {
      __m256i v = _mm256_loadu_si256(reinterpret_cast<__m256i const *>(p + 32 * half));
      __m256i lo = _mm256_and_si256(v, low_nibble);
      __m256i hb = _mm256_shuffle_epi8(hi_bit, _mm256_and_si256(_mm256_srli_epi16(v, 4), low_nibble));
      unsigned shift = 32 * half;
      high |= uint64_t(uint32_t(_mm256_movemask_epi8(v))) << shift;
      __m256i top_bits = _mm256_and_si256(v, _mm256_set1_epi8(static_cast<char>(0xC0)));
      continuation |= uint64_t(uint32_t(_mm256_movemask_epi8(
                          _mm256_cmpeq_epi8(top_bits, _mm256_set1_epi8(static_cast<char>(0x80))))))
                      << shift;
      m.word |= member(word_lo, lo, hb) << shift;
      m.sep |= member(sep_lo, lo, hb) << shift;
      m.nl |= equal(v, '\n') << shift;
      if (s->want_width_) {
        __m256i const w1_lo = _mm256_load_si256(reinterpret_cast<__m256i const *>(tables.w1_lo));
        m.w1 |= member(w1_lo, lo, hb) << shift;
        m.reset |= (equal(v, '\r') | equal(v, '\f')) << shift;
        m.tab |= equal(v, '\t') << shift;
      }
    }
    if (high) return add_high_bytes(s, p, end, high, continuation, &m);
    m.chars = 64;
    apply(s, m, 64);
    return 64;
  }

  template <bool Width>
  __attribute__((target("avx2,bmi,popcnt"))) static unsigned char const *run_avx2(
      text_scanner *s, unsigned char const *p, unsigned char const *end) {
    __m256i const low_nibble = _mm256_set1_epi8(0x0F);
    __m256i const hi_bit = _mm256_load_si256(reinterpret_cast<__m256i const *>(tables.hi_bit));
    __m256i const word_lo = _mm256_load_si256(reinterpret_cast<__m256i const *>(tables.word_lo));
    __m256i const sep_lo = _mm256_load_si256(reinterpret_cast<__m256i const *>(tables.sep_lo));
    running r = load(s);
    while (end - p >= 64 && !s->carried_) {
      __m256i v0 = _mm256_loadu_si256(reinterpret_cast<__m256i const *>(p));
      __m256i v1 = _mm256_loadu_si256(reinterpret_cast<__m256i const *>(p + 32));
      if (Width || (_mm256_movemask_epi8(_mm256_or_si256(v0, v1)) != 0)) {
        store(s, r);
        p += scan_vector(s, p, end);
        r = load(s);
        continue;
      }
      // Plain ASCII without line widths: the whole block in registers.
      __m256i lo0 = _mm256_and_si256(v0, low_nibble), lo1 = _mm256_and_si256(v1, low_nibble);
      __m256i hb0 = _mm256_shuffle_epi8(hi_bit, _mm256_and_si256(_mm256_srli_epi16(v0, 4), low_nibble));
      __m256i hb1 = _mm256_shuffle_epi8(hi_bit, _mm256_and_si256(_mm256_srli_epi16(v1, 4), low_nibble));
      uint64_t word = member(word_lo, lo0, hb0) | member(word_lo, lo1, hb1) << 32;
      uint64_t sep = member(sep_lo, lo0, hb0) | member(sep_lo, lo1, hb1) << 32;
      r.lines += popcount(equal(v0, '\n') | equal(v1, '\n') << 32);
      r.chars += 64;
      count_block_words(&r, word, sep);
      p += 64;
    }
    store(s, r);
    return p;
  }
#endif

#if defined(__x86_64__)
  // The entries of the characters whose first bytes are at the positions `leads` (all from
  // 0xC0) of the 64 bytes at p, decoded and looked up sixteen at a time (measured: more than
  // twice as fast as the scalar decoder on mixed scripts). Adds their bits to the masks and the valid ones to
  // *chars. Returns false, having changed nothing, for what it leaves to the scalar decoder:
  // five- and six-byte forms and code points above U+10FFFF.
  // REQUIRES: end - p >= 67, so every sequence starting in the block is complete.
  __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,avx512cd,bmi,bmi2,popcnt"), always_inline))
  static inline bool multibyte_vector(unsigned char const *p, unsigned char const *end, uint64_t leads,
                               uint64_t *word, uint64_t *sep, uint64_t *w1, uint64_t *w2,
                               uint64_t *chars) {
    static constexpr uint32_t continuation_bits[16] = {0, 0, 0, 0x00C00000, 0xC0C00000};
    alignas(64) static constexpr uint8_t positions[64] = {
        0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
        22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
        44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};
    auto rest = static_cast<size_t>(end - p) - 64;
    __m512i const lo = _mm512_loadu_si512(p);
    __m512i const hi = _mm512_maskz_loadu_epi8(rest >= 64 ? ~0ULL : (1ULL << rest) - 1, p + 64);
    __m512i const index = _mm512_load_si512(positions);
    __m512i const len_table = _mm512_load_si512(tables.leads.length);
    __m512i const lo_table = _mm512_load_si512(tables.leads.second_lo);
    __m512i const hi_table = _mm512_load_si512(tables.leads.second_hi);
    __m512i const cont_table = _mm512_loadu_si512(continuation_bits);
    __m512i const byte = _mm512_set1_epi32(0xFF);
    __m512i const six = _mm512_set1_epi32(0x3F);
    uint64_t add_word = 0, add_sep = 0, add_w1 = 0, add_w2 = 0, valid_chars = 0;
    while (leads) {
      uint64_t group = _pdep_u64(0xFFFF, leads);  // the first sixteen
      leads &= ~group;
      auto lanes = static_cast<__mmask16>((1u << popcount(group)) - 1);
      __m512i q = _mm512_cvtepu8_epi32(
          _mm512_castsi512_si128(_mm512_maskz_compress_epi8(group, index)));
      // Each lane gets the four bytes from its character's start.
      __m512i idx = _mm512_or_si512(_mm512_or_si512(q, _mm512_slli_epi32(q, 8)),
                                    _mm512_or_si512(_mm512_slli_epi32(q, 16), _mm512_slli_epi32(q, 24)));
      idx = _mm512_add_epi32(idx, _mm512_set1_epi32(0x03020100));
      __m512i w = _mm512_permutex2var_epi8(lo, idx, hi);
      // The lead byte is 0xC0 or above, so its low six bits index the lead tables.
      __m512i len = _mm512_and_si512(_mm512_permutexvar_epi8(w, len_table), byte);
      if (_mm512_mask_cmpeq_epi32_mask(lanes, len, _mm512_set1_epi32(7))) return false;
      __m512i b1 = _mm512_and_si512(_mm512_srli_epi32(w, 8), byte);
      __mmask16 ok = _mm512_mask_cmpneq_epi32_mask(lanes, len, _mm512_setzero_si512());
      ok = _mm512_mask_cmpge_epu32_mask(
          ok, b1, _mm512_and_si512(_mm512_permutexvar_epi8(w, lo_table), byte));
      ok = _mm512_mask_cmple_epu32_mask(
          ok, b1, _mm512_and_si512(_mm512_permutexvar_epi8(w, hi_table), byte));
      __m512i cont = _mm512_permutexvar_epi32(len, cont_table);
      ok = _mm512_mask_cmpeq_epi32_mask(ok, _mm512_and_si512(w, cont),
                                        _mm512_and_si512(cont, _mm512_set1_epi32(0x80808080)));
      __m512i lead_bits = _mm512_srlv_epi32(_mm512_set1_epi32(0x7F), len);
      __m512i v = _mm512_or_si512(
          _mm512_or_si512(_mm512_slli_epi32(_mm512_and_si512(w, lead_bits), 18),
                          _mm512_slli_epi32(_mm512_and_si512(b1, six), 12)),
          _mm512_or_si512(_mm512_slli_epi32(_mm512_and_si512(_mm512_srli_epi32(w, 16), six), 6),
                          _mm512_and_si512(_mm512_srli_epi32(w, 24), six)));
      __m512i missing_bytes = _mm512_sub_epi32(_mm512_set1_epi32(4), len);
      __m512i shift = _mm512_add_epi32(_mm512_slli_epi32(missing_bytes, 2),
                                       _mm512_slli_epi32(missing_bytes, 1));
      __m512i cp = _mm512_maskz_srlv_epi32(ok, v, shift);
      if (_mm512_mask_cmpge_epu32_mask(ok, cp, _mm512_set1_epi32(cp_limit))) return false;
      __m512i e = _mm512_and_si512(_mm512_mask_i32gather_epi32(_mm512_setzero_si512(), ok, cp, cp_entry, 1), byte);
      if (__mmask16 missing = _mm512_mask_cmpeq_epi32_mask(ok, e, _mm512_setzero_si512())) {
        alignas(64) uint32_t cps[16];
        _mm512_store_si512(cps, cp);
        for (unsigned m = missing; m; m &= m - 1) fill_entry(cps[__builtin_ctz(m)]);
        e = _mm512_and_si512(_mm512_mask_i32gather_epi32(_mm512_setzero_si512(), ok, cp, cp_entry, 1), byte);
      }
      add_word |= _pdep_u64(_mm512_test_epi32_mask(e, _mm512_set1_epi32(e_word)), group);
      add_sep |= _pdep_u64(_mm512_test_epi32_mask(e, _mm512_set1_epi32(e_sep)), group);
      add_w1 |= _pdep_u64(_mm512_test_epi32_mask(e, _mm512_set1_epi32(e_w1)), group);
      add_w2 |= _pdep_u64(_mm512_test_epi32_mask(e, _mm512_set1_epi32(e_w2)), group);
      valid_chars += popcount(ok);
    }
    *word |= add_word;
    *sep |= add_sep;
    *w1 |= add_w1;
    *w2 |= add_w2;
    *chars += valid_chars;
    return true;
  }
#endif

#if defined(__x86_64__)
  // The class bits of a block of 64 bytes: bytes below 0x80 by a 128-entry table lookup, the
  // characters from 0x80 by the vector decoder, or one at a time where it declines (measured:
  // plain ASCII is counted in about half the time its copying in takes). Sets *k to the
  // positions that count and returns the bytes consumed.
  __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,avx512cd,bmi,bmi2,popcnt"), always_inline)) static inline size_t
  entries_avx512(text_scanner *s, unsigned char const *p, unsigned char const *end,
                 __m512i table_lo, __m512i table_hi, masks *m, unsigned *k) {
    __m512i v = _mm512_loadu_si512(p);
    uint64_t high = _mm512_movepi8_mask(v);
    __m512i ent = _mm512_maskz_permutex2var_epi8(~high, table_lo, v, table_hi);
    size_t consumed = 64;
    *k = 64;
    uint64_t chars = popcount(~high);
    // Entries of the characters from 0x80, gathered as bits (they are never newlines,
    // carriage returns, form feeds or tabs).
    uint64_t word = 0, sep = 0, w1 = 0, w2 = 0;
    auto add = [&](unsigned i, uint8_t e) {
      word |= uint64_t(e & e_word) << i;
      sep |= uint64_t(e >> 1 & 1) << i;
      w1 |= uint64_t(e >> 5 & 1) << i;
      w2 |= uint64_t(e >> 6 & 1) << i;
    };
    if (high) {
      if (s->mode_ == scan_mode::single_byte) {
        for (uint64_t h = high; h; h &= h - 1) {
          auto i = static_cast<unsigned>(__builtin_ctzll(h));
          add(i, tables.byte_entry[p[i]]);
        }
        chars = 64;
      } else {
        // Every character starts at a byte that is not a continuation byte, and a
        // continuation byte never starts one: decoding at each start by itself gives what a
        // left-to-right decoder gives, without a chain from one character to the next.
        uint64_t continuation = _mm512_cmpeq_epi8_mask(
            _mm512_and_si512(v, _mm512_set1_epi8(static_cast<char>(0xC0))),
            _mm512_set1_epi8(static_cast<char>(0x80)));
        uint64_t leads = high & ~continuation;
        bool done = end - p >= 67 &&
                    multibyte_vector(p, end, leads, &word, &sep, &w1, &w2, &chars);
        for (uint64_t h = done ? 0 : leads; h; h &= h - 1) {
          auto i = static_cast<unsigned>(__builtin_ctzll(h));
          if (__builtin_expect(end - p - i >= 4, 1)) {
            uint8_t e;
            int ok = decode_utf8_short(tables.utf8, p + i, &e);
            if (ok >= 0) {
              add(i, e);
              chars += static_cast<unsigned>(ok);
              continue;
            }
          }
          uint32_t cp;
          int len = decode_utf8(tables.utf8, p + i, static_cast<size_t>(end - p) - i, &cp);
          if (len > 0) {
            add(i, cp_lookup(cp));
            ++chars;
          } else if (len == incomplete) {
            uint64_t below = (uint64_t(1) << i) - 1;
            chars -= popcount(~high & ~below);
            *k = i;
            start_carry(s, p + i, end);
            consumed = static_cast<size_t>(end - p);
            break;
          }
        }
      }
    }
    uint64_t keep = *k >= 64 ? ~uint64_t(0) : (uint64_t(1) << *k) - 1;
    m->word = (_mm512_test_epi8_mask(ent, _mm512_set1_epi8(e_word)) | word) & keep;
    m->sep = (_mm512_test_epi8_mask(ent, _mm512_set1_epi8(e_sep)) | sep) & keep;
    m->nl = _mm512_test_epi8_mask(ent, _mm512_set1_epi8(e_nl)) & keep;
    if (s->want_width_) {
      m->reset = _mm512_test_epi8_mask(ent, _mm512_set1_epi8(e_reset)) & keep;
      m->tab = _mm512_test_epi8_mask(ent, _mm512_set1_epi8(e_tab)) & keep;
      m->w1 = (_mm512_test_epi8_mask(ent, _mm512_set1_epi8(e_w1)) | w1) & keep;
      m->w2 = (_mm512_test_epi8_mask(ent, _mm512_set1_epi8(e_w2)) | w2) & keep;
    }
    m->chars = chars;
    return consumed;
  }

  template <bool Width>
  __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,avx512cd,bmi,bmi2,popcnt"), noinline)) static size_t
  mixed_block_avx512(text_scanner *s, unsigned char const *p, unsigned char const *end,
                     running *r) {
    __m512i table_lo = _mm512_loadu_si512(tables.byte_entry);
    __m512i table_hi = _mm512_loadu_si512(tables.byte_entry + 64);
    masks m;
    unsigned k;
    size_t used = entries_avx512(s, p, end, table_lo, table_hi, &m, &k);
    if (k) apply_k<Width>(r, m, k);
    return used;
  }

  template <bool Width>
  __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,avx512cd,bmi,bmi2,popcnt"))) static unsigned char const *
  run_avx512(text_scanner *s, unsigned char const *p, unsigned char const *end) {
    __m512i const table_lo = _mm512_loadu_si512(tables.byte_entry);
    __m512i const table_hi = _mm512_loadu_si512(tables.byte_entry + 64);
    __m512i const word_bit = _mm512_set1_epi8(e_word);
    __m512i const sep_bit = _mm512_set1_epi8(e_sep);
    __m512i const nl_bit = _mm512_set1_epi8(e_nl);
    running r = load(s);
    while (end - p >= 64 && !s->carried_) {
      __m512i v = _mm512_loadu_si512(p);
      if (_mm512_movepi8_mask(v) || Width) {
        p += mixed_block_avx512<Width>(s, p, end, &r);
        continue;
      }
      // Plain ASCII without line widths: the whole block in registers.
      __m512i ent = _mm512_permutex2var_epi8(table_lo, v, table_hi);
      uint64_t word = _mm512_test_epi8_mask(ent, word_bit);
      uint64_t sep = _mm512_test_epi8_mask(ent, sep_bit);
      r.lines += popcount(_mm512_test_epi8_mask(ent, nl_bit));
      r.chars += 64;
      count_block_words(&r, word, sep);
      p += 64;
    }
    store(s, r);
    return p;
  }
#endif

#if defined(__x86_64__)
  // The code point of the valid sequence of two to four bytes at p, from its first four bytes
  // read big-endian. REQUIRES: four readable bytes at p.
  __attribute__((target("bmi2,movbe"), always_inline)) static inline uint64_t code_point(
      unsigned char const *p) {
    // The bits that carry the code point, by lead byte.
    static constexpr auto masks = [] {
      std::array<uint64_t, 256> m{};
      for (unsigned b = 0xC0; b < 256; ++b)
        m[b] = b < 0xE0 ? 0x1F3F0000u : b < 0xF0 ? 0x0F3F3F00u : 0x073F3F3Fu;
      return m;
    }();
    uint32_t w;
    memcpy(&w, p, 4);
    return _pext_u64(__builtin_bswap32(w), masks[p[0]]);
  }

  // What a block of 64 bytes holds, before its characters from 0x80 are looked up.
  struct classified {
    __m512i ent;     // entries of the ASCII bytes and of the characters looked up by row
    uint64_t valid;  // where valid characters from 0x80 start
    uint64_t rest;   // those of them still to be looked up one by one
    uint64_t chars;
    bool general;    // holds a five- or six-byte form: left to mixed_block_avx512
  };

  // Judges each lead byte of the block at p by itself (three more bytes must follow it): a
  // lead starts a character exactly when its own sequence is valid, since continuation bytes
  // never start one. Its length and second-byte range come from the model's tables, its
  // continuation bytes from loads at p + 2 and p + 3. Two-byte characters whose lead byte
  // leads 64 alike take their entry from row2_entry.
  __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,avx512cd,bmi,bmi2,popcnt,movbe"), always_inline))
  static inline classified classify(unsigned char const *p, __m512i table_lo, __m512i table_hi,
                                    __m512i len_table, __m512i lo_table, __m512i hi_table,
                                    __m512i *row2_table) {
    __m512i const below_lead = _mm512_set1_epi8(static_cast<char>(0xC0));
    classified c;
    __m512i v = _mm512_loadu_si512(p);
    uint64_t high = _mm512_movepi8_mask(v);
    c.ent = _mm512_maskz_permutex2var_epi8(~high, table_lo, v, table_hi);
    c.chars = popcount(~high);
    c.valid = c.rest = 0;
    c.general = false;
    if (!high) return c;
    uint64_t starts = high & ~_mm512_cmplt_epi8_mask(v, below_lead);
    __m512i len = _mm512_maskz_permutexvar_epi8(starts, v, len_table);
    if (__builtin_expect(_mm512_cmpeq_epi8_mask(len, _mm512_set1_epi8(7)) != 0, 0)) {
      c.general = true;
      return c;
    }
    __m512i v1 = _mm512_loadu_si512(p + 1);
    uint64_t second_ok = _mm512_cmpge_epu8_mask(v1, _mm512_permutexvar_epi8(v, lo_table)) &
                         _mm512_cmple_epu8_mask(v1, _mm512_permutexvar_epi8(v, hi_table));
    uint64_t third = _mm512_cmplt_epi8_mask(_mm512_loadu_si512(p + 2), below_lead);
    uint64_t fourth = _mm512_cmplt_epi8_mask(_mm512_loadu_si512(p + 3), below_lead);
    uint64_t two = _mm512_cmpeq_epi8_mask(len, _mm512_set1_epi8(2));
    uint64_t valid = second_ok & (two | (_mm512_cmpeq_epi8_mask(len, _mm512_set1_epi8(3)) & third) |
                                  (_mm512_cmpeq_epi8_mask(len, _mm512_set1_epi8(4)) & third & fourth));
    c.chars += popcount(valid);
    two &= valid;
    __m512i rows = _mm512_maskz_permutexvar_epi8(two, v, *row2_table);
    if (__builtin_expect((_mm512_testn_epi8_mask(rows, rows) & two) != 0, 0)) {
      for (uint64_t h = _mm512_testn_epi8_mask(rows, rows) & two; h; h &= h - 1)
        fill_row2(p[__builtin_ctzll(h)]);
      *row2_table = _mm512_load_si512(row2_entry);
      rows = _mm512_maskz_permutexvar_epi8(two, v, *row2_table);
    }
    uint64_t by_row = _mm512_test_epi8_mask(rows, _mm512_set1_epi8(static_cast<char>(e_known)));
    c.ent = _mm512_mask_mov_epi8(c.ent, by_row, rows);
    c.valid = valid;
    c.rest = valid & ~by_row;
    return c;
  }

  // Adds a block of 64 entries to the running counts.
  template <bool Width>
  __attribute__((target("avx512f,avx512bw,popcnt,bmi"), always_inline)) static inline void
  add_block(running *r, __m512i ent, uint64_t chars) {
    masks m;
    m.word = _mm512_test_epi8_mask(ent, _mm512_set1_epi8(e_word));
    m.sep = _mm512_test_epi8_mask(ent, _mm512_set1_epi8(e_sep));
    m.nl = _mm512_test_epi8_mask(ent, _mm512_set1_epi8(e_nl));
    if (Width) {
      m.reset = _mm512_test_epi8_mask(ent, _mm512_set1_epi8(e_reset));
      m.tab = _mm512_test_epi8_mask(ent, _mm512_set1_epi8(e_tab));
      m.w1 = _mm512_test_epi8_mask(ent, _mm512_set1_epi8(e_w1));
      m.w2 = _mm512_test_epi8_mask(ent, _mm512_set1_epi8(e_w2));
    }
    m.chars = chars;
    apply_k<Width>(r, m, 64);
  }

  // UTF-8 text four blocks of 64 bytes at a time. The characters left to look up one by one
  // are gathered from all four into one list of positions, so that one loop, whose end is
  // mispredicted as its length varies, serves 256 bytes (measured: a loop per two blocks
  // was a sixth faster than one per block, and one per four a tenth faster again); their
  // entries are written over the others in memory and read back.
  // The table covers every code point a four-byte form can carry, so the loop needs no
  // bounds check; entries not made yet show as zeros afterwards and are made then.
  template <bool Width>
  __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,avx512cd,bmi,bmi2,popcnt,movbe"))) static unsigned char const *
  run_utf8_avx512(text_scanner *s, unsigned char const *p, unsigned char const *end) {
    __m512i const table_lo = _mm512_loadu_si512(tables.byte_entry);
    __m512i const table_hi = _mm512_loadu_si512(tables.byte_entry + 64);
    __m512i const len_table = _mm512_load_si512(tables.leads.length);
    __m512i const lo_table = _mm512_load_si512(tables.leads.second_lo);
    __m512i const hi_table = _mm512_load_si512(tables.leads.second_hi);
    constexpr unsigned blocks = 4;  // positions must fit in a byte
    alignas(64) static constexpr auto iota = [] {
      std::array<uint8_t, 64 * blocks> t{};
      for (unsigned i = 0; i < 64 * blocks; ++i) t[i] = static_cast<uint8_t>(i);
      return t;
    }();
    alignas(64) uint8_t entries[64 * blocks];
    alignas(64) uint8_t pos[64 * blocks + 64];
    __m512i row2_table = _mm512_load_si512(row2_entry);
    running r = load(s);
    while (end - p >= static_cast<ptrdiff_t>(64 * blocks + 3)) {
      if (!Width) {
        // Plain ASCII without line widths, block by block in registers as long as it lasts
        // (measured: a twelfth faster on ASCII prose than going through the four blocks).
        __m512i v = _mm512_loadu_si512(p);
        if (!_mm512_movepi8_mask(v)) {
          __m512i ent = _mm512_permutex2var_epi8(table_lo, v, table_hi);
          uint64_t word = _mm512_test_epi8_mask(ent, _mm512_set1_epi8(e_word));
          uint64_t sep = _mm512_test_epi8_mask(ent, _mm512_set1_epi8(e_sep));
          r.lines += popcount(_mm512_test_epi8_mask(ent, _mm512_set1_epi8(e_nl)));
          r.chars += 64;
          count_block_words(&r, word, sep);
          p += 64;
          continue;
        }
      }
      classified c[blocks];
      bool general = false;
      uint64_t any = 0;
      for (unsigned k = 0; k < blocks; ++k) {
        c[k] = classify(p + 64 * k, table_lo, table_hi, len_table, lo_table, hi_table, &row2_table);
        general |= c[k].general;
        any |= c[k].valid;
      }
      if (__builtin_expect(general, 0)) {
        p += mixed_block_avx512<Width>(s, p, end, &r);
        if (s->carried_) break;
        continue;
      }
      if (!any) {
        for (unsigned k = 0; k < blocks; ++k) add_block<Width>(&r, c[k].ent, c[k].chars);
        p += 64 * blocks;
        continue;
      }
      unsigned n = 0;
      for (unsigned k = 0; k < blocks; ++k) {
        _mm512_store_si512(entries + 64 * k, c[k].ent);
        _mm512_storeu_si512(pos + n, _mm512_maskz_compress_epi8(c[k].rest, _mm512_load_si512(iota.data() + 64 * k)));
        n += static_cast<unsigned>(popcount(c[k].rest));
      }
      for (unsigned k = 0; k < n; ++k) {
        unsigned i = pos[k];
        entries[i] = cp_entry[code_point(p + i)];
      }
      for (unsigned k = 0; k < blocks; ++k) {
        __m512i e = _mm512_load_si512(entries + 64 * k);
        if (uint64_t u = _mm512_testn_epi8_mask(e, e) & c[k].valid) {
          for (; u; u &= u - 1) {
            auto i = 64 * k + static_cast<unsigned>(__builtin_ctzll(u));
            entries[i] = fill_entry(static_cast<uint32_t>(code_point(p + i)));
          }
          e = _mm512_load_si512(entries + 64 * k);
        }
        add_block<Width>(&r, e, c[k].chars);
      }
      p += 64 * blocks;
    }
    store(s, r);
    return p;
  }
#endif

  // Completes a sequence carried from the last piece. Returns where scanning goes on.
  static unsigned char const *finish_carry(text_scanner *s, unsigned char const *p,
                                           unsigned char const *end) {
    unsigned char joined[16];
    size_t had = s->carried_;
    size_t take = std::min(static_cast<size_t>(end - p), sizeof s->carry_ - had);
    memcpy(joined, s->carry_, had);
    memcpy(joined + had, p, take);
    uint32_t cp;
    int len = decode_utf8(tables.utf8, joined, had + take, &cp);
    if (len == incomplete) {
      memcpy(s->carry_ + had, p, take);
      s->carried_ += take;
      return p + take;
    }
    s->carried_ = 0;
    // An invalid lead: the carried bytes after it are continuation bytes, which start nothing.
    if (len == 0) return p;
    masks m;
    set_entry(&m, 0, cp_lookup(cp));
    m.chars = 1;
    apply(s, m, 1);
    return p + (static_cast<size_t>(len) - had);
  }

  static void feed(text_scanner *s, unsigned char const *p, size_t n) {
    unsigned char const *end = p + n;
    if (s->carried_) {
      p = finish_carry(s, p, end);
      if (s->carried_) return;
    }
#if defined(__x86_64__)
    if (s->vector_ == vector_use::avx512 && s->mode_ == scan_mode::utf8)
      p = s->want_width_ ? run_utf8_avx512<true>(s, p, end) : run_utf8_avx512<false>(s, p, end);
    else if (s->vector_ == vector_use::avx512)
      p = s->want_width_ ? run_avx512<true>(s, p, end) : run_avx512<false>(s, p, end);
    else if (s->vector_ == vector_use::avx2)
      p = s->want_width_ ? run_avx2<true>(s, p, end) : run_avx2<false>(s, p, end);
#endif
    while (p < end && !s->carried_) p += scan_portable(s, p, end);
  }
};

text_scanner::text_scanner(scan_mode mode, bool want_width, vector_use limit)
    : mode_(mode), want_width_(want_width), vector_(vector_use::none) {
  if (want_width) ensure_widths();
#if defined(__x86_64__)
  __builtin_cpu_init();
  bool base = tables.vector_ok && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("popcnt");
  bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                __builtin_cpu_supports("avx512vbmi");
  if (base && avx512 && limit >= vector_use::avx512 && __builtin_cpu_supports("avx512vbmi2") &&
      __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("bmi2"))
    vector_ = vector_use::avx512;
  else if (base && limit >= vector_use::avx2 && __builtin_cpu_supports("avx2"))
    vector_ = vector_use::avx2;
#else
  (void)limit;
#endif
}

vector_use text_scanner::vector_in_use() const { return vector_; }

void text_scanner::feed(unsigned char const *p, size_t n) { scan_engine::feed(this, p, n); }

counts text_scanner::finish() {
  carried_ = 0;
  c_.linelength = std::max(c_.linelength, column_);
  return c_;
}

}  // namespace tallo
