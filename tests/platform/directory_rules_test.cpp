#include "platform/directory_rules.h"

#include <gtest/gtest.h>

namespace {

TEST(DirectoryRulesTest, MatchesMask) {
  const struct {
    const char* Name;
    const char* Mask;
    bool Matches;
  } cases[] = {
      {"photo.gif", "*.GIF", true},
      {"Photo.GIF", "photo.gif", true},  // no wildcards: equal but for case
      {"photo.gif", "photo.gi", false},
      {"photo.gifx", "photo.gif", false},
      {"IMG", "IMG*", true},             // '*' matches no byte too
      {"x.tar.gz", "*.gz", true},
      {"AxByB", "A*B", true},
      {"a.gif", "?.gif", true},
      {".gif", "?.gif", false},          // '?' is exactly one byte
      {"ab.gif", "?.gif", false},
      {"\xC3\xA9.gif", "?.gif", false},  // é is two bytes
      {"\xC3\xA9.gif", "??.GIF", true},
      {"\xC3\xA9", "\xC3\x89", false},   // only ASCII letters fold
      {"README", "*.*", true},           // ".*" also covers no '.'
      {"IMG01", "IMG*.*", true},
      {"README", "README.*", true},
      {"READ", "README.*", false},
      {"README.TXT", "README", false},
      // The part before ".*" follows the same rule, again and again.
      {"abc", "*.*.*", true},
      {"abc", "abc.*.*", true},
      {"abc", "a?c.*.*.*", true},
      {"abc", "*.x.*", false},           // "*.x" wants a dot or ".x" itself
      {"abc", ".*", false},              // nothing before it: matches nothing
      {"abc", ".*.*", false},
      {"abc.d", "*.*.*", false},         // a name with a dot matches as it is
      {"a.b.c", "*.*.*", true},
      {"photo.gif", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesMask(c.Name, c.Mask), c.Matches)
        << '"' << c.Name << "\" against \"" << c.Mask << '"';
  }
}

// A matcher written apart, recursive and plain, for the cross-check below.
bool ReferenceWildcards(std::string_view name, std::string_view mask) {
  if (mask.empty()) return name.empty();
  if (mask[0] == '*') {
    for (size_t skip = 0; skip <= name.size(); ++skip) {
      if (ReferenceWildcards(name.substr(skip), mask.substr(1))) return true;
    }
    return false;
  }
  if (name.empty()) return false;
  auto fold = [](char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  };
  if (mask[0] != '?' && fold(mask[0]) != fold(name[0])) return false;
  return ReferenceWildcards(name.substr(1), mask.substr(1));
}

bool ReferenceMask(std::string_view name, std::string_view mask) {
  if (mask.empty()) return false;
  if (ReferenceWildcards(name, mask)) return true;
  if (name.find('.') != std::string_view::npos) return false;
  while (mask.size() > 2 && mask.substr(mask.size() - 2) == ".*") {
    mask.remove_suffix(2);
    if (ReferenceWildcards(name, mask)) return true;
  }
  return false;
}

// Every mask, of the common "*.gif" form or not, matches every name as the
// rule says: case folded for ASCII letters only, '*' over no byte too, the
// ".*" rule for names without a dot.
TEST(DirectoryRulesTest, MatchesMaskAgreesWithThePlainRuleForEveryPair) {
  const std::string names[] = {
      "", "a", "gif", ".gif", ".GIF", "x.gif", "X.GiF", "xgif", "x.gifx",
      "x.gif.gif", "x.gi", "IMG00001.GIF", "photo.gif.bak", "README",
      "x.`", "x.@", "x.[", "x.{", "\xC3\xA9.gif", "\xC3\xA9.GIF",
      "x.\xC3\xA9", "x.\xC3\x89", "a.tar.gz", "A.TAR.GZ", "tar.gz", "*.gif",
      "?.gif", "x.gif ", " x.gif", std::string("x\0.gif", 6),
  };
  const std::string masks[] = {
      "*.gif", "*.GIF", "*.Gif", "*", "*gif", "*.", "*.g", "*.gif.*",
      "*.g?f", "**.gif", "*.tar.gz", "*.*", "*.@", "*.`", "*.\xC3\xA9",
      "?*.gif", "x*.gif", "*.gif*", "*.*.*", "*x", "*README", "README.*",
      "x.gif", "", "*.gif ", std::string("*\0.gif", 6),
  };
  for (const std::string& mask : masks) {
    for (const std::string& name : names) {
      EXPECT_EQ(MatchesMask(name, mask), ReferenceMask(name, mask))
          << '"' << name << "\" against \"" << mask << '"';
    }
  }
}

TEST(DirectoryRulesTest, PassesFilter) {
  const struct {
    uint8_t Attr;
    uint8_t Filter;
    bool Passes;
  } cases[] = {
      {0, 0, true},
      {AttrReadOnly | AttrArchive, 0, true},  // these never restrict
      {AttrHidden, AttrArchive, false},
      {AttrHidden, AttrHidden, true},
      {AttrSystem, AttrHidden | AttrDirectory, false},
      {AttrSystem, AttrSystem, true},
      {AttrDirectory, 0, false},
      {AttrDirectory, AttrDirectory, true},
      {AttrHidden | AttrDirectory, AttrDirectory, false},  // every bit counts
      {AttrHidden | AttrDirectory, AttrHidden | AttrDirectory, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PassesFilter(c.Attr, c.Filter), c.Passes)
        << "attr " << int{c.Attr} << " filter " << int{c.Filter};
  }
}

TEST(DirectoryRulesTest, PackStamp) {
  const struct {
    int Year, Month, Day, Hour, Minute, Second;
    uint32_t Stamp;
  } cases[] = {
      {1995, 6, 15, 8, 30, 10, 0x1ECF43C5},
      {2000, 2, 29, 12, 34, 57, 0x285D645C},  // seconds halved, down
      {1980, 1, 1, 0, 0, 0, 0x00210000},
      {1979, 12, 31, 23, 59, 59, 0x00210000},
      {1901, 6, 1, 12, 0, 0, 0x00210000},
      {2107, 12, 31, 23, 59, 59, 0xFF9FBF7D},
      {2108, 1, 1, 0, 0, 0, 0xFF9FBF7D},
      {2400, 6, 1, 12, 0, 0, 0xFF9FBF7D},
  };
  for (const auto& c : cases) {
    std::tm local{};
    local.tm_year = c.Year - 1900;
    local.tm_mon = c.Month - 1;
    local.tm_mday = c.Day;
    local.tm_hour = c.Hour;
    local.tm_min = c.Minute;
    local.tm_sec = c.Second;
    EXPECT_EQ(PackStamp(local), c.Stamp) << c.Year << '-' << c.Month << '-'
                                         << c.Day << ' ' << c.Hour << ':'
                                         << c.Minute << ':' << c.Second;
  }
}

}  // namespace
