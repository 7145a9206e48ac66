#pragma once
// Random version-4 UUID texts from the system's random generator.

#include <string>

namespace kolva::platform {

// 36 lower-case hexadecimal characters and hyphens (8-4-4-4-12), version 4, RFC 4122 variant.
std::string uuid_v4();

}  // namespace kolva::platform
