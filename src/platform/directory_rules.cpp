#include "platform/directory_rules.h"

namespace {

// Iterative wildcard match with one backtrack point: linear in practice and
// never recursive, whatever the mask.
bool MatchWildcards(std::string_view name, std::string_view mask) {
  size_t n = 0, m = 0;
  size_t starMask = std::string_view::npos, starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      starMask = m++;
      starName = n;
    } else if (m < mask.size() &&
               (mask[m] == '?' ||
                FoldCase(static_cast<unsigned char>(mask[m])) ==
                    FoldCase(static_cast<unsigned char>(name[n])))) {
      ++m;
      ++n;
    } else if (starMask != std::string_view::npos) {
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

bool HasWildcards(std::string_view text) {
  for (char c : text) {
    if (c == '*' || c == '?') return true;
  }
  return false;
}

bool EndsWithIgnoringCase(std::string_view name, std::string_view end) {
  return name.size() >= end.size() &&
         SameNameIgnoringCase(name.substr(name.size() - end.size()), end);
}

}  // namespace

bool MatchesMask(std::string_view name, std::string_view mask) {
  if (mask.empty()) return false;
  // Nearly every mask is "*.gif" or another '*' before plain bytes: the
  // name matches when it ends in those bytes. Such a mask never ends in
  // ".*", so the rule for names without a dot does not touch it.
  if (mask[0] == '*' && !HasWildcards(mask.substr(1))) {
    return EndsWithIgnoringCase(name, mask.substr(1));
  }
  if (MatchWildcards(name, mask)) return true;
  if (name.find('.') != std::string_view::npos) return false;
  // A name without a dot also matches when the part before a final ".*"
  // does; that part is a mask of its own, so a ".*" it ends in counts too
  // (a name and an extension as one template: "*.*.*" matches "abc"). What
  // is left is never empty, as an empty mask matches nothing.
  while (mask.size() > 2 && mask.substr(mask.size() - 2) == ".*") {
    mask.remove_suffix(2);
    if (MatchWildcards(name, mask)) return true;
  }
  return false;
}

bool PassesFilter(uint8_t attr, uint8_t filter) {
  const uint8_t restricting = AttrHidden | AttrSystem | AttrDirectory;
  return (attr & restricting & ~filter) == 0;
}

uint32_t PackStamp(const std::tm& local) {
  int year = local.tm_year + 1900;
  if (year < 1980) return (1u << 5 | 1u) << 16;  // 1 January 1980 00:00:00
  if (year > 2107) {
    return ((127u << 9 | 12u << 5 | 31u) << 16) | (23u << 11 | 59u << 5 | 29u);
  }
  uint32_t date = static_cast<uint32_t>(year - 1980) << 9 |
                  static_cast<uint32_t>(local.tm_mon + 1) << 5 |
                  static_cast<uint32_t>(local.tm_mday);
  uint32_t time = static_cast<uint32_t>(local.tm_hour) << 11 |
                  static_cast<uint32_t>(local.tm_min) << 5 |
                  static_cast<uint32_t>(local.tm_sec / 2);
  return date << 16 | time;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(static_cast<unsigned char>(a[i])) !=
        FoldCase(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}
