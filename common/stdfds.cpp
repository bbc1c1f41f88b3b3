/*
 * Plugs closed standard descriptors in ascending order.
 */
#include "common/stdfds.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vesk {

void holdstandarddescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = open("/dev/null", O_RDONLY);
    // open takes the lowest free number, normally fd itself, which must then stay open.
    if (held >= 0 && held != fd) {
      dup2(held, fd);
      close(held);
    }
  }
}

}  // namespace vesk
