#include "support/zone_scope.h"
#include "report/json_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

constexpr int64_t August9th2016Noon = 1470744000;  // 2016-08-09 12:00:00 UTC

// The offset is written where RFC 3339 can write it; where it holds
// seconds, cutting them would name another instant, so the time is UTC.
TEST(JsonTextTest, LocalTimeNamesTheSameInstant) {
  struct Case {
    const char* Zone;
    int64_t When;
    const char* Written;
  } cases[] = {
      {"UTC0", August9th2016Noon, "\"t\":\"2016-08-09T12:00:00+00:00\""},
      {"XXX-5:30", August9th2016Noon, "\"t\":\"2016-08-09T17:30:00+05:30\""},
      {"XXX+3", August9th2016Noon, "\"t\":\"2016-08-09T09:00:00-03:00\""},
      {"XXX-0:00:30", August9th2016Noon, "\"t\":\"2016-08-09T12:00:00Z\""},
      {"XXX-0:19:32", August9th2016Noon, "\"t\":\"2016-08-09T12:00:00Z\""},
      {"XXX+0:44:30", August9th2016Noon, "\"t\":\"2016-08-09T12:00:00Z\""},
      // Local time is already the next day; UTC is not.
      {"XXX-23:59:59", August9th2016Noon - 60, "\"t\":\"2016-08-09T11:59:00Z\""},
      {"XXX-0:00:30", 0, "\"t\":\"1970-01-01T00:00:00Z\""},
  };
  for (const Case& c : cases) {
    ZoneScope zone(c.Zone);
    std::string out;
    AppendLocalTime(out, "t", c.When);
    EXPECT_EQ(out, c.Written) << c.Zone;
  }
}

// Each member is written whole, with a comma only where a member or an
// element comes before it, the same for a member too long to be put
// together as one piece.
TEST(JsonTextTest, MembersAndTheirCommas) {
  const std::string longKey(200, 'k');
  const std::string longText(300, 't');
  struct Case {
    std::string Before;
    std::string Written;
  };
  auto all = [&](std::string& out) {
    AppendNumber(out, "size", 18446744073709551615ull);
    AppendNumber(out, "zero", 0);
    AppendBool(out, "gif", true);
    AppendBool(out, "no", false);
    AppendNull(out, "loop_count");
    AppendText(out, "name", "A.GIF");
    AppendText(out, "q", "a\"b");
    AppendKey(out, "images");
    out += '[';
    AppendText(out, "path", longText);
    AppendNumber(out, longKey, 7);
    AppendKey(out, longKey);
  };
  const std::string members =
      "\"size\":18446744073709551615,\"zero\":0,\"gif\":true,\"no\":false,"
      "\"loop_count\":null,\"name\":\"A.GIF\",\"q\":\"a\\\"b\",\"images\":["
      "\"path\":\"" + longText + "\",\"" + longKey + "\":7,\"" + longKey +
      "\":";
  const Case cases[] = {
      {"", members},
      {"{", "{" + members},
      {"[", "[" + members},
      {"{\"a\":1", "{\"a\":1," + members},
      {"[{}", "[{}," + members},
      {"]", "]," + members},
  };
  for (const Case& c : cases) {
    std::string out = c.Before;
    all(out);
    EXPECT_EQ(out, c.Written) << c.Before;
  }
}

}  // namespace
