/*
 * Prints the fixed texts of the command-line programs: version report, usage hint and help
 * fragments. The author-list forms all end in version_etc_arn: variadic arguments become a
 * va_list, a va_list becomes a counted array, and a null-terminated array only needs counting. The
 * help footer picks its manual node from a small table and its translation line from the current
 * message locale.
 */
#include "lib/version_etc.h"

#include <locale.h>
#include <stdlib.h>
#include <string.h>

#include "lib/error.h"
#include "lib/gettext.h"
#include "tessu_config.h"

namespace tessu {

char const Version[] = PACKAGE_VERSION;

namespace {

// The report spells out nine names at most, so a tenth serves only to select the "and others"
// text.
constexpr size_t max_collected_authors = 10;

// Each count has its own whole sentence, so a translation can order the words and place the
// conjunction as its language needs.
void print_authors(FILE *stream, char const *const *a, size_t n) {
  switch (n) {
    case 0:
      abort();
    case 1:
      fprintf(stream, _("Written by %s.\n"), a[0]);
      break;
    case 2:
      fprintf(stream, _("Written by %s and %s.\n"), a[0], a[1]);
      break;
    case 3:
      fprintf(stream, _("Written by %s, %s, and %s.\n"), a[0], a[1], a[2]);
      break;
    case 4:
      fprintf(stream, _("Written by %s, %s, %s,\nand %s.\n"), a[0], a[1], a[2], a[3]);
      break;
    case 5:
      fprintf(stream, _("Written by %s, %s, %s,\n%s, and %s.\n"), a[0], a[1], a[2], a[3],
              a[4]);
      break;
    case 6:
      fprintf(stream, _("Written by %s, %s, %s,\n%s, %s, and %s.\n"), a[0], a[1], a[2], a[3],
              a[4], a[5]);
      break;
    case 7:
      fprintf(stream, _("Written by %s, %s, %s,\n%s, %s, %s, and %s.\n"), a[0], a[1], a[2],
              a[3], a[4], a[5], a[6]);
      break;
    case 8:
      fprintf(stream, _("Written by %s, %s, %s,\n%s, %s, %s, %s,\nand %s.\n"), a[0], a[1],
              a[2], a[3], a[4], a[5], a[6], a[7]);
      break;
    case 9:
      fprintf(stream, _("Written by %s, %s, %s,\n%s, %s, %s, %s,\n%s, and %s.\n"), a[0], a[1],
              a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
      break;
    default:
      fprintf(stream, _("Written by %s, %s, %s,\n%s, %s, %s, %s,\n%s, %s, and others.\n"),
              a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
      break;
  }
}

// Programs documented under another program's node.
struct info_node {
  char const *program;
  // Printed as it stands, so it must include the word "invocation".
  char const *node;
};
constexpr info_node info_nodes[] = {
    {"klipp", "purj invocation"},
};

}  // namespace

void version_etc_arn(FILE *stream, char const *command_name, char const *package,
                     char const *version, char const *const *authors, size_t n_authors) {
  // Checked before any output, so an empty list leaves no partial report.
  if (n_authors == 0) abort();
  if (command_name)
    fprintf(stream, "%s (%s) %s\n", command_name, package, version);
  else
    fprintf(stream, "%s %s\n", package, version);

  fprintf(stream, "Copyright %s %d %s", _("(C)"), TESSU_COPYRIGHT_YEAR, TESSU_COPYRIGHT_HOLDER);
  fprintf(stream,
          _("\n%s\nThis is free software: you are free to change and redistribute it.\n"
            "There is NO WARRANTY, to the extent permitted by law.\n\n"),
          TESSU_LICENSE_LINE);
  print_authors(stream, authors, n_authors);
}

void version_etc_ar(FILE *stream, char const *command_name, char const *package,
                    char const *version, char const *const *authors) {
  size_t n = 0;
  while (n < max_collected_authors && authors[n]) n++;
  version_etc_arn(stream, command_name, package, version, authors, n);
}

void version_etc_va(FILE *stream, char const *command_name, char const *package,
                    char const *version, va_list authors) {
  char const *collected[max_collected_authors];
  size_t n = 0;
  // The limit is tested before va_arg, so an eleventh argument is neither read nor stored. The
  // null that ends a shorter list is stored but not counted.
  while (n < max_collected_authors && (collected[n] = va_arg(authors, char const *)) != nullptr)
    n++;
  version_etc_arn(stream, command_name, package, version, collected, n);
}

// A nullptr passes through the ellipsis as a void pointer, which va_arg may read as char const *;
// a plain 0 would arrive as an int.
void version_etc(FILE *stream, char const *command_name, char const *package,
                 char const *version, ...) {
  va_list authors;
  va_start(authors, version);
  version_etc_va(stream, command_name, package, version, authors);
  va_end(authors);
}

void emit_try_help() {
  fprintf(stderr, _("Try '%s --help' for more information.\n"), program_name);
}

void emit_ancillary_info(char const *program) {
  // Keeps this very pointer unless an entry replaces it, because the last line compares addresses
  // to decide on the suffix: "tave" gives "tave invocation", "klipp" gives "purj invocation".
  char const *node = program;
  for (auto const &entry : info_nodes)
    if (strcmp(program, entry.program) == 0) {
      node = entry.node;
      break;
    }

  printf(_("\n%s online help: <%s>\n"), PACKAGE_NAME, PACKAGE_URL);

  // English speakers need no pointer to the translation teams.
  char const *lc_messages = setlocale(LC_MESSAGES, nullptr);
  // Only the prefix counts: en_US.UTF-8 skips the lines, while C and de_DE.UTF-8 print them.
  if (lc_messages && strncmp(lc_messages, "en_", 3) != 0) {
    printf(_("Report %s translation bugs to "), program);
    printf("<%s>\n", TESSU_TRANSLATION_URL);
  }
  printf(_("Full documentation at: <%s%s>\n"), PACKAGE_URL, program);
  printf(_("or available locally via: info '(tessu) %s%s'\n"), node,
         node == program ? " invocation" : "");
}

void emit_mandatory_arg_note() {
  // fputs takes the text literally, so a percent sign in a translation is printed as it is.
  fputs(_("\nMandatory arguments to long options are mandatory for short options too.\n"),
        stdout);
}

void emit_size_note() {
  // By these rules 10K is 10240 and 10KB is 10000.
  fputs(_("\nThe SIZE argument is an integer and optional unit (example: 10K is 10*1024).\n"
          "Units are K,M,G,T,P,E,Z,Y (powers of 1024) or KB,MB,... (powers of 1000).\n"),
        stdout);
}

}  // namespace tessu
