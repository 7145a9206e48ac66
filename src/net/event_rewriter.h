#pragma once
// One answer event's JSON text written again compactly with its object keys in byte-wise sorted
// order, in one pass over the text and without building a tree: the same text that
// dump_compact(json_parse(text)) gives, at many times its speed. It handles the forms the
// analyst's events are made of; for any other text it declines, and the caller asks the JSON
// library, which decides every error and writes everything else.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kolva::net {

// What the member "type" of an event says, as far as the reader cares.
enum class EventType { other, done, error };

struct RewrittenEvent {
  // Valid until the next rewrite.
  std::string_view text;
  // done or error when the value is an object whose member "type" is that text.
  EventType type = EventType::other;
};

// Reuses its buffers from one event to the next; they grow to the longest event seen.
class EventRewriter {
 public:
  // The compact text of the one JSON value in `payload`, or nullopt when the payload is not
  // exactly a form handled here: JSON white space (space, tab, line feed, carriage return) around
  // one value that nests at most 127 levels, whose numbers are integers of at most 18 digits (not
  // "-0"), whose keys hold no escape and appear once in their object, and whose texts are
  // well-formed UTF-8 with the standard escapes (lone surrogates declined). Whatever it returns
  // is what the JSON library would read and write; whatever it declines, the library decides.
  std::optional<RewrittenEvent> rewrite(std::string_view payload);

 private:
  struct Member {
    std::string_view key;  // in the payload: keys with escapes are declined
    std::size_t begin;     // where the member starts in the output (its key's quote)
    std::size_t end;       // one past its value
  };
  struct Frame {
    bool object;
    bool sorted;               // the members so far arrived in increasing key order
    std::size_t first_member;  // index into members_
  };

  bool value_sequence();
  bool after_value(bool& more);
  bool open(bool object);
  bool member_key();
  bool close_object();
  bool string_value();
  bool escape();
  bool unicode_escape();
  bool utf8_sequence();
  bool number();
  bool literal(std::string_view word);
  void put_code_point(unsigned code_point);
  void note_type_of(const char* written_text);
  void skip_space();
  std::size_t written() const { return static_cast<std::size_t>(out_ - output_.data()); }

  const char* in_ = nullptr;
  const char* end_ = nullptr;
  char* out_ = nullptr;
  EventType type_ = EventType::other;
  bool escaped_ = false;  // the last text read held an escape
  // Output never outgrows its input: every escape written is at most as long as the one read,
  // and white space is dropped. Both buffers are kept at least as long as the payload.
  std::string output_;
  std::string spare_;  // where an unsorted object's members are put in order
  std::vector<Member> members_;
  std::vector<Frame> frames_;
};

}  // namespace kolva::net
