// A personality number the lister does not know, for the test that it refuses to start.
#include "src/tave/settings.h"

namespace tave {
extern int const tave_mode = 4;
}
