// A link-time wrapper that lets a test supply the message catalogue without installing it:
// when the lister binds a text domain to the configured locale folder and
// TAVE_TEST_LOCALEDIR is set, the binding goes to that folder instead. A binding to any
// other folder passes through unchanged, so a lister that binds the wrong domain or folder
// shows no translations. Linked only into tave_catalog.
#include <stdlib.h>
#include <string.h>

#include "tessu_config.h"

extern "C" {
char *__real_bindtextdomain(char const *domain, char const *dir);

char *__wrap_bindtextdomain(char const *domain, char const *dir) {
  char const *test_dir = getenv("TAVE_TEST_LOCALEDIR");
  if (test_dir && dir && strcmp(dir, LOCALEDIR) == 0) dir = test_dir;
  return __real_bindtextdomain(domain, dir);
}
}
