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
