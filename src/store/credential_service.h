#pragma once
// The credential-store service name under which every entry of the program lives: the
// application identifier.

#include <string_view>

namespace kolva::store {

inline constexpr std::string_view kCredentialService = "io.quorvantis.kolva";

}  // namespace kolva::store
