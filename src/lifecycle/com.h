#ifndef TESSRA_LIFECYCLE_COM_H
#define TESSRA_LIFECYCLE_COM_H

#include <cstdint>

// Makes sure COM is initialised on this thread, once per process. 1 when
// it is usable, 0 on failure (the next call tries again). 0 also when the
// runtime is not bound, so that no caller goes on to touch it.
int32_t com_ensure();

#endif
