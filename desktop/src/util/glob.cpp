// The glob rule: compiling a pattern into tokens and matching a whole text against them.
#include "util/glob.h"

#include <cstddef>
#include <cstdint>

namespace zephrune::util {
namespace {

struct Decoded {
  char32_t code_point;
  std::size_t length;
};

// Bytes that are not valid UTF-8 map above the Unicode range, one character per byte, so they
// can never be mistaken for a real character yet "?" and "*" still step over them.
constexpr char32_t kInvalidByteBase = 0x110000;

Decoded decode_at(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(pos);
  const Decoded invalid{kInvalidByteBase + lead, 1};
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return invalid;
  }
  if (pos + length > text.size()) return invalid;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return invalid;
    value = (value << 6) | (byte(pos + i) & 0x3F);
  }
  const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
  if (value < minimum || value > 0x10FFFF || surrogate) return invalid;
  return {value, length};
}

Error pattern_error(std::string_view pattern, std::string_view problem) {
  return Error{"invalid glob pattern \"" + std::string(pattern) + "\": " + std::string(problem)};
}

}  // namespace

bool GlobPattern::Token::matches(char32_t c) const {
  switch (kind) {
    case Kind::literal:
      return c == literal;
    case Kind::any_one:
    case Kind::any_run:
      return true;
    case Kind::set:
      break;
  }
  bool in_set = false;
  for (const Range& range : ranges) {
    if (c >= range.first && c <= range.last) {
      in_set = true;
      break;
    }
  }
  return in_set != negated;
}

Result<GlobPattern> GlobPattern::compile(std::string_view pattern) {
  GlobPattern compiled;
  compiled.m_text = std::string(pattern);
  std::size_t pos = 0;
  while (pos < pattern.size()) {
    const Decoded d = decode_at(pattern, pos);
    pos += d.length;
    if (d.code_point == U'*') {
      // A run of stars means the same as one; keeping one keeps the matcher's backtracking simple.
      if (compiled.m_tokens.empty() || compiled.m_tokens.back().kind != Kind::any_run) {
        compiled.m_tokens.push_back(Token{Kind::any_run});
      }
      continue;
    }
    if (d.code_point == U'?') {
      compiled.m_tokens.push_back(Token{Kind::any_one});
      continue;
    }
    if (d.code_point != U'[') {
      compiled.m_tokens.push_back(Token{Kind::literal, d.code_point});
      continue;
    }

    Token set{Kind::set};
    if (pos < pattern.size() && pattern[pos] == '!') {
      set.negated = true;
      ++pos;
    }
    bool closed = false;
    bool first = true;
    while (pos < pattern.size()) {
      const Decoded member = decode_at(pattern, pos);
      if (member.code_point == U']' && !first) {
        closed = true;
        pos += member.length;
        break;
      }
      first = false;
      pos += member.length;
      // "a-z" is a range; a "-" first or last in the set is itself.
      const bool range = pos + 1 < pattern.size() && pattern[pos] == '-' && pattern[pos + 1] != ']';
      if (!range) {
        set.ranges.push_back({member.code_point, member.code_point});
        continue;
      }
      const Decoded last = decode_at(pattern, pos + 1);
      if (last.code_point < member.code_point) return pattern_error(pattern, "a range in a set runs backwards");
      set.ranges.push_back({member.code_point, last.code_point});
      pos += 1 + last.length;
    }
    if (!closed) return pattern_error(pattern, "a set is not closed with \"]\"");
    compiled.m_tokens.push_back(std::move(set));
  }
  return compiled;
}

bool GlobPattern::matches(std::string_view text) const {
  // Greedy scan that remembers the last "*": on a mismatch, that star takes one more character
  // and the tokens after it are tried again. Every other token takes exactly one character, so
  // this finds a match whenever one exists, in time proportional to text times pattern at worst.
  std::size_t t = 0;
  std::size_t p = 0;
  std::size_t star = m_tokens.size();  // none yet
  std::size_t star_text = 0;
  while (t < text.size()) {
    if (p < m_tokens.size() && m_tokens[p].kind == Kind::any_run) {
      star = p++;
      star_text = t;
      continue;
    }
    const Decoded d = decode_at(text, t);
    if (p < m_tokens.size() && m_tokens[p].matches(d.code_point)) {
      t += d.length;
      ++p;
      continue;
    }
    if (star == m_tokens.size()) return false;
    p = star + 1;
    star_text += decode_at(text, star_text).length;
    t = star_text;
  }
  while (p < m_tokens.size() && m_tokens[p].kind == Kind::any_run) ++p;
  return p == m_tokens.size();
}

}  // namespace zephrune::util
