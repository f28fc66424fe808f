// Lossy UTF-8 and percent-decoding of request paths.
#include "util/text.h"

#include <gtest/gtest.h>

namespace zephrune::util {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

struct LossyCase {
  const char* name;
  std::string input;
  std::string expected;
};

TEST(Utf8Lossy, ValidTextComesBackUnchanged) {
  for (const std::string& text :
       {std::string(), std::string("plain ascii"), std::string("caf\xC3\xA9"), std::string("\xE2\x82\xAC \xEF\xBF\xBD"),
        std::string("\xF0\x9F\x98\x80"), std::string("\xF4\x8F\xBF\xBF"), std::string("nul\0inside", 10)}) {
    EXPECT_EQ(utf8_lossy(text), text);
  }
}

TEST(Utf8Lossy, EachMaximalInvalidSubpartBecomesOneReplacement) {
  const LossyCase cases[] = {
      {"lone continuation", "\x80", kFffd},
      {"bytes never valid", "\xC0\xC1\xF5\xFF", kFffd + kFffd + kFffd + kFffd},
      {"overlong two-byte", "\xC0\xAF", kFffd + kFffd},
      {"overlong three-byte", "\xE0\x80\xAF", kFffd + kFffd + kFffd},
      {"overlong four-byte", "\xF0\x8F\xBF\xBF", kFffd + kFffd + kFffd + kFffd},
      {"high surrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd},
      {"low surrogate", "\xED\xBF\xBF", kFffd + kFffd + kFffd},
      {"above U+10FFFF", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
      {"truncated three-byte at end", "a\xE2\x82", "a" + kFffd},
      {"truncated four-byte at end", "\xF0\x9F\x98", kFffd},
      {"truncated then ascii",
       "\xF0\x9F\x98"
       "A",
       kFffd + "A"},
      {"truncated then a new lead", "\xE2\x82\xC3\xA9", kFffd + "\xC3\xA9"},
      // The mixed example that the Unicode standard uses to define the practice.
      {"standard's example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a" + kFffd + kFffd + kFffd + "b" + kFffd + "c" + kFffd + kFffd + "d"},
  };
  for (const LossyCase& c : cases) EXPECT_EQ(utf8_lossy(c.input), c.expected) << c.name;
}

TEST(PercentDecode, DecodesHexPairsOfEitherCaseAndLeavesOtherPercentsAlone) {
  const std::pair<std::string, std::string> cases[] = {
      {"/%61pp.js", "/app.js"},
      {"%5Capp.js", "\\app.js"},
      {"a%2f..%2Fb", "a/../b"},
      {"%e2%82%AC", "\xE2\x82\xAC"},
      {"%00", std::string("\0", 1)},
      {"100%", "100%"},
      {"%4", "%4"},
      {"%zz%g1%1g", "%zz%g1%1g"},
      {"%%41", "%A"},
      {"%2541", "%41"},  // one pass only
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(percent_decode(input), expected) << input;
}

TEST(PercentDecode, LossyVariantRepairsTheDecodedBytes) {
  EXPECT_EQ(percent_decode_utf8_lossy("%C3%A9t%C3%A9"), "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(percent_decode_utf8_lossy("a%FFb"), "a" + kFffd + "b");
  EXPECT_EQ(percent_decode_utf8_lossy("%E2%82"), kFffd);
  EXPECT_EQ(percent_decode_utf8_lossy("%ED%A0%80"), kFffd + kFffd + kFffd);
}

}  // namespace
}  // namespace zephrune::util
