// The one glob rule shared by window/webview label patterns and the link opener's URL patterns.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace zephrune::util {

/// A compiled glob pattern. "*" matches any run of characters ("/" included, also the empty
/// run), "?" one character, "[...]" one character of the set (ranges "a-z", negation "[!...]",
/// a "]" right after "[" or "[!" is a member); every other character matches itself in the
/// same case. A pattern matches only the whole text. Characters are UTF-8 code points; a byte
/// that is not valid UTF-8 counts as one character of its own.
class GlobPattern {
 public:
  /// Compiles `pattern`, or fails with a text that quotes it and says what is wrong.
  static Result<GlobPattern> compile(std::string_view pattern);

  /// True when the pattern covers the whole of `text`.
  bool matches(std::string_view text) const;

  /// The pattern as it was written.
  const std::string& text() const { return m_text; }

 private:
  enum class Kind { literal, any_one, any_run, set };
  struct Range {
    char32_t first;
    char32_t last;
  };
  struct Token {
    Kind kind;
    char32_t literal = 0;
    bool negated = false;
    std::vector<Range> ranges = {};

    bool matches(char32_t c) const;
  };

  GlobPattern() = default;

  std::string m_text;
  std::vector<Token> m_tokens;
};

}  // namespace zephrune::util
