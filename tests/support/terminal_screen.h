#pragma once
// What a terminal shows once it was written `text`, for the tests of the
// progress line: CR takes the cursor to the line's start, LF to the next
// line's, every other byte takes the cell at the cursor (one byte a cell,
// as ASCII text fills them). Blanks at the end of a line are left out, so
// are empty lines at the end, and each line ends with LF: a text written
// without a terminal shows the same way.

#include <string>
#include <string_view>

std::string TerminalScreen(std::string_view text);
