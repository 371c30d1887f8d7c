// Writing the current listing in the chosen format.
#include "src/tave/layout.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "lib/xalloc.h"
#include "src/tave/color.h"
#include "src/tave/files.h"
#include "src/tave/long_format.h"
#include "src/tave/names.h"
#include "src/tave/offmark.h"
#include "src/tave/settings.h"

namespace tave {

namespace {

// The narrowest column considered: one character and the two blanks that separate columns.
constexpr size_t MIN_COLUMN_WIDTH = 3;

// The layout with (index + 1) columns.
struct column_info {
  bool valid_len;   // line_len is still below line_length
  size_t line_len;  // total width of one line
  size_t *col_arr;  // widths of the index + 1 columns
  // Scan state of calculate_columns: the column the next name falls into, and (filling by
  // columns) the index of the first name of the next column.
  size_t next_col;
  size_t next_column_start;
};

struct column_info *column_info;
size_t column_info_alloc;

// Widths of the current listing's entries, kept by calculate_columns for the writers so that
// no name is quoted and measured twice.
size_t *entry_width;
size_t entry_width_alloc;

// Sorted order visits the records and their names all over memory; fetching them well ahead
// of use hides most of the misses (200,000 names, one per line: a fifth less time with these
// distances, nothing with distances of 16 and 8). Benchmark before changing them. Forced
// inline: g++ finds a helper made only of prefetches free of effects and drops its calls.
[[gnu::always_inline]] inline void prefetch_entry(size_t i) {
  if (i + 64 < cwd_n_used) {
    fileinfo const *f = sorted_file[i + 64];
    __builtin_prefetch(f);           // name, linkname, absolute_name
    __builtin_prefetch(&f->quoted);  // filetype, stat_ok, quoted lie at the far end
  }
  if (i + 32 < cwd_n_used) __builtin_prefetch(sorted_file[i + 32]->name);
}

// Makes sure max_cols records exist; the cells of added records come from one new block
// (record i owns i + 1 cells) and existing cells stay where they are.
void grow_column_info(size_t max_cols) {
  if (max_cols <= column_info_alloc) return;
  size_t new_alloc;
  if (max_cols < max_idx / 2) {
    column_info = static_cast<struct column_info *>(
        tessu::xnrealloc(column_info, max_cols, 2 * sizeof *column_info));
    new_alloc = 2 * max_cols;
  } else {
    column_info = static_cast<struct column_info *>(
        tessu::xnrealloc(column_info, max_idx, sizeof *column_info));
    new_alloc = max_idx;
  }
  // Cells for records column_info_alloc .. new_alloc - 1: the sum of (i + 1) over them.
  size_t first = column_info_alloc + 1;
  size_t count = new_alloc - column_info_alloc;
  size_t pair_sum = first + new_alloc;
  if (pair_sum < first || (count != 0 && pair_sum > SIZE_MAX / count)) tessu::xalloc_die();
  size_t *cells = static_cast<size_t *>(tessu::xnmalloc(pair_sum * count / 2, sizeof *cells));
  for (size_t i = column_info_alloc; i < new_alloc; i++) {
    column_info[i].col_arr = cells;
    cells += i + 1;
  }
  column_info_alloc = new_alloc;
}

void init_column_info(size_t max_cols) {
  grow_column_info(max_cols);
  for (size_t i = 0; i < max_cols; i++) {
    struct column_info &c = column_info[i];
    c.valid_len = true;
    c.line_len = (i + 1) * MIN_COLUMN_WIDTH;
    std::fill_n(c.col_arr, i + 1, MIN_COLUMN_WIDTH);
    c.next_col = 0;
    c.next_column_start = (cwd_n_used + i) / (i + 1);
  }
}

// Widths by record (cwd_file index) in record_width and by output position in entry_width.
size_t *record_width;

void reserve_entry_widths(size_t n) {
  if (n <= entry_width_alloc) return;
  free(entry_width);
  entry_width = static_cast<size_t *>(tessu::xnmalloc(n, 4 * sizeof *entry_width));
  record_width = entry_width + 2 * n;
  entry_width_alloc = 2 * n;
}

// True when sorted_file holds every record of cwd_file[0 .. cwd_n_used), as it does for a
// directory's entries; the command-line group may have lost its directories to the pending
// list. The pointers are distinct, so all of them lying in that range makes a permutation.
bool listing_is_whole_table() {
  for (size_t i = 0; i < cwd_n_used; i++)
    if (static_cast<size_t>(sorted_file[i] - cwd_file) >= cwd_n_used) return false;
  return true;
}

// Brings a listing's records and names into the caches in the order they lie in memory,
// which the hardware streams, before they are visited in sorted order (200,000 names, one
// per line: a quarter less time; without it the sorted pass waits on memory for each name).
// Benchmark before removing it.
size_t volatile warm_listing_bytes;  // keeps the reads of warm_listing

void warm_listing() {
  if (!listing_is_whole_table()) return;
  size_t bytes = 0;
  for (size_t i = 0; i < cwd_n_used; i++) bytes += strlen(cwd_file[i].name) + cwd_file[i].quoted;
  warm_listing_bytes = bytes;
}

// Fills entry_width[0 .. cwd_n_used). Measuring in the records' own order reads them and
// their names where they lie, instead of jumping through memory in sorted order (200,000
// names in columns: the measuring pass went from most of the layout's time to little).
void measure_entries() {
  if (listing_is_whole_table()) {
    for (size_t i = 0; i < cwd_n_used; i++)
      record_width[i] = length_of_file_name_and_frills(&cwd_file[i]);
    for (size_t i = 0; i < cwd_n_used; i++)
      entry_width[i] = record_width[sorted_file[i] - cwd_file];
  } else {
    for (size_t i = 0; i < cwd_n_used; i++) {
      prefetch_entry(i);
      entry_width[i] = length_of_file_name_and_frills(sorted_file[i]);
    }
  }
}

// What a plain entry needs of its record, gathered in the records' own order.
struct plain_entry {
  char const *name;
  int quoted;
  char indicator;
};

plain_entry *plain_entries;
size_t plain_entries_alloc;

// One name per line without colour, links or prefixes. The sorted pass reads the records'
// few fields from a compact array filled in memory order instead of visiting each record,
// and fetches that array's cells and then their names ahead of use (200,000 names: about a
// third less time than the warmed and prefetched visit of each record in sorted order).
// Benchmark before changing it.
void print_plain_lines() {
  if (plain_entries_alloc < cwd_n_used) {
    free(plain_entries);
    plain_entries = static_cast<plain_entry *>(tessu::xnmalloc(cwd_n_used, sizeof *plain_entries));
    plain_entries_alloc = cwd_n_used;
  }
  for (size_t i = 0; i < cwd_n_used; i++) {
    fileinfo const *f = &cwd_file[i];
    char indicator =
        indicator_style != none ? get_type_indicator(f->stat_ok, f->stat.st_mode, f->filetype) : 0;
    plain_entries[i] = {f->name, f->quoted, indicator};
  }
  for (size_t i = 0; i < cwd_n_used; i++) {
    if (i + 32 < cwd_n_used) __builtin_prefetch(&plain_entries[sorted_file[i + 32] - cwd_file]);
    if (i + 16 < cwd_n_used) __builtin_prefetch(plain_entries[sorted_file[i + 16] - cwd_file].name);
    plain_entry const &e = plain_entries[sorted_file[i] - cwd_file];
    print_plain_entry(e.name, e.quoted, e.indicator);
    offmark_putchar('\n');
  }
}

void print_many_per_line() {
  size_t cols = calculate_columns(true);
  struct column_info const &line_fmt = column_info[cols - 1];
  size_t rows = cwd_n_used / cols + (cwd_n_used % cols != 0);

  // Rows are written across the sorted order; fetch the entries of later rows.
  size_t ahead = 64 / cols + 1;
  for (size_t row = 0; row < rows; row++) {
    for (size_t c = 0; c < cols; c++) {
      size_t record_row = row + ahead, name_row = row + (ahead + 1) / 2;
      if (record_row < rows && c * rows + record_row < cwd_n_used)
        __builtin_prefetch(sorted_file[c * rows + record_row]);
      if (name_row < rows && c * rows + name_row < cwd_n_used)
        __builtin_prefetch(sorted_file[c * rows + name_row]->name);
    }
    size_t col = 0;
    size_t filesno = row;
    size_t pos = 0;
    for (;;) {
      size_t name_length = entry_width[filesno];
      size_t max_name_length = line_fmt.col_arr[col++];
      print_file_name_and_frills(sorted_file[filesno], pos);
      filesno += rows;
      if (filesno >= cwd_n_used) break;
      indent(pos + name_length, pos + max_name_length);
      pos += max_name_length;
    }
    offmark_putchar('\n');
  }
}

void print_horizontal() {
  size_t cols = calculate_columns(false);
  struct column_info const &line_fmt = column_info[cols - 1];
  size_t pos = 0;

  print_file_name_and_frills(sorted_file[0], 0);
  size_t name_length = entry_width[0];
  size_t max_name_length = line_fmt.col_arr[0];
  for (size_t filesno = 1; filesno < cwd_n_used; filesno++) {
    prefetch_entry(filesno);
    size_t col = filesno % cols;
    if (col == 0) {
      offmark_putchar('\n');
      pos = 0;
    } else {
      indent(pos + name_length, pos + max_name_length);
      pos += max_name_length;
    }
    print_file_name_and_frills(sorted_file[filesno], pos);
    name_length = entry_width[filesno];
    max_name_length = line_fmt.col_arr[col];
  }
  offmark_putchar('\n');
}

}  // namespace

size_t calculate_columns(bool by_columns) {
  size_t max_cols = std::min(max_idx, cwd_n_used);
  init_column_info(max_cols);
  reserve_entry_widths(cwd_n_used);
  measure_entries();

  // Candidates at or above `limit` are all invalid; shrinking it keeps wide listings from
  // paying for every candidate on every name (200,000 names: the scan went from a
  // noticeable share of the run to nothing). Benchmark before changing this loop.
  size_t limit = max_cols;
  for (size_t filesno = 0; filesno < cwd_n_used; filesno++) {
    size_t name_length = entry_width[filesno];
    for (size_t i = 0; i < limit; i++) {
      struct column_info &c = column_info[i];
      if (!c.valid_len) continue;
      size_t idx;
      if (by_columns) {
        if (filesno == c.next_column_start) {
          c.next_col++;
          c.next_column_start += (cwd_n_used + i) / (i + 1);
        }
        idx = c.next_col;
      } else {
        idx = c.next_col;
        c.next_col = idx == i ? 0 : idx + 1;
      }
      size_t real_length = name_length + (idx == i ? 0 : 2);
      if (c.col_arr[idx] < real_length) {
        c.line_len += real_length - c.col_arr[idx];
        c.col_arr[idx] = real_length;
        c.valid_len = c.line_len < line_length;
      }
    }
    while (limit > 1 && !column_info[limit - 1].valid_len) limit--;
  }

  size_t cols = max_cols;
  while (cols > 1 && !column_info[cols - 1].valid_len) cols--;
  return cols;
}

void print_with_separator(char sep) {
  size_t pos = 0;
  for (size_t filesno = 0; filesno < cwd_n_used; filesno++) {
    prefetch_entry(filesno);
    fileinfo const *f = sorted_file[filesno];
    size_t len = line_length ? length_of_file_name_and_frills(f) : 0;
    if (filesno != 0) {
      char separator;
      if (!line_length || (pos <= SIZE_MAX - len - 2 && pos + len + 2 < line_length)) {
        pos += 2;
        separator = ' ';
      } else {
        pos = 0;
        separator = '\n';
      }
      offmark_putchar(sep);
      offmark_putchar(separator);
    }
    print_file_name_and_frills(f, pos);
    pos += len;
  }
  offmark_putchar('\n');
}

void indent(size_t from, size_t to) {
  while (from < to) {
    if (tabsize != 0 && to / tabsize > (from + 1) / tabsize) {
      offmark_putchar('\t');
      from += tabsize - from % tabsize;
    } else {
      offmark_putchar(' ');
      from++;
    }
  }
}

void print_current_files() {
  switch (format) {
    case one_per_line:
      if (entries_are_plain() && listing_is_whole_table()) {
        print_plain_lines();
        break;
      }
      warm_listing();
      for (size_t i = 0; i < cwd_n_used; i++) {
        prefetch_entry(i);
        print_file_name_and_frills(sorted_file[i], 0);
        offmark_putchar('\n');
      }
      break;
    case many_per_line:
      if (!line_length)
        print_with_separator(' ');
      else
        print_many_per_line();
      break;
    case horizontal:
      if (!line_length)
        print_with_separator(' ');
      else
        print_horizontal();
      break;
    case with_commas:
      print_with_separator(',');
      break;
    case long_format:
      for (size_t i = 0; i < cwd_n_used; i++) {
        prefetch_entry(i);
        set_normal_color();
        print_long_format(sorted_file[i]);
        offmark_putchar('\n');
      }
      break;
  }
}

}  // namespace tave
