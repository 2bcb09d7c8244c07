/*
 * Runs two functions over tables of byte strings: ShownName, which replaces control characters,
 * and ShownWidth, which counts the terminal columns a text takes. For both it matters whether
 * bytes form a complete UTF-8 character, so the tables set whole sequences beside cut, overlong
 * and stray ones. The last test repeats one count under several locales and then sets the process
 * back to "C".
 */
#include "report/shown_name.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

// Every control character, C0 or C1, shows as one '?', and so does a lone
// byte that a terminal not reading UTF-8 takes as a C1 control; every
// other byte stays as stored.
TEST(ShownNameTest, ControlCharactersShowAsQuestionMarks) {
  struct Case {
    const char* What;
    std::string Name;
    std::string Shown;
  };
  // The explicit length 6 keeps the NUL, at which a plain literal would end. In E2 80 8B the last
  // two bytes belong to a whole character and stay; in E2 9B the character is cut short, so 9Bh
  // stands alone and becomes '?'. A literal is split where a hex digit follows an escape, which
  // would otherwise swallow it.
  const Case cases[] = {
      {"plain", "a?b.gif", "a?b.gif"},
      {"C0 controls and DEL", std::string("\x00\x1B[\n\x1F\x7F", 6), "??[???"},
      {"CSI in UTF-8", "a\xC2\x9B" "2J", "a?2J"},
      {"next line in UTF-8", "\xC2\x85", "?"},
      {"first and last C1", "\xC2\x80\xC2\x9F", "??"},
      {"no-break space stays", "\xC2\xA0", "\xC2\xA0"},
      {"lone CSI byte", "a\x9B" "2J", "a?2J"},
      {"lone bytes 80h and 9Fh", "\x80\x9F", "??"},
      {"lone bytes from A0h stay", "\xA0\xE9\xFF", "\xA0\xE9\xFF"},
      {"continuation bytes of a character stay", "\xE2\x80\x8B\xE2\x82\xAC",
       "\xE2\x80\x8B\xE2\x82\xAC"},
      {"a character cut short before 9Bh", "\xE2\x9B", "\xE2?"},
      {"lead byte cut short", "\xC2", "\xC2"},
      {"overlong C1", "\xC0\x9B", "\xC0?"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShownName(c.Name), c.Shown) << c.What;
  }
}

// Columns as a terminal shows them, at the edges of the ranges that count
// 0 or 2, and for bytes that are no well-formed UTF-8.
TEST(ShownWidthTest, CountsTerminalColumns) {
  struct Case {
    const char* What;
    std::string Text;
    size_t Width;
  };
  // Bytes that form no valid sequence count one column each: E0 80 AF gives 3, and E6 BC before
  // "a" gives 2 + 1. In the Hangul rows a leading consonant or a syllable takes 2 columns, and the
  // vowels and finals that join it take 0.
  const Case cases[] = {
      {"ASCII", "a.gif", 5},
      {"empty", "", 0},
      {"Latin letter with accent", "\xC3\xA9", 1},
      {"combining acute accent", "e\xCC\x81", 1},
      {"enclosing circle", "a\xE2\x83\x9D", 1},
      {"zero width space", "a\xE2\x80\x8B" "b", 2},
      {"zero width joiner", "a\xE2\x80\x8D" "b", 2},
      {"soft hyphen shows", "a\xC2\xAD" "b", 3},
      {"variation selector", "a\xEF\xB8\x8F", 1},
      {"Hangul leading consonant, first and last", "\xE1\x84\x80\xE1\x85\x9F", 4},
      {"Hangul medial vowel joins", "\xE1\x84\x80\xE1\x85\xA0", 2},
      {"Hangul syllable", "\xEA\xB0\x80", 2},
      {"Hangul Jamo Extended-B medial vowels join, first and last",
       "\xEA\xB0\x80\xED\x9E\xB0\xED\x9F\x86", 2},
      {"Hangul Jamo Extended-B final consonants join, first and last",
       "\xEA\xB0\x80\xED\x9F\x8B\xED\x9F\xBB", 2},
      {"unassigned between and after them, narrow",
       "\xED\x9F\x87\xED\x9F\x8A\xED\x9F\xBC", 3},
      {"CJK ideographs", "\xE6\xBC\xA2\xE5\xAD\x97", 4},
      {"ideographic space (fullwidth)", "\xE3\x80\x80", 2},
      {"fullwidth exclamation mark", "\xEF\xBC\x81", 2},
      {"halfwidth katakana", "\xEF\xBD\xB1", 1},
      {"hiragana", "\xE3\x81\x82", 2},
      {"combining kana voiced mark", "\xE3\x81\x8B\xE3\x82\x99", 2},
      {"ideograph in plane 2", "\xF0\xA0\x80\x80", 2},
      {"unassigned in plane 3, wide by default", "\xF0\xB0\x80\x80", 2},
      {"unassigned in the Greek block, narrow", "\xCD\xB8", 1},
      {"unassigned in plane 1, narrow", "\xF0\x90\x83\xBF", 1},
      {"emoji", "\xF0\x9F\x98\x80", 2},
      {"snowman (neutral width)", "\xE2\x98\x83", 1},
      {"Greek", "\xCE\xB1\xCE\xB2", 2},
      {"lone continuation byte", "\x80", 1},
      {"lead byte cut short", "\xE6\xBC", 2},
      {"lead byte cut short before ASCII", "\xE6\xBC" "a", 3},
      {"overlong slash", "\xC0\xAF", 2},
      {"overlong three-byte form", "\xE0\x80\xAF", 3},
      {"surrogate", "\xED\xA0\x80", 3},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", 4},
      {"byte that never occurs", "\xFF", 1},
      {"Latin-1 name", "caf\xE9.gif", 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShownWidth(c.Text), c.Width) << c.What;
  }
}

// The count is the same whatever locale the program runs under.
TEST(ShownWidthTest, TheLocaleChangesNothing) {
  const std::string text = "\xE6\xBC\xA2" "e\xCC\x81\xC3\xA9\x80";
  const size_t expected = ShownWidth(text);
  // 2 for the ideograph, 1 for e, 0 for its accent, 1 for the accented letter and 1 for the lone
  // byte. Without this check a count that is wrong under every locale would pass.
  EXPECT_EQ(expected, 5u);
  for (const char* locale : {"C", "C.UTF-8", "POSIX"}) {
    // A null result means the system lacks the locale and the current one is unchanged, so there
    // is nothing new to compare.
    if (std::setlocale(LC_ALL, locale) == nullptr) continue;
    EXPECT_EQ(ShownWidth(text), expected) << locale;
  }
  // The locale belongs to the whole process and would otherwise carry over into later tests.
  std::setlocale(LC_ALL, "C");
}

}  // namespace
