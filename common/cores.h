// The number of threads a program runs by default.
#pragma once

namespace vesk {

// The cores this process may run on (fewer than the machine's under taskset
// or a container's limit), 1 to 1024.
int usablecores();

}  // namespace vesk
