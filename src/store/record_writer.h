#pragma once
// The writer of the records the program keeps in storage: one compact JSON object whose keys
// are the record's fields in declaration order, with the program's standard string escapes.

#include <string>

#include "common/result.h"
#include "store/record_reader.h"

namespace kolva::store {

// Fails when a text or a value cannot be written as JSON (a text that is no valid UTF-8), or
// when the values do not match the record's fields.
Result<std::string> write_record_text(const RecordSpec& spec, const FieldValues& values);

}  // namespace kolva::store
