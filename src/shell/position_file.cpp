#include "shell/position_file.h"

#include <cstdint>
#include <limits>
#include <optional>

#include "common/json.h"

namespace kolva::shell {
namespace {

ErrorText not_a_position() {
  return ErrorText("position.json does not hold two integers");
}

// A JSON integer (no fraction, no exponent) in the signed 32-bit range.
std::optional<std::int32_t> as_int32(const JsonValue& value) {
  // The library keeps non-negative integers unsigned and negative ones signed.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > std::uint64_t{std::numeric_limits<std::int32_t>::max()}) return std::nullopt;
    return static_cast<std::int32_t>(number);
  }
  if (!value.is_number_integer()) return std::nullopt;
  const auto number = value.get<std::int64_t>();
  if (number < std::numeric_limits<std::int32_t>::min() ||
      number > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(number);
}

}  // namespace

Result<platform::PhysicalPosition> json_parse_int_pair(std::string_view bytes) {
  // The reader allows only space, tab, line feed and carriage return around the value and
  // refuses a byte order mark, a NUL byte and any trailing character.
  auto value = json_parse(bytes);
  if (!value || !value->is_array() || value->size() != 2) return not_a_position();
  const auto x = as_int32((*value)[0]);
  const auto y = as_int32((*value)[1]);
  if (!x || !y) return not_a_position();
  return platform::PhysicalPosition{*x, *y};
}

std::string format_int_pair(platform::PhysicalPosition position) {
  return "[" + std::to_string(position.x) + "," + std::to_string(position.y) + "]";
}

}  // namespace kolva::shell
