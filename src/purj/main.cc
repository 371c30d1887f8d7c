// purj: removes files and directory trees. Invoked as klipp it removes exactly one file, with
// no options and no prompts.

#include <err.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "src/purj/remove.h"
#include "src/purj/state.h"

namespace purj {

bool directories_ok = false;
bool force = false;
bool interactive = false;
bool secure = false;
bool recursive = false;
bool verbose = false;
bool whiteouts = false;
int exit_status = 0;
uid_t euid = 0;
bool stdin_tty = false;

namespace {

[[noreturn]] void show_usage() {
  fprintf(stderr, "%s\n%s\n", "usage: purj [-f | -i] [-dPRrvW] file ...", "       klipp file");
  exit(64);
}

char const *last_component(char const *name) {
  char const *slash = strrchr(name, '/');
  return slash ? slash + 1 : name;
}

bool is_dot_or_dotdot(char const *name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Whether the operand names "." or "..": its last component, after dropping one trailing
// slash. Only one is dropped, so "..//" ends in an empty component and is let through.
bool names_dot_or_dotdot(char const *operand) {
  size_t len = strlen(operand);
  if (len > 0 && operand[len - 1] == '/') {
    std::string shortened(operand, len - 1);
    return is_dot_or_dotdot(last_component(shortened.c_str()));
  }
  return is_dot_or_dotdot(last_component(operand));
}

// Removes the operands naming "." or ".." from operands[0..count), keeping the order of the
// rest; returns the new count.
int drop_dot_operands(char **operands, int count) {
  bool reported = false;
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    if (!names_dot_or_dotdot(operands[i])) {
      operands[kept++] = operands[i];
      continue;
    }
    if (!reported) {
      warnx("\".\" and \"..\" may not be removed");
      reported = true;
    }
    exit_status = 1;
  }
  operands[kept] = nullptr;
  return kept;
}

// The klipp personality: one name, taken literally, removed by itself with every flag clear.
[[noreturn]] void run_klipp(int argc, char **argv) {
  if (argc != 2) show_usage();
  remove_operands(argv + 1, 1);
  exit(exit_status);
}

void parse_options(int argc, char **argv) {
  int ch;
  // "+": stop at the first operand, so a later "-f" is a name to remove.
  while ((ch = getopt(argc, argv, "+dfiPRrvW")) != -1) {
    switch (ch) {
      case 'd': directories_ok = true; break;
      case 'f': force = true; interactive = false; break;
      case 'i': interactive = true; force = false; break;
      case 'P': secure = true; break;
      case 'R':
      case 'r': recursive = true; break;
      case 'v': verbose = true; break;
      case 'W': whiteouts = true; break;
      default: show_usage();
    }
  }
}

}  // namespace

int run(int argc, char **argv) {
  if (argc < 1) show_usage();
  euid = geteuid();
  if (strcmp(last_component(argv[0]), "klipp") == 0) run_klipp(argc, argv);

  parse_options(argc, argv);
  char **operands = argv + optind;
  int count = argc - optind;
  if (count == 0) {
    if (force) return 0;
    show_usage();
  }
  count = drop_dot_operands(operands, count);
  if (count > 0) {
    stdin_tty = isatty(STDIN_FILENO) == 1;
    if (recursive) {
      remove_trees(operands);
    } else {
      remove_operands(operands, count);
    }
  }
  return exit_status;
}

}  // namespace purj

int main(int argc, char **argv) { return purj::run(argc, argv); }
