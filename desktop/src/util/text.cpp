// Percent-decoding, lossy UTF-8, case-insensitive comparison and system error texts.
#include "util/text.h"

#include <cstdint>
#include <system_error>

namespace zephrune::util {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// What a lead byte asks of the bytes after it: how many continuation bytes, and the range the
// first of them must fall in. The narrowed ranges shut out overlong forms (E0, F0), UTF-16
// surrogates (ED) and code points above U+10FFFF (F4).
struct LeadRule {
  int continuation_count;
  std::uint8_t first_low;
  std::uint8_t first_high;
};

LeadRule lead_rule(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {1, 0x80, 0xBF};
  if (lead == 0xE0) return {2, 0xA0, 0xBF};
  if (lead == 0xED) return {2, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {2, 0x80, 0xBF};
  if (lead == 0xF0) return {3, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {3, 0x80, 0xBF};
  if (lead == 0xF4) return {3, 0x80, 0x8F};
  return {0, 0, 0};  // not a lead byte at all
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<std::uint8_t>(bytes[i]);
    if (lead < 0x80) {
      out.push_back(bytes[i++]);
      continue;
    }
    const LeadRule rule = lead_rule(lead);
    if (rule.continuation_count == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    // Take continuation bytes while they fit; the first misfit ends the maximal subpart and is
    // read again as the start of what follows, as browsers decode.
    std::size_t end = i + 1;
    std::uint8_t low = rule.first_low;
    std::uint8_t high = rule.first_high;
    int taken = 0;
    while (taken < rule.continuation_count && end < bytes.size()) {
      const auto next = static_cast<std::uint8_t>(bytes[end]);
      if (next < low || next > high) break;
      ++end;
      ++taken;
      low = 0x80;
      high = 0xBF;
    }
    if (taken == rule.continuation_count) {
      out.append(bytes.substr(i, end - i));
    } else {
      out += kReplacement;
    }
    i = end;
  }
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string percent_decode_utf8_lossy(std::string_view text) { return utf8_lossy(percent_decode(text)); }

std::string escape_for_log(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const unsigned char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 0xf];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string with_os_error(std::string message, int code) {
  return std::move(message) + " (os error " + std::to_string(code) + ")";
}

std::string os_error_text(int code) { return with_os_error(std::generic_category().message(code), code); }

}  // namespace zephrune::util
