// Feeds arbitrary bytes to the reader of position.json. Beyond "no crash, no hang, no sanitizer
// report" it checks that an accepted text is a JSON array of two integers with those values, and
// that the written form of the position reads back as the same position.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/json.h"
#include "fuzz_check.h"
#include "shell/position_file.h"

namespace {

using kolva::fuzz::require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto position = kolva::shell::json_parse_int_pair(text);
  if (!position) {
    require(position.error().text() == "position.json does not hold two integers",
            "one failure text");
    return 0;
  }
  const auto value = kolva::json_parse(text);
  require(value.has_value() && value->is_array() && value->size() == 2,
          "an accepted text is a JSON array of two values");
  require((*value)[0].is_number_integer() && (*value)[1].is_number_integer(),
          "both values are integers");
  require((*value)[0] == position->x && (*value)[1] == position->y, "the values are the position");
  const auto again = kolva::shell::json_parse_int_pair(kolva::shell::format_int_pair(*position));
  require(again.has_value() && again->x == position->x && again->y == position->y,
          "the written position reads back the same");
  return 0;
}
