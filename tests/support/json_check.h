#pragma once
// A minimal strict JSON parser for the tests and the fuzz target, so that
// an in-process run's JSON Lines can be checked without a process: RFC 8259
// grammar, strings in valid UTF-8, no duplicate keys. Test code only.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct JsonValue {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind Type = Kind::Null;
  bool Bool = false;
  std::string Text;  // a number's digits as written, or a string's value
  std::vector<JsonValue> Items;
  std::vector<std::pair<std::string, JsonValue>> Members;

  // The member `key`, or nullptr.
  const JsonValue* Get(std::string_view key) const;
};

// One JSON value filling all of `text` (whitespace around it allowed).
// False with a reason in `error` when `text` is not JSON.
bool ParseJson(std::string_view text, JsonValue& value, std::string& error);
