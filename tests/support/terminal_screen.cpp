/*
 * Replays the text onto a growing list of lines with a cursor column, then trims and joins them.
 */
#include "support/terminal_screen.h"

#include <vector>

std::string TerminalScreen(std::string_view text) {
  std::vector<std::string> lines(1);
  size_t column = 0;
  for (char c : text) {
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      lines.emplace_back();
      column = 0;
    } else {
      std::string& line = lines.back();
      if (line.size() <= column) line.resize(column + 1, ' ');
      line[column++] = c;
    }
  }
  for (std::string& line : lines) {
    // On an empty or all-blank line the search gives npos, and npos + 1 wraps to 0, so everything
    // is erased.
    line.erase(line.find_last_not_of(' ') + 1);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string screen;
  for (const std::string& line : lines) screen += line + "\n";
  return screen;
}
