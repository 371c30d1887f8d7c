// How much memory the counter may assume is free, used to decide whether a names file is
// small enough to be read whole.
#pragma once

namespace tallo {

// Bytes of memory available to user processes. Never fails: falls back to a quarter of the
// physical memory, or a quarter of 64 MiB when even that is unknown.
double physmem_available();

}  // namespace tallo
