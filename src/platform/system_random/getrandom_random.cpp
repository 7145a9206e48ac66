/*
 * Fills the buffer with getrandom, looping because a call may return fewer bytes than asked; an
 * interrupted call is retried and any other error aborts.
 */
#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

#include "platform/system_random.h"

namespace kolva::platform {

void fill_system_random(std::uint8_t* bytes, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    ssize_t got = getrandom(bytes + filled, size - filled, 0);
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
    } else if (got < 0 && errno != EINTR) {
      std::abort();
    }
  }
}

}  // namespace kolva::platform
