/*
 * Fills the buffer from the Windows system-preferred generator in pieces of at most ULONG_MAX
 * bytes, since BCryptGenRandom takes a ULONG length, and aborts on any failure.
 */
#include <windows.h>
// after windows.h
#include <bcrypt.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "platform/system_random.h"

namespace kolva::platform {

void fill_system_random(std::uint8_t* bytes, std::size_t size) {
  while (size > 0) {
    const ULONG piece = static_cast<ULONG>(std::min<std::size_t>(size, ULONG_MAX));
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes, piece, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
      std::abort();
    }
    bytes += piece;
    size -= piece;
  }
}

}  // namespace kolva::platform
