/*
 * Splits masks into a set of folded plain names and a list of wildcard patterns, so a name costs
 * one look-up before the patterns are tried in turn.
 */
#include "platform/file_masks.h"

#include "platform/directory_rules.h"

namespace {

std::string Folded(std::string_view text) {
  std::string folded(text);
  // Where char is signed, the byte 0xE9 goes in as 233, not -23.
  for (char& c : folded) c = static_cast<char>(FoldCase(static_cast<unsigned char>(c)));
  return folded;
}

}  // namespace

void FileMasks::Add(std::string_view mask) {
  Given.emplace_back(mask);
  // An empty mask takes nothing, and is only remembered.
  if (mask.empty()) return;
  if (mask.find_first_of("*?") != std::string_view::npos) {
    Patterns.emplace_back(mask);
  } else {
    Names.insert(Folded(mask));
  }
}

bool FileMasks::Takes(std::string_view name) const {
  // Skips folding the name when no plain mask was added.
  if (!Names.empty() && Names.count(Folded(name)) != 0) return true;
  for (const std::string& mask : Patterns) {
    if (MatchesMask(name, mask)) return true;
  }
  return false;
}
