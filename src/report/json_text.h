#pragma once
// The pieces JSON Lines are made of, appended to a line being built.

#include <cstdint>
#include <string>
#include <string_view>

// `"key":`; keys are plain ASCII and need no escaping.
void AppendKey(std::string& out, std::string_view key);
void AppendNumber(std::string& out, std::string_view key, uint64_t value);
void AppendBool(std::string& out, std::string_view key, bool value);
void AppendNull(std::string& out, std::string_view key);

// `"key":"text"`. Valid UTF-8 goes as it is, escaped as JSON requires, with
// control bytes as \u00XX. A text that is not valid UTF-8 has each invalid
// byte as U+FFFD, and is followed by `"key_hex":"..."` with its exact bytes
// in lower-case hexadecimal, so that nothing is lost.
void AppendText(std::string& out, std::string_view key, std::string_view text);

// A text cut at a byte limit may end inside a character; that part is
// dropped, so that the cut alone does not make the text invalid.
std::string_view WithoutCutCharacter(std::string_view text);

// `"key":"2016-08-09T12:00:00+00:00"`: the time in the local time zone
// with its offset, or in UTC with `Z` where the offset is not a whole
// number of minutes; null when the system cannot convert it.
void AppendLocalTime(std::string& out, std::string_view key, int64_t seconds);
