// Semantic-version parsing and ordering.
#include "util/semver.h"

#include <algorithm>
#include <cstdio>

namespace zephrune::util {

namespace {

constexpr std::string_view kMajor = "major version number";
constexpr std::string_view kMinor = "minor version number";
constexpr std::string_view kPatch = "patch version number";
constexpr std::string_view kPre = "pre-release identifier";
constexpr std::string_view kBuild = "build metadata";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }

bool is_numeric(std::string_view id) { return !id.empty() && std::all_of(id.begin(), id.end(), is_digit); }

std::string text_of(std::string_view s) { return std::string(s); }

// Names the character at the front of `rest` for a reason text: printable ASCII as itself, anything
// else as its code point (or its byte, if not UTF-8), so control bytes and stray characters stay readable.
std::string describe_char(std::string_view rest) {
  const auto first = static_cast<unsigned char>(rest.front());
  if (first >= 0x20 && first < 0x7F) return "'" + std::string(1, static_cast<char>(first)) + "'";
  std::uint32_t code = first;
  const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
  if (length > 1 && length <= rest.size()) {
    std::uint32_t decoded = first & (0x7F >> length);
    bool valid = true;
    for (std::size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(rest[i]);
      valid = valid && (next & 0xC0) == 0x80;
      decoded = (decoded << 6) | (next & 0x3F);
    }
    if (valid) code = decoded;
  }
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(code));
  return buffer;
}

class Parser {
 public:
  explicit Parser(std::string_view text) : m_rest(text) {}

  Result<Version> parse() {
    if (m_rest.empty()) return Error{"empty string, expected a semver version"};
    Version v;
    auto major = number(kMajor);
    if (!major) return major.error();
    if (auto dot = expect_dot(kMajor); !dot) return dot.error();
    auto minor = number(kMinor);
    if (!minor) return minor.error();
    if (auto dot = expect_dot(kMinor); !dot) return dot.error();
    auto patch = number(kPatch);
    if (!patch) return patch.error();
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    if (!m_rest.empty() && m_rest.front() == '-') {
      m_rest.remove_prefix(1);
      auto pre = identifiers(kPre);
      if (!pre) return pre.error();
      v.pre = std::move(*pre);
    }
    if (!m_rest.empty() && m_rest.front() == '+') {
      m_rest.remove_prefix(1);
      auto build = identifiers(kBuild);
      if (!build) return build.error();
      v.build = std::move(*build);
    }
    if (!m_rest.empty()) {
      const std::string_view last = !v.build.empty() ? kBuild : !v.pre.empty() ? kPre : kPatch;
      return Error{"unexpected character " + describe_char(m_rest) + " after " + text_of(last)};
    }
    return v;
  }

 private:
  Result<std::uint64_t> number(std::string_view part) {
    if (m_rest.empty()) return Error{"unexpected end of input while parsing " + text_of(part)};
    if (!is_digit(m_rest.front())) {
      return Error{"unexpected character " + describe_char(m_rest) + " while parsing " + text_of(part)};
    }
    const std::size_t length = std::find_if_not(m_rest.begin(), m_rest.end(), is_digit) - m_rest.begin();
    const std::string_view digits = m_rest.substr(0, length);
    if (digits.size() > 1 && digits.front() == '0') return Error{"invalid leading zero in " + text_of(part)};
    std::uint64_t value = 0;
    for (char c : digits) {
      const auto digit = static_cast<std::uint64_t>(c - '0');
      if (value > (UINT64_MAX - digit) / 10) return Error{"value of " + text_of(part) + " is too large"};
      value = value * 10 + digit;
    }
    m_rest.remove_prefix(length);
    return value;
  }

  // The dot still belongs to the number before it, so a text that stops there names that number.
  Status expect_dot(std::string_view after) {
    if (m_rest.empty()) return Error{"unexpected end of input while parsing " + text_of(after)};
    if (m_rest.front() != '.') {
      return Error{"unexpected character " + describe_char(m_rest) + " after " + text_of(after)};
    }
    m_rest.remove_prefix(1);
    return ok_status();
  }

  // Dot-separated identifiers up to "+" (for the pre-release) or the end; the caller reports
  // whatever character stopped them.
  Result<std::vector<std::string>> identifiers(std::string_view part) {
    std::vector<std::string> out;
    while (true) {
      const std::size_t length = std::find_if_not(m_rest.begin(), m_rest.end(), is_identifier_char) - m_rest.begin();
      const std::string_view id = m_rest.substr(0, length);
      if (id.empty()) {
        if (m_rest.empty()) return Error{"unexpected end of input while parsing " + text_of(part)};
        if (m_rest.front() == '.' || m_rest.front() == '+')
          return Error{"empty identifier segment in " + text_of(part)};
        return Error{"unexpected character " + describe_char(m_rest) + " while parsing " + text_of(part)};
      }
      if (part == kPre && is_numeric(id) && id.size() > 1 && id.front() == '0') {
        return Error{"invalid leading zero in " + text_of(part)};
      }
      out.emplace_back(id);
      m_rest.remove_prefix(length);
      if (m_rest.empty() || m_rest.front() != '.') return out;
      m_rest.remove_prefix(1);
    }
  }

  std::string_view m_rest;
};

// Numeric identifiers may exceed 64 bits, so they compare as digit strings: without leading zeros,
// the shorter is smaller, and at equal length the text order is the numeric order.
std::strong_ordering compare_numeric(std::string_view a, std::string_view b) {
  const std::string_view a_value = a.substr(std::min(a.find_first_not_of('0'), a.size()));
  const std::string_view b_value = b.substr(std::min(b.find_first_not_of('0'), b.size()));
  if (a_value.size() != b_value.size()) return a_value.size() <=> b_value.size();
  return a_value.compare(b_value) <=> 0;
}

std::strong_ordering compare_text(std::string_view a, std::string_view b) {
  // std::string_view compares through char_traits<char>, which orders bytes as unsigned.
  return a.compare(b) <=> 0;
}

// Identifier lists in SemVer's manner; `digits_break_ties` orders equal numeric values by how many
// digits were written, which only build metadata can differ in (pre-release forbids leading zeros).
std::strong_ordering compare_identifiers(const std::vector<std::string>& a, const std::vector<std::string>& b,
                                         bool digits_break_ties) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const bool a_numeric = is_numeric(a[i]);
    const bool b_numeric = is_numeric(b[i]);
    std::strong_ordering order = std::strong_ordering::equal;
    if (a_numeric && b_numeric) {
      order = compare_numeric(a[i], b[i]);
      if (order == 0 && digits_break_ties) order = a[i].size() <=> b[i].size();
    } else if (a_numeric != b_numeric) {
      order = a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    } else {
      order = compare_text(a[i], b[i]);
    }
    if (order != 0) return order;
  }
  return a.size() <=> b.size();
}

}  // namespace

std::string Version::to_string() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  for (std::size_t i = 0; i < pre.size(); ++i) out += (i == 0 ? "-" : ".") + pre[i];
  for (std::size_t i = 0; i < build.size(); ++i) out += (i == 0 ? "+" : ".") + build[i];
  return out;
}

Result<Version> parse_version(std::string_view text) { return Parser(text).parse(); }

Result<Version> parse_release_version(std::string_view text) {
  text.remove_prefix(std::min(text.find_first_not_of('v'), text.size()));
  return parse_version(text);
}

std::strong_ordering compare_precedence(const Version& a, const Version& b) {
  if (auto order = a.major <=> b.major; order != 0) return order;
  if (auto order = a.minor <=> b.minor; order != 0) return order;
  if (auto order = a.patch <=> b.patch; order != 0) return order;
  // A pre-release ranks below its release.
  if (a.pre.empty() || b.pre.empty()) return a.pre.empty() <=> b.pre.empty();
  return compare_identifiers(a.pre, b.pre, /*digits_break_ties=*/false);
}

std::strong_ordering compare_for_update(const Version& a, const Version& b) {
  if (auto order = compare_precedence(a, b); order != 0) return order;
  // Without build metadata a version ranks lowest; an empty list is a prefix of every other.
  return compare_identifiers(a.build, b.build, /*digits_break_ties=*/true);
}

bool differs(const Version& a, const Version& b) { return !(a == b); }

}  // namespace zephrune::util
