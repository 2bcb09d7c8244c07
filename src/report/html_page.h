#pragma once
// The fixed parts of the page of --html: its head with the style, the
// filter bar, and the script that works the bar. The page is polyglot
// HTML5, which an XML parser reads as well: every element closed, every
// attribute quoted, no reference but the five XML has, the script's text
// in a CDATA section that HTML takes for a comment of the script's own.

#include <string>
#include <string_view>

// From the doctype to the opening of the part that holds the directories,
// naming `startDirectory` (escaped here), the directory that the images'
// paths start from.
void AppendPageHead(std::string& out, std::string_view startDirectory);

// After the summary: the close of the column, the script, and the close
// of the page.
extern const std::string_view PageEnd;
