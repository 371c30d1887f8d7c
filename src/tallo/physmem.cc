#include "src/tallo/physmem.h"

#include <sys/sysinfo.h>
#include <unistd.h>

namespace tallo {

double physmem_available() {
  // The kernel's own figure: free memory plus buffers that can be reclaimed at once.
  struct sysinfo info;
  if (sysinfo(&info) == 0)
    return (static_cast<double>(info.freeram) + info.bufferram) * info.mem_unit;
  long pages = sysconf(_SC_PHYS_PAGES);
  long page_size = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page_size > 0) return static_cast<double>(pages) * page_size / 4;
  return 64.0 * 1024 * 1024 / 4;
}

}  // namespace tallo
