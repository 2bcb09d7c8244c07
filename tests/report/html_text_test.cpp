// The page's text pieces: what escaping and encoding make of every kind
// of byte a name can hold, and the way from the start directory to another.

#include <gtest/gtest.h>

#include <string>

#include "report/html_text.h"

namespace {

TEST(HtmlText, EscapesMarkupAndReplacesWhatNeitherHtmlNorXmlCarries) {
  const struct {
    std::string In;
    std::string Out;
  } cases[] = {
      {"plain.gif", "plain.gif"},
      {"<script>&\"'.gif", "&lt;script&gt;&amp;&quot;&#39;.gif"},
      {"caf\xC3\xA9 \xE6\x97\xA5.gif", "caf\xC3\xA9 \xE6\x97\xA5.gif"},
      // Each byte that begins no character, a lone one from 80h up or the
      // start of one cut short, is U+FFFD, as in JSON Lines.
      {"\xFF\x80.gif", "\xEF\xBF\xBD\xEF\xBF\xBD.gif"},
      {"\xE2\x82.gif", "\xEF\xBF\xBD\xEF\xBF\xBD.gif"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong
      // Controls as the table shows them, C1 in UTF-8 among them.
      {std::string("a\x01\tb\x7F\n", 6) + "\xC2\x9B", "a??b???"},
      {std::string("nul\0", 4), "nul?"},
      // Noncharacters, which XML refuses.
      {"\xEF\xBF\xBE\xEF\xB7\x90\xF0\x9F\xBF\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    std::string out = "x";
    AppendHtmlText(out, c.In);
    EXPECT_EQ(out, "x" + c.Out) << c.In;
  }
}

TEST(HtmlText, PercentEncodesEveryByteButTheUnreservedAndTheSlash) {
  const struct {
    std::string In;
    std::string Out;
  } cases[] = {
      {"sub/Plain-1_a.b~.GIF", "sub/Plain-1_a.b~.GIF"},
      {"a b#c?d%2e.gif", "a%20b%23c%3Fd%252e.gif"},
      {"c:d&e'\"<>.gif", "c%3Ad%26e%27%22%3C%3E.gif"},
      {"\xFF\x80\xC3\xA9", "%FF%80%C3%A9"},
      {std::string("\0\n", 2), "%00%0A"},
      {"../up/", "../up/"},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendPercentEncoded(out, c.In);
    EXPECT_EQ(out, c.Out) << c.In;
  }
}

TEST(HtmlText, TheWayFromTheStartDirectory) {
  const struct {
    const char* Start;
    const char* Directory;
    bool Known;
    const char* Way;
  } cases[] = {
      {"/home/ann", "/home/ann", true, ""},
      {"/home/ann", "/home/ann/gifs/old", true, "gifs/old/"},
      {"/home/ann/", "/home/ann/gifs/", true, "gifs/"},
      {"/", "/srv/pics", true, "srv/pics/"},
      {"/home/ann", "/", true, "../../"},
      {"/home/ann", "/home/bob/gifs", true, "../bob/gifs/"},
      // A name that begins with another is no part of it.
      {"/home/ann", "/home/anna", true, "../anna/"},
      {"/srv/pics", "/srv", true, "../"},
      {"", "/srv", false, ""},
      {"/srv", "(path unknown: No such file or directory)", false, ""},
  };
  for (const auto& c : cases) {
    std::string way = "left over";
    EXPECT_EQ(RelativeDirectory(c.Start, c.Directory, way), c.Known)
        << c.Start << " to " << c.Directory;
    EXPECT_EQ(way, c.Way) << c.Start << " to " << c.Directory;
  }
}

}  // namespace
