// Feeds arbitrary bytes to json_parse, the one reader of outside JSON. Beyond "no crash, no hang,
// no sanitizer report" it checks what must hold for every accepted text: JSON text holds no
// control character but the four white space characters, the value is written again and reads
// back as the same value, and the strict record reader, a second scanner, takes the same text as
// the one element of an array and finds the same value.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/json.h"
#include "fuzz_check.h"
#include "store/record_reader.h"

namespace {

using kolva::fuzz::require;

constexpr std::array<kolva::store::FieldSpec, 1> kOneValue = {
    {{"value", kolva::store::FieldKind::value}}};
constexpr kolva::store::RecordSpec kOneValueSpec{"OneValue", kOneValue};

bool only_json_white_space_controls(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 && c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto value = kolva::json_parse(text);

  // The record reader counts its own array as the first level, so the two readers agree only
  // where the wrapped text is within the limit.
  const std::string wrapped = "[" + std::string(text) + "]";
  if (kolva::json_depth_within_limit(wrapped)) {
    const auto record = kolva::store::read_record_text(kOneValueSpec, wrapped);
    require(value.has_value() == record.has_value(),
            "json_parse and the record reader agree on whether the text is one JSON value");
    if (value) {
      require(std::get<kolva::JsonValue>((*record)[0]) == *value,
              "json_parse and the record reader read the same value");
    }
  }
  if (!value) return 0;

  require(only_json_white_space_controls(text), "accepted text holds no other control character");
  const auto written = kolva::dump_compact(*value);
  require(written.has_value(), "an accepted value can be written");
  const auto again = kolva::json_parse(*written);
  require(again.has_value(), "the written text reads");
  require(*again == *value, "the written text reads back as the same value");
  return 0;
}
