#pragma once
// Whether a text names an acceptable server origin: HTTPS on any host, or plain HTTP on the
// loopback host for development; nothing but a scheme, a host and an optional port.

#include <string>
#include <string_view>

#include "common/result.h"

namespace kolva::store {

// Gives the text itself with every trailing "/" removed, so that callers can append paths to
// it; letter case, a written-out port and the host's notation stay as typed. Fails with
// "Invalid server URL" for a text that is no absolute URL, and with "Use an HTTPS server origin,
// or localhost for development" for a URL that is not an acceptable origin.
Result<std::string> validate_origin(std::string_view text);

}  // namespace kolva::store
