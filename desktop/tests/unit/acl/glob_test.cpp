// The glob rule shared by label patterns and the link opener's URL patterns.
#include "util/glob.h"

#include <gtest/gtest.h>

#include <string>

namespace zephrune::util {
namespace {

struct GlobCase {
  const char* pattern;
  std::string text;
  bool matches;
};

TEST(GlobPattern, MatchesTheWholeTextByTheRule) {
  const GlobCase cases[] = {
      // Literal: whole text, case-exact.
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "MAIN", false},
      {"main", "main2", false},
      {"main", "xmain", false},
      {"main", "mai", false},
      {"main", "", false},
      {"", "", true},
      {"", "a", false},
      // "*": any run, the empty run and "/" included.
      {"*", "", true},
      {"*", "any/thing at all", true},
      {"http://*", "http://", true},
      {"http://*", "http://example.com/a/b?c#d", true},
      {"http://*", "HTTP://example.com", false},
      {"http://*", "https://example.com", false},
      {"https://*", "https://example.com/", true},
      {"mailto:*", "mailto:", true},
      {"mailto:*", "mailto:someone@example.com", true},
      {"tel:*", "tel:+4412345", true},
      {"tel:*", " tel:1", false},
      {"a*b*c", "abc", true},
      {"a*b*c", "a-b-b-c", true},
      {"a*b*c", "a-b-b-c-", false},
      {"*.example.com", "docs.example.com", true},
      {"*.example.com", "example.com", false},
      {"**", "a/b", true},
      {"a**b", "ab", true},
      {"*ab*ab", "xabyab", true},
      {"*ab*ab", "abab", true},
      {"*ab*ab", "aabaab", true},
      {"*ab*ab", "abaa", false},
      // "?": exactly one character, "/" included; one code point, not one byte.
      {"ma?n", "main", true},
      {"ma?n", "man", false},
      {"ma?n", "maiin", false},
      {"a?b", "a/b", true},
      {"caf?", "caf\xC3\xA9", true},
      {"caf??", "caf\xC3\xA9", false},
      {"?", "\xFF", true},
      // Sets: members, ranges, negation, "]" and "-" as members.
      {"[mw]ain", "main", true},
      {"[mw]ain", "wain", true},
      {"[mw]ain", "Main", false},
      {"win[0-9]", "win7", true},
      {"win[0-9]", "winx", false},
      {"win[0-9]", "win10", false},
      {"[a-cx-z]", "y", true},
      {"[a-cx-z]", "d", false},
      {"[!a-c]", "d", true},
      {"[!a-c]", "b", false},
      {"[!a-c]", "", false},
      {"[]]", "]", true},
      {"[!]]", "]", false},
      {"[!]]", "x", true},
      {"[a-]", "-", true},
      {"[-a]", "-", true},
      {"[*?]", "*", true},
      {"[*?]", "x", false},
      {"[\xC3\xA9]", "\xC3\xA9", true},
      {"[\xC3\xA9]", "\xC3", false},
      // Invalid UTF-8 bytes are single characters of their own, never a valid character.
      {"a?c",
       "a\x80"
       "c",
       true},
      {"a\xC3\xA9", "a\xC3\xA9", true},
      {"a\xC3\xA9", "a\xC3", false},
  };
  // ASSERT_TRUE ends the test at the first pattern that fails to compile, before `pattern->` is
  // used on a failed result.
  for (const GlobCase& c : cases) {
    const auto pattern = GlobPattern::compile(c.pattern);
    ASSERT_TRUE(pattern.ok()) << c.pattern << ": " << pattern.message();
    EXPECT_EQ(pattern->matches(c.text), c.matches) << "pattern \"" << c.pattern << "\" text \"" << c.text << "\"";
    // text() must give back the source pattern exactly as written, for every row.
    EXPECT_EQ(pattern->text(), c.pattern);
  }
}

// A "]" right after "[" or "[!" is read as a member, not as the closer. That is why "[]" and "[!]"
// count as unclosed, while "[]]" in the matching test is a valid set. Each message quotes the
// whole pattern and then gives one of two reasons.
TEST(GlobPattern, RefusesMalformedSets) {
  const struct {
    const char* pattern;
    const char* message;
  } cases[] = {
      {"[", "invalid glob pattern \"[\": a set is not closed with \"]\""},
      {"main[", "invalid glob pattern \"main[\": a set is not closed with \"]\""},
      {"[]", "invalid glob pattern \"[]\": a set is not closed with \"]\""},
      {"[!]", "invalid glob pattern \"[!]\": a set is not closed with \"]\""},
      {"[a-", "invalid glob pattern \"[a-\": a set is not closed with \"]\""},
      {"[z-a]", "invalid glob pattern \"[z-a]\": a range in a set runs backwards"},
  };
  for (const auto& c : cases) {
    const auto pattern = GlobPattern::compile(c.pattern);
    // ASSERT_FALSE ends the test at a pattern that wrongly compiles, so message() is only read
    // from a failed result.
    ASSERT_FALSE(pattern.ok()) << c.pattern;
    EXPECT_EQ(pattern.message(), c.message);
  }
}

}  // namespace
}  // namespace zephrune::util
