// The tavex personality of the lister.
#include "src/tave/settings.h"

namespace tave {
extern int const tave_mode = 3;
}
