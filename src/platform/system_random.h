#pragma once
// The operating system's cryptographically secure random generator; one source per system in
// src/platform/system_random/.

#include <cstddef>
#include <cstdint>

namespace kolva::platform {

// Fills the bytes. The system's generator is always there on supported systems; without it no
// identifier could be trusted to be unique, so its failure ends the process.
void fill_system_random(std::uint8_t* bytes, std::size_t size);

}  // namespace kolva::platform
