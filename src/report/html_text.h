#pragma once
// The pieces of the page of --html: text escaped for HTML and XML alike,
// paths as URLs, numbers as people read them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// `text` as the page shows it, in an element or a quoted attribute: the
// five characters that mark up (& < > " ') as references; each byte that
// is no part of well-formed UTF-8, and each noncharacter, as U+FFFD, as
// JSON Lines has it; a control character (C0, DEL, C1) as '?', as the
// table shows it, since neither HTML nor XML may carry one.
void AppendHtmlText(std::string& out, std::string_view text);

// `path` as a relative URL: every byte but the unreserved ones of RFC 3986
// (letters, digits, - . _ ~) and the '/' between names as %XX, so that a
// blank, '#', '?', '%', ':' or a byte that is not UTF-8 stays part of the
// name.
void AppendPercentEncoded(std::string& out, std::string_view path);

// The way from the directory `start` to `directory`, both absolute, as a
// path that ends with '/' (empty for the same directory), with ".." for
// each name of `start` the two do not share; false where either is not
// absolute, as a path nobody could tell is not.
bool RelativeDirectory(std::string_view start, std::string_view directory,
                       std::string& way);
