// Colouring of names and terminal signal handling.
#include "src/tave/color.h"

#include <string.h>

#include "src/tave/settings.h"

namespace tave {

#define LEN_STR_PAIR(s) sizeof(s) - 1, s

bin_str color_indicator[] = {
    {LEN_STR_PAIR("\033[")}, {LEN_STR_PAIR("m")},     {0, nullptr},           {LEN_STR_PAIR("0")},
    {0, nullptr},            {0, nullptr},            {LEN_STR_PAIR("01;34")}, {LEN_STR_PAIR("01;36")},
    {LEN_STR_PAIR("33")},    {LEN_STR_PAIR("01;35")}, {LEN_STR_PAIR("01;33")}, {LEN_STR_PAIR("01;33")},
    {0, nullptr},            {0, nullptr},            {LEN_STR_PAIR("01;32")}, {LEN_STR_PAIR("01;35")},
    {LEN_STR_PAIR("37;41")}, {LEN_STR_PAIR("30;43")}, {LEN_STR_PAIR("37;44")}, {LEN_STR_PAIR("34;42")},
    {LEN_STR_PAIR("30;42")}, {LEN_STR_PAIR("30;41")}, {0, nullptr},           {LEN_STR_PAIR("\033[K")},
};

bool color_symlink_as_referent;
bool check_symlink_color;
bool used_color;

void parse_tave_color() { print_with_color = false; }

bool is_colored(enum indicator_no type) {
  size_t len = color_indicator[type].len;
  char const *s = color_indicator[type].string;
  return !(len == 0 || (len == 1 && strncmp(s, "0", 1) == 0) ||
           (len == 2 && strncmp(s, "00", 2) == 0));
}

bin_str const *get_color_indicator(fileinfo const *, bool) { return nullptr; }
bool print_color_indicator(bin_str const *ind) { return ind != nullptr; }
void put_indicator(bin_str const *) {}
void prep_non_filename_text() {}
void set_normal_color() {}
void restore_default_color() {}
void process_signals() {}
void signal_init() {}
void signal_restore() {}
void finish_color_output() {}

}  // namespace tave
