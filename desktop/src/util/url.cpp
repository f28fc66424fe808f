// URL parsing (the URL Standard's state machine, hosts, IDNA) and serialization.
#include "util/url.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>

#include "util/text.h"

namespace zephrune::util {

namespace {

// Reason texts for every parse failure in this file; failure() copies one into an Error, which
// each Result-returning function here returns as its failure value.
constexpr std::string_view kRelativeWithoutBase = "relative URL without a base";
constexpr std::string_view kRelativeToOpaque = "relative URL with a cannot-be-a-base base";
constexpr std::string_view kEmptyHost = "empty host";
constexpr std::string_view kInvalidPort = "invalid port number";
constexpr std::string_view kInvalidIpv4 = "invalid IPv4 address";
constexpr std::string_view kInvalidIpv6 = "invalid IPv6 address";
constexpr std::string_view kInvalidDomainCharacter = "invalid domain character";
constexpr std::string_view kInvalidIdn = "invalid international domain name";
constexpr std::string_view kUnsupportedIdn = "unsupported international domain name";

Error failure(std::string_view reason) { return Error{std::string(reason)}; }

// Character-class tests take int so they also accept the parser's kEof (-1); -1 falls outside
// every range and tests false.
bool is_ascii_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
bool is_ascii_hex(int c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Expects a character that already passed is_ascii_hex; OR-ing 0x20 folds an upper-case letter to
// lower case, so 'B' (0x42) becomes 'b' and gives 11. Other input gives a meaningless value, so
// callers check first.
int hex_value(int c) {
  if (is_ascii_digit(c)) return c - '0';
  return (c | 0x20) - 'a' + 10;
}

std::string ascii_lowercase(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), ascii_lower);
  return out;
}

// Always returns at least one part, and keeps empty parts: "a..b" gives "a", "", "b"; "a." gives
// "a", ""; "" gives one empty part. Callers rely on back() always existing.
std::vector<std::string_view> split(std::string_view s, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    const std::size_t at = s.find(separator);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

// ---- Percent-encode sets, as byte predicates: every byte of a non-ASCII character is above 0x7E,
// so encoding byte by byte gives the UTF-8 percent-encoding of whole characters.

bool in_c0_control_set(unsigned char b) { return b < 0x20 || b > 0x7E; }
// The sets nest: query is inside path, path is inside userinfo, and the special-query set is the
// query set plus the apostrophe.
bool in_fragment_set(unsigned char b) {
  return in_c0_control_set(b) || b == ' ' || b == '"' || b == '<' || b == '>' || b == '`';
}
bool in_query_set(unsigned char b) {
  return in_c0_control_set(b) || b == ' ' || b == '"' || b == '#' || b == '<' || b == '>';
}
bool in_special_query_set(unsigned char b) { return in_query_set(b) || b == '\''; }
bool in_path_set(unsigned char b) {
  return in_query_set(b) || b == '?' || b == '^' || b == '`' || b == '{' || b == '}';
}
bool in_userinfo_set(unsigned char b) {
  return in_path_set(b) || b == '/' || b == ':' || b == ';' || b == '=' || b == '@' || (b >= '[' && b <= '^') ||
         b == '|';
}

using EncodeSet = bool (*)(unsigned char);

// Encoded bytes use upper-case hex, so a space becomes "%20" and the lead byte 0xC3 becomes "%C3";
// a byte outside the set is copied unchanged.
void percent_encode_into(std::string& out, char c, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const auto b = static_cast<unsigned char>(c);
  if (!set(b)) {
    out += c;
    return;
  }
  out += '%';
  out += kHex[b >> 4];
  out += kHex[b & 0xF];
}

std::string percent_encode(std::string_view s, EncodeSet set) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) percent_encode_into(out, c, set);
  return out;
}

// Bytes refused in an opaque host, the kind non-special schemes have; a "%" is allowed here
// because opaque hosts keep their escapes.
bool is_forbidden_host_code_point(unsigned char b) {
  switch (b) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// A domain also refuses every C0 control, "%" and DEL. The check runs after percent-decoding and
// IDNA mapping, so an escaped forbidden byte is still caught.
bool is_forbidden_domain_code_point(unsigned char b) {
  return is_forbidden_host_code_point(b) || b <= 0x1F || b == '%' || b == 0x7F;
}

// ---- UTF-8 to code points (input is already valid UTF-8 here).

std::u32string utf8_to_code_points(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The length comes from the lead byte alone, because utf8_lossy has already run; 0x7F >>
    // length masks the lead byte's payload bits: 0x1F, 0x0F or 0x07 for two-, three- and four-byte
    // forms.
    const std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t code = length == 1 ? b : b & (0x7F >> length);
    // Worked example: "é" is C3 A9; the mask leaves 3, and (3 << 6) | 0x29 gives U+00E9. The bound
    // on i + k stops the loop at the end of the string.
    for (std::size_t k = 1; k < length && i + k < s.size(); ++k) code = (code << 6) | (s[i + k] & 0x3F);
    out += code;
    i += length;
  }
  return out;
}

// ---- Punycode (RFC 3492).

constexpr std::uint32_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700, kInitialBias = 72, kInitialN = 128;

// RFC 3492 bias adaptation. The first delta is damped by 700, later ones are halved, and each is
// scaled by the count of code points so far. The loop divides by 35 while delta exceeds 455 ((35 *
// 26) / 2).
std::uint32_t adapt(std::uint32_t delta, std::uint32_t points, bool first) {
  delta = first ? delta / kDamp : delta / 2;
  delta += delta / points;
  std::uint32_t k = 0;
  while (delta > ((kBase - kTMin) * kTMax) / 2) {
    delta /= kBase - kTMin;
    k += kBase;
  }
  return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

// Digit values 0 to 25 become 'a' to 'z' and 26 to 35 become '0' to '9'. decode_digit also accepts
// upper case, so mixed-case A-labels still decode.
char encode_digit(std::uint32_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26)); }

std::optional<std::uint32_t> decode_digit(char c) {
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= '0' && c <= '9') return c - '0' + 26;
  return std::nullopt;
}

// Clamps k - bias to the range 1 to 26 (tmin to tmax) for the digit position k.
std::uint32_t threshold(std::uint32_t k, std::uint32_t bias) {
  if (k <= bias) return kTMin;
  if (k >= bias + kTMax) return kTMax;
  return k - bias;
}

// Basic code points are copied first, in order, and a "-" follows them only when there are any.
// Each remaining code point is then written in ascending order as a variable-length delta, so
// "bücher" gives "bcher-kva". Overflow gives nullopt.
std::optional<std::string> punycode_encode(const std::u32string& input) {
  constexpr std::uint32_t kMax = UINT32_MAX;
  std::string out;
  for (char32_t c : input) {
    if (c < 0x80) out += static_cast<char>(c);
  }
  const auto basic = static_cast<std::uint32_t>(out.size());
  std::uint32_t handled = basic;
  if (basic > 0) out += '-';
  std::uint32_t n = kInitialN, delta = 0, bias = kInitialBias;
  while (handled < input.size()) {
    std::uint32_t m = kMax;
    for (char32_t c : input) {
      if (c >= n && c < m) m = c;
    }
    // Guards the next line: (m - n) * (handled + 1) must fit in what delta still has room for, or
    // the 32-bit sum would wrap.
    if (m - n > (kMax - delta) / (handled + 1)) return std::nullopt;
    delta += (m - n) * (handled + 1);
    n = m;
    for (char32_t c : input) {
      // Each smaller code point passed adds one to delta; a wrap to zero means delta overflowed.
      if (c < n && ++delta == 0) return std::nullopt;
      if (c != n) continue;
      std::uint32_t q = delta;
      for (std::uint32_t k = kBase;; k += kBase) {
        const std::uint32_t t = threshold(k, bias);
        if (q < t) break;
        out += encode_digit(t + (q - t) % (kBase - t));
        q = (q - t) / (kBase - t);
      }
      out += encode_digit(q);
      // The first adaptation after the basic code points uses the heavier damping, as RFC 3492
      // requires.
      bias = adapt(delta, handled + 1, handled == basic);
      delta = 0;
      ++handled;
    }
    ++delta;
    ++n;
  }
  return out;
}

// Everything before the last "-" is the basic part and must be ASCII. With no "-", the whole input
// is deltas; a leading "-" gives an empty basic part.
std::optional<std::u32string> punycode_decode(std::string_view input) {
  constexpr std::uint32_t kMax = UINT32_MAX;
  std::u32string out;
  const std::size_t delimiter = input.rfind('-');
  std::size_t in = 0;
  if (delimiter != std::string_view::npos) {
    for (std::size_t i = 0; i < delimiter; ++i) {
      if (static_cast<unsigned char>(input[i]) >= 0x80) return std::nullopt;
      out += static_cast<char32_t>(input[i]);
    }
    in = delimiter + 1;
  }
  // i is the position inside the growing output, counted over all insertion slots; each delta
  // advances it, and dividing by the number of slots splits it into the next code point (n) and
  // its insert position.
  std::uint32_t n = kInitialN, i = 0, bias = kInitialBias;
  while (in < input.size()) {
    const std::uint32_t old_i = i;
    std::uint32_t w = 1;
    for (std::uint32_t k = kBase;; k += kBase) {
      if (in >= input.size()) return std::nullopt;
      const auto digit = decode_digit(input[in++]);
      // Rejects a non-digit, a digit sequence cut short by the end of input, and any step where
      // digit * w would carry i past 32 bits.
      if (!digit || *digit > (kMax - i) / w) return std::nullopt;
      i += *digit * w;
      const std::uint32_t t = threshold(k, bias);
      if (*digit < t) break;
      if (w > kMax / (kBase - t)) return std::nullopt;
      w *= kBase - t;
    }
    // Inserting into a string of length L has L + 1 slots; i / points moves n up and i % points is
    // where the new code point goes.
    const auto points = static_cast<std::uint32_t>(out.size() + 1);
    bias = adapt(i - old_i, points, old_i == 0);
    if (i / points > kMax - n) return std::nullopt;
    n += i / points;
    i %= points;
    // A decoded value beyond U+10FFFF or inside the surrogate range is not a character, so the
    // whole label fails.
    if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return std::nullopt;
    out.insert(out.begin() + i, static_cast<char32_t>(n));
    ++i;
  }
  return out;
}

// ---- International domain names: a part of the UTS #46 mapping (non-transitional, without the
// STD3 rules). It covers the scripts and forms that host names commonly use; other characters are
// refused as unsupported rather than guessed at.

enum class IdnaStatus { valid, mapped, ignored, disallowed, unsupported };

// The unassigned holes of the mathematical letter alphabets (their letters live in Letterlike Symbols).
constexpr std::array<char32_t, 24> kMathLetterHoles = {
    0x1D455, 0x1D49D, 0x1D4A0, 0x1D4A1, 0x1D4A3, 0x1D4A4, 0x1D4A7, 0x1D4A8, 0x1D4AD, 0x1D4BA, 0x1D4BC, 0x1D4C4,
    0x1D506, 0x1D50B, 0x1D50C, 0x1D515, 0x1D51D, 0x1D53A, 0x1D53F, 0x1D545, 0x1D547, 0x1D548, 0x1D549, 0x1D551};

// Inclusive on both ends.
bool in(char32_t c, char32_t low, char32_t high) { return c >= low && c <= high; }

// Appends the mapping of `c` to `out` for kValid and kMapped.
IdnaStatus map_code_point(char32_t c, std::u32string& out) {
  // Both helpers append to out and report their status, so each mapping rule below is a single
  // return.
  auto mapped = [&out](char32_t to) {
    out += to;
    return IdnaStatus::mapped;
  };
  auto valid = [&out, c] {
    out += c;
    return IdnaStatus::valid;
  };
  // ASCII upper case maps to lower case; every other ASCII byte is kept, even punctuation, because
  // forbidden characters are rejected afterwards in parse_host.
  if (c < 0x80) return in(c, 'A', 'Z') ? mapped(c + 0x20) : valid();
  // C1 controls.
  if (in(c, 0x80, 0x9F)) return IdnaStatus::disallowed;
  // No-break space maps to an ordinary space, which parse_host later rejects as a forbidden domain
  // character.
  if (c == 0xA0) return mapped(' ');
  // Soft hyphen is dropped from the label.
  if (c == 0xAD) return IdnaStatus::ignored;
  // Latin-1 capitals À to Þ map 0x20 up to their small forms; 0xD7 (multiplication sign) is left
  // out.
  if (in(c, 0xC0, 0xDE) && c != 0xD7) return mapped(c + 0x20);
  if (in(c, 0xDF, 0xFF) && c != 0xF7) return valid();  // ß stays: non-transitional
  // Greek capitals with tonos map to their small forms, e.g. 0x388 + 0x25 gives 0x3AD.
  if (c == 0x386) return mapped(0x3AC);
  if (in(c, 0x388, 0x38A)) return mapped(c + 0x25);
  if (c == 0x38C) return mapped(0x3CC);
  if (in(c, 0x38E, 0x38F)) return mapped(c + 0x3F);
  // Greek capitals Alpha to Omega map 0x20 up; 0x3A2 has no character, so it is left out.
  if (in(c, 0x391, 0x3A9) && c != 0x3A2) return mapped(c + 0x20);
  if (in(c, 0x3AC, 0x3CE)) return valid();  // final sigma stays: non-transitional
  // Cyrillic Ѐ to Џ map 0x50 up to ѐ to џ, and А to Я map 0x20 up to а to я.
  if (in(c, 0x400, 0x40F)) return mapped(c + 0x50);
  if (in(c, 0x410, 0x42F)) return mapped(c + 0x20);
  if (in(c, 0x430, 0x45F)) return valid();
  // Variation selectors, zero-width space, word joiner, BOM and similar invisible marks are
  // dropped.
  if (c == 0x34F || in(c, 0x180B, 0x180D) || c == 0x200B || c == 0x2060 || in(c, 0xFE00, 0xFE0F) || c == 0xFEFF ||
      in(c, 0xE0100, 0xE01EF)) {
    return IdnaStatus::ignored;
  }
  // Joiners need a virama or cursive joining context, which no supported script provides.
  if (c == 0x200C || c == 0x200D) return IdnaStatus::disallowed;
  // The typographic spaces map to an ASCII space, which is then refused as a forbidden domain
  // character.
  if (in(c, 0x2000, 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000) return mapped(' ');
  // Bidirectional marks, embeddings and overrides, plus the line and paragraph separators.
  if (in(c, 0x200E, 0x200F) || in(c, 0x2028, 0x202E)) return IdnaStatus::disallowed;
  // The ideographic and fullwidth full stops map to ".", so they split labels like an ASCII dot.
  if (c == 0x3002 || c == 0xFF0E || c == 0xFF61) return mapped('.');
  if (in(c, 0x3041, 0x3096) || in(c, 0x309D, 0x309E) || in(c, 0x30A1, 0x30FA) || in(c, 0x30FC, 0x30FE)) return valid();
  if (in(c, 0x4E00, 0x9FFF) || in(c, 0xAC00, 0xD7A3)) return valid();
  // (c & 0xFFFE) == 0xFFFE catches the last two code points of every plane; 0xD800 to 0xF8FF
  // covers surrogates and the BMP private-use area; 0xF0000 and above are planes 15 and 16.
  if (in(c, 0xD800, 0xF8FF) || in(c, 0xFDD0, 0xFDEF) || in(c, 0xFFF9, 0xFFFD) || (c & 0xFFFE) == 0xFFFE ||
      c >= 0xF0000) {
    return IdnaStatus::disallowed;  // surrogates, private use, noncharacters, specials
  }
  if (in(c, 0xFF01, 0xFF5E)) {
    // Fullwidth forms mirror ASCII 0x21 to 0x7E; e.g. U+FF21 gives 'A', which then maps on to 'a'.
    const char32_t ascii = c - 0xFF01 + 0x21;
    return mapped(in(ascii, 'A', 'Z') ? ascii + 0x20 : ascii);
  }
  if (in(c, 0x1D400, 0x1D6A3)) {
    if (std::find(kMathLetterHoles.begin(), kMathLetterHoles.end(), c) != kMathLetterHoles.end()) {
      return IdnaStatus::disallowed;
    }
    // Each math style lays out 26 capitals then 26 small letters, so the offset mod 52 mod 26
    // picks the letter: U+1D41A has offset 26, which gives 'a'.
    return mapped(U'a' + (c - 0x1D400) % 52 % 26);
  }
  // Five styles of ten digits each, so the offset mod 10 is the digit.
  if (in(c, 0x1D7CE, 0x1D7FF)) return mapped(U'0' + (c - 0x1D7CE) % 10);
  if (in(c, 0x2600, 0x26FF) || in(c, 0x1F300, 0x1F64F)) return valid();  // symbols and emoji
  // Anything not covered above is refused as unsupported, not guessed at.
  return IdnaStatus::unsupported;
}

// Only the lower-case prefix matches; this is safe because labels reach it after mapping, which
// has already lowercased ASCII.
bool starts_with_xn(std::u32string_view label) {
  return label.size() >= 4 && label[0] == 'x' && label[1] == 'n' && label[2] == '-' && label[3] == '-';
}

// An A-label must decode to characters that are valid as they stand (not mapped or ignored).
bool is_valid_u_label(const std::u32string& label) {
  // A decoded label that is empty or carries the "xn--" prefix itself is refused. scratch is
  // cleared before each character because map_code_point appends to it.
  if (label.empty() || starts_with_xn(label)) return false;
  std::u32string scratch;
  return std::all_of(label.begin(), label.end(), [&scratch](char32_t c) {
    scratch.clear();
    return c != '.' && map_code_point(c, scratch) == IdnaStatus::valid;
  });
}

// An all-ASCII domain skips mapping and Punycode entirely and is only lowercased.
Result<std::string> domain_to_ascii(std::string_view domain) {
  const bool ascii =
      std::all_of(domain.begin(), domain.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return ascii_lowercase(domain);

  std::u32string mapped;
  bool invalid = false;
  bool unsupported = false;
  for (char32_t c : utf8_to_code_points(domain)) {
    const IdnaStatus status = map_code_point(c, mapped);
    // Every code point is mapped before either flag is checked, so a domain with both kinds of
    // character reports "invalid", never "unsupported".
    invalid = invalid || status == IdnaStatus::disallowed;
    unsupported = unsupported || status == IdnaStatus::unsupported;
  }
  if (invalid) return failure(kInvalidIdn);
  if (unsupported) return failure(kUnsupportedIdn);

  // Labels are split on the mapped "." characters. Empty labels, such as the one after a trailing
  // dot, take the ASCII branch and keep their dots in the output.
  std::string out;
  std::u32string_view rest = mapped;
  while (true) {
    const std::size_t dot = rest.find(U'.');
    const std::u32string label(rest.substr(0, dot));
    const bool label_ascii = std::all_of(label.begin(), label.end(), [](char32_t c) { return c < 0x80; });
    // An "xn--" label must be ASCII, must decode, and must decode to characters that are valid as
    // they stand. It is then kept as written, with no re-encoding.
    if (starts_with_xn(label)) {
      if (!label_ascii) return failure(kInvalidIdn);
      std::string encoded;
      for (char32_t c : label) encoded += static_cast<char>(c);
      const auto decoded = punycode_decode(std::string_view(encoded).substr(4));
      if (!decoded || !is_valid_u_label(*decoded)) return failure(kInvalidIdn);
      out += encoded;
    } else if (label_ascii) {
      for (char32_t c : label) out += static_cast<char>(c);
    } else {
      // Any other non-ASCII label is Punycode-encoded and prefixed.
      const auto encoded = punycode_encode(label);
      if (!encoded) return failure(kInvalidIdn);
      out += "xn--" + *encoded;
    }
    if (dot == std::u32string_view::npos) break;
    out += '.';
    rest.remove_prefix(dot + 1);
  }
  return out;
}

// ---- IPv4.

// One dotted part: decimal, octal with a leading 0, or hexadecimal with 0x. Values are capped just
// above 2^32, which is enough for every range check that follows.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view s) {
  // An empty part fails. "0" alone is decimal zero. "0x" alone leaves no digits and reads as 0.
  // "08" is octal and fails on the 8.
  if (s.empty()) return std::nullopt;
  int radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    radix = 16;
    s.remove_prefix(2);
  } else if (s.size() >= 2 && s[0] == '0') {
    radix = 8;
    s.remove_prefix(1);
  }
  // Capping at 2^40 each step means value * 16 + digit stays far below 2^64, so the value never
  // wraps.
  constexpr std::uint64_t kCap = std::uint64_t{1} << 40;
  std::uint64_t value = 0;
  for (char c : s) {
    int digit = -1;
    if (radix == 16 && is_ascii_hex(c)) digit = hex_value(c);
    if (radix == 10 && is_ascii_digit(c)) digit = c - '0';
    if (radix == 8 && c >= '0' && c <= '7') digit = c - '0';
    if (digit < 0) return std::nullopt;
    value = std::min(value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit), kCap);
  }
  return value;
}

// One trailing empty part, from a trailing dot, is dropped, but an empty host is not a number. The
// last part counts if it is all digits or parses in any radix: "0x1f" and "0x" count, "abc" does
// not.
bool ends_in_a_number(std::string_view host) {
  std::vector<std::string_view> parts = split(host, '.');
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty() && std::all_of(last.begin(), last.end(), [](char c) { return is_ascii_digit(c); })) return true;
  return parse_ipv4_number(last).has_value();
}

Result<std::string> parse_ipv4(std::string_view host) {
  // Once the host ends in a number it must be a valid IPv4 address; an empty inner part such as
  // "1..2" fails in parse_ipv4_number.
  std::vector<std::string_view> parts = split(host, '.');
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return failure(kInvalidIpv4);
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    const auto number = parse_ipv4_number(part);
    if (!number) return failure(kInvalidIpv4);
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return failure(kInvalidIpv4);
  }
  // The last number fills the remaining bytes: with four parts it must be below 2^8, with one part
  // below 2^32.
  const std::uint64_t last_limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= last_limit) return failure(kInvalidIpv4);
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

// ---- IPv6.

Result<std::string> parse_ipv6(std::string_view input) {
  // compress is the piece index where "::" stood. Pieces read after it are moved to the end once
  // parsing finishes.
  std::array<std::uint16_t, 8> address{};
  int piece = 0;
  std::optional<int> compress;
  std::size_t p = 0;
  auto at = [&input](std::size_t i) -> int { return i < input.size() ? static_cast<unsigned char>(input[i]) : -1; };

  // A leading colon must be doubled; "::" counts as a compression before any piece.
  if (at(p) == ':') {
    if (at(p + 1) != ':') return failure(kInvalidIpv6);
    p += 2;
    compress = ++piece;
  }
  while (at(p) != -1) {
    if (piece == 8) return failure(kInvalidIpv6);
    // Reached only when a second colon follows the one consumed after a piece, i.e. "::" in the
    // middle; a second "::" fails.
    if (at(p) == ':') {
      if (compress) return failure(kInvalidIpv6);
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    // At most four hex digits are read; a fifth leaves a hex digit at p, which fails below as an
    // unexpected character.
    while (length < 4 && is_ascii_hex(at(p))) {
      value = value * 0x10 + static_cast<unsigned>(hex_value(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      // An embedded IPv4 address fills the last two pieces.
      if (length == 0) return failure(kInvalidIpv6);
      // Rewinds to the start of the digits just read, so they are read again as the first decimal
      // number of the IPv4 part.
      p -= static_cast<std::size_t>(length);
      // The IPv4 part needs two pieces, so it must start at piece 6 or earlier.
      if (piece > 6) return failure(kInvalidIpv6);
      int numbers_seen = 0;
      while (at(p) != -1) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (at(p) != '.' || numbers_seen >= 4) return failure(kInvalidIpv6);
          ++p;
        }
        if (!is_ascii_digit(at(p))) return failure(kInvalidIpv6);
        while (is_ascii_digit(at(p))) {
          const auto number = static_cast<unsigned>(at(p) - '0');
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return failure(kInvalidIpv6);
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return failure(kInvalidIpv6);
          ++p;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        // Every two numbers complete one 16-bit piece.
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return failure(kInvalidIpv6);
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single colon must be followed by another piece, so a trailing ":" fails.
      if (at(p) == -1) return failure(kInvalidIpv6);
    } else if (at(p) != -1) {
      return failure(kInvalidIpv6);
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    // Worked example: "1::2" leaves pieces [1, 2], compress 1 and piece 2; one swap puts 2 into
    // slot 7, giving 1:0:0:0:0:0:0:2.
    int swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return failure(kInvalidIpv6);
  }

  // The first longest run of two or more zero pieces is written as "::".
  int best_start = -1, best_length = 1;
  // best_length starts at 1, so a lone zero piece is never compressed, and the strict ">" keeps
  // the first of several equally long runs.
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  for (int i = 0; i < 8; ++i) {
    if (i == best_start) {
      // The previous piece has already written its trailing ":", so a run in the middle adds one
      // colon; a run at the start needs both.
      out += i == 0 ? "::" : ":";
      // Jumps to the run's last piece. If the run reaches piece 7, the output ends in "::" because
      // no colon follows.
      i += best_length - 1;
      continue;
    }
    std::string digits;
    // Hex digits are built from the low end without leading zeros; a zero piece gives "0".
    for (std::uint16_t v = address[i];; v >>= 4) {
      digits.insert(digits.begin(), kHex[v & 0xF]);
      if (v < 0x10) break;
    }
    out += digits;
    if (i != 7) out += ':';
  }
  return out + "]";
}

// ---- Hosts.

Result<std::string> parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    // A bracketed host must close with "]", and only its contents go to the IPv6 parser.
    if (input.back() != ']' || input.size() < 2) return failure(kInvalidIpv6);
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  // Opaque hosts (non-special schemes) are not decoded or mapped; after the forbidden-character
  // check, control and non-ASCII bytes are only percent-encoded.
  if (is_opaque) {
    if (std::any_of(input.begin(), input.end(),
                    [](char c) { return is_forbidden_host_code_point(static_cast<unsigned char>(c)); })) {
      return failure(kInvalidDomainCharacter);
    }
    return percent_encode(input, in_c0_control_set);
  }
  // A domain is percent-decoded, forced to valid UTF-8 and IDNA-mapped before any check, so "%41"
  // reads as "a".
  auto ascii = domain_to_ascii(percent_decode_utf8_lossy(input));
  if (!ascii) return ascii;
  // Mapping can empty a host made only of ignored characters such as a soft hyphen.
  if (ascii->empty()) return failure(kEmptyHost);
  if (std::any_of(ascii->begin(), ascii->end(),
                  [](char c) { return is_forbidden_domain_code_point(static_cast<unsigned char>(c)); })) {
    return failure(kInvalidDomainCharacter);
  }
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

// ---- Schemes and path segments.

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  // Only these schemes have a default port; "file" is special but has none.
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

// Both "C:" and the older "C|" form count; only ':' is the normalized form.
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) { return is_windows_drive_letter(s) && s[1] == ':'; }

// A drive letter counts at the start only when the text ends there or a separator, "?" or "#"
// follows, so "C:x" does not count.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

// Percent-encoded dots count as dots in any case: "%2E" is a single dot and ".%2e" a double dot.
bool is_single_dot_segment(std::string_view s) { return s == "." || ascii_lowercase(s) == "%2e"; }

bool is_double_dot_segment(std::string_view s) {
  const std::string lower = ascii_lowercase(s);
  return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

// Tabs and newlines vanish anywhere; C0 controls and spaces are trimmed from both ends; invalid
// UTF-8 becomes U+FFFD, as it would in a browser's string.
std::string preprocess(std::string_view input) {
  // Lossy decoding runs first, so every later step sees valid UTF-8.
  std::string text = utf8_lossy(input);
  const auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  const auto first = std::find_if_not(text.begin(), text.end(), is_c0_or_space);
  // The reverse search stops at first, so input made only of controls and spaces gives an empty
  // range.
  const auto last = std::find_if_not(text.rbegin(), std::make_reverse_iterator(first), is_c0_or_space).base();
  std::string out;
  out.reserve(static_cast<std::size_t>(last - first));
  for (auto it = first; it != last; ++it) {
    if (*it != '\t' && *it != '\n' && *it != '\r') out += *it;
  }
  return out;
}

}  // namespace

// ---- The state machine.

class UrlParser {
 public:
  // The input is preprocessed once here. base is borrowed and read throughout run(), so it must
  // outlive the parser; it may be null.
  UrlParser(std::string_view input, const Url* base) : m_input(preprocess(input)), m_base(base) {}

  Result<Url> run();

 private:
  enum class State {
    scheme_start,
    scheme,
    no_scheme,
    special_relative_or_authority,
    path_or_authority,
    relative,
    relative_slash,
    special_authority_slashes,
    special_authority_ignore_slashes,
    authority,
    host,
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
  };
  // at() returns this for every position outside the input, so the end of input is handed to the
  // states as a character.
  static constexpr int kEof = -1;

  int at(std::ptrdiff_t i) const {
    return i >= 0 && static_cast<std::size_t>(i) < m_input.size()
               ? static_cast<unsigned char>(m_input[static_cast<std::size_t>(i)])
               : kEof;
  }
  // Lookahead from p to the end, used to test for a drive letter before the current state consumes
  // it.
  std::string_view from(std::ptrdiff_t i) const {
    return std::string_view(m_input).substr(static_cast<std::size_t>(i));
  }

  void shorten_path() {
    if (m_url.m_scheme == "file" && m_url.m_path.size() == 1 && is_normalized_windows_drive_letter(m_url.m_path[0]))
      return;
    if (!m_url.m_path.empty()) m_url.m_path.pop_back();
  }

  void copy_authority_from_base() {
    m_url.m_username = m_base->m_username;
    m_url.m_password = m_base->m_password;
    m_url.m_host = m_base->m_host;
    m_url.m_port = m_base->m_port;
  }

  std::string m_input;
  const Url* m_base;
  Url m_url;
};

// Each step reads one character at p; a state that sets "--p" hands the same character to its
// successor, and "p = -1" restarts at the first character. The end-of-input marker is processed
// once so open buffers are finished.
Result<Url> UrlParser::run() {
  State state = State::scheme_start;
  std::string buffer;
  // The authority state uses at_sign_seen to tell an earlier "@" from the first, and
  // password_token_seen to split username from password at the first ":". inside_brackets keeps
  // colons inside an IPv6 literal from starting a port.
  bool at_sign_seen = false;
  bool inside_brackets = false;
  bool password_token_seen = false;
  const auto size = static_cast<std::ptrdiff_t>(m_input.size());

  for (std::ptrdiff_t p = 0;; ++p) {
    const int c = at(p);
    // Read before the switch, so it reflects the scheme known at the start of the step; the states
    // that set the scheme test is_special() directly.
    const bool special = m_url.is_special();
    switch (state) {
      case State::scheme_start:
        if (is_ascii_alpha(c)) {
          buffer += ascii_lower(static_cast<char>(c));
          state = State::scheme;
        } else {
          state = State::no_scheme;
          --p;
        }
        break;

      case State::scheme:
        if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer += ascii_lower(static_cast<char>(c));
        } else if (c == ':') {
          m_url.m_scheme = std::move(buffer);
          buffer.clear();
          if (m_url.m_scheme == "file") {
            state = State::file;
          } else if (m_url.is_special() && m_base && m_base->m_scheme == m_url.m_scheme) {
            state = State::special_relative_or_authority;
          } else if (m_url.is_special()) {
            state = State::special_authority_slashes;
          } else if (at(p + 1) == '/') {
            state = State::path_or_authority;
            ++p;
          } else {
            // Anything else, e.g. "mailto:x", has an opaque path.
            m_url.m_has_opaque_path = true;
            state = State::opaque_path;
          }
        } else {
          // Not a scheme after all: read the whole input again as a relative reference.
          buffer.clear();
          state = State::no_scheme;
          // ++p at the loop end turns -1 into 0. Reaching the end of input in this state also
          // restarts, so "abc" is read as a relative reference.
          p = -1;
        }
        break;

      case State::no_scheme:
        if (!m_base) return failure(kRelativeWithoutBase);
        // A base with an opaque path accepts only a fragment-only reference such as "#x".
        if (m_base->m_has_opaque_path && c != '#') return failure(kRelativeToOpaque);
        if (m_base->m_has_opaque_path) {
          m_url.m_scheme = m_base->m_scheme;
          m_url.m_has_opaque_path = true;
          m_url.m_opaque_path = m_base->m_opaque_path;
          m_url.m_query = m_base->m_query;
          m_url.m_fragment = "";
          state = State::fragment;
        } else {
          state = m_base->m_scheme == "file" ? State::file : State::relative;
          --p;
        }
        break;

      case State::special_relative_or_authority:
        if (c == '/' && at(p + 1) == '/') {
          state = State::special_authority_ignore_slashes;
          ++p;
        } else {
          state = State::relative;
          --p;
        }
        break;

      case State::path_or_authority:
        if (c == '/') {
          state = State::authority;
        } else {
          state = State::path;
          --p;
        }
        break;

      // With a base, a reference without a scheme keeps the base's scheme and, unless it starts
      // with a slash, its authority.
      case State::relative:
        m_url.m_scheme = m_base->m_scheme;
        if (c == '/' || (m_url.is_special() && c == '\\')) {
          state = State::relative_slash;
        } else {
          copy_authority_from_base();
          m_url.m_path = m_base->m_path;
          m_url.m_query = m_base->m_query;
          if (c == '?') {
            m_url.m_query = "";
            state = State::query;
          } else if (c == '#') {
            m_url.m_fragment = "";
            state = State::fragment;
          } else if (c != kEof) {
            m_url.m_query.reset();
            shorten_path();
            state = State::path;
            --p;
          }
        }
        break;

      case State::relative_slash:
        // A second slash (or backslash for special schemes) opens a new authority; a single slash
        // keeps the base's authority and starts a path from the root.
        if (special && (c == '/' || c == '\\')) {
          state = State::special_authority_ignore_slashes;
        } else if (c == '/') {
          state = State::authority;
        } else {
          copy_authority_from_base();
          state = State::path;
          --p;
        }
        break;

      case State::special_authority_slashes:
        state = State::special_authority_ignore_slashes;
        // Two slashes are consumed here if present; otherwise the character is read again. Either
        // way the next state skips any further slashes and backslashes.
        if (c == '/' && at(p + 1) == '/') {
          ++p;
        } else {
          --p;
        }
        break;

      case State::special_authority_ignore_slashes:
        if (c != '/' && c != '\\') {
          state = State::authority;
          --p;
        }
        break;

      case State::authority:
        if (c == '@') {
          // Only the last "@" ends the credentials; earlier ones belong to them.
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          for (char b : buffer) {
            if (b == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            percent_encode_into(password_token_seen ? m_url.m_password : m_url.m_username, b, in_userinfo_set);
          }
          buffer.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          if (at_sign_seen && buffer.empty()) return failure(kEmptyHost);
          // Read the text after the credentials again, as the host.
          p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::host;
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::host:
        if (c == ':' && !inside_brackets) {
          // An empty host before a port fails even for non-special schemes.
          if (buffer.empty()) return failure(kEmptyHost);
          auto host = parse_host(buffer, !special);
          if (!host) return host.error();
          m_url.m_host = std::move(*host);
          buffer.clear();
          state = State::port;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          --p;
          if (special && buffer.empty()) return failure(kEmptyHost);
          auto host = parse_host(buffer, !special);
          if (!host) return host.error();
          m_url.m_host = std::move(*host);
          buffer.clear();
          state = State::path_start;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer += static_cast<char>(c);
        }
        break;

      case State::port:
        if (is_ascii_digit(c)) {
          buffer += static_cast<char>(c);
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          if (!buffer.empty()) {
            std::uint32_t port = 0;
            for (char d : buffer) {
              port = port * 10 + static_cast<std::uint32_t>(d - '0');
              // Checked after each digit, so the uint32 never wraps however long the digit run.
              if (port > 65535) return failure(kInvalidPort);
            }
            if (default_port(m_url.m_scheme) == port) {
              m_url.m_port.reset();
            } else {
              m_url.m_port = static_cast<std::uint16_t>(port);
            }
            buffer.clear();
          }
          state = State::path_start;
          --p;
        } else {
          return failure(kInvalidPort);
        }
        break;

      case State::file:
        // Every file URL gets a host, empty unless later parsing fills it.
        m_url.m_scheme = "file";
        m_url.m_host = "";
        if (c == '/' || c == '\\') {
          state = State::file_slash;
        } else if (m_base && m_base->m_scheme == "file") {
          m_url.m_host = m_base->m_host;
          m_url.m_path = m_base->m_path;
          m_url.m_query = m_base->m_query;
          if (c == '?') {
            m_url.m_query = "";
            state = State::query;
          } else if (c == '#') {
            m_url.m_fragment = "";
            state = State::fragment;
          } else if (c != kEof) {
            m_url.m_query.reset();
            // A drive letter in the remaining input replaces the whole base path; otherwise only
            // the base's last segment is dropped.
            if (!starts_with_windows_drive_letter(from(p))) {
              shorten_path();
            } else {
              m_url.m_path.clear();
            }
            state = State::path;
            --p;
          }
        } else {
          state = State::path;
          --p;
        }
        break;

      case State::file_slash:
        if (c == '/' || c == '\\') {
          state = State::file_host;
        } else {
          // A single slash keeps the base's host and, when the input names no drive, the base's
          // drive letter.
          if (m_base && m_base->m_scheme == "file") {
            m_url.m_host = m_base->m_host;
            // A drive letter is kept from the base, so "/x" stays on the base's drive.
            if (!starts_with_windows_drive_letter(from(p)) && !m_base->m_path.empty() &&
                is_normalized_windows_drive_letter(m_base->m_path[0])) {
              m_url.m_path.push_back(m_base->m_path[0]);
            }
          }
          state = State::path;
          --p;
        }
        break;

      case State::file_host:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          // For a drive letter the buffer is not cleared; the path state receives "C:" and pushes
          // it as the first segment when the terminator is read again.
          if (is_windows_drive_letter(buffer)) {
            // "file://C:/x" names a drive, not a host; the buffer goes on as the first segment.
            state = State::path;
          } else if (buffer.empty()) {
            m_url.m_host = "";
            state = State::path_start;
          } else {
            auto host = parse_host(buffer, /*is_opaque=*/false);
            if (!host) return host.error();
            // "localhost" is written as an empty host.
            m_url.m_host = *host == "localhost" ? "" : std::move(*host);
            buffer.clear();
            state = State::path_start;
          }
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::path_start:
        // In special URLs one leading slash or backslash is consumed here, so the path starts
        // empty.
        if (special) {
          state = State::path;
          if (c != '/' && c != '\\') --p;
        } else if (c == '?') {
          m_url.m_query = "";
          state = State::query;
        } else if (c == '#') {
          m_url.m_fragment = "";
          state = State::fragment;
        } else if (c != kEof) {
          state = State::path;
          // A non-special URL with a host and no path, ended at end of input, keeps an empty path.
          if (c != '/') --p;
        }
        break;

      case State::path:
        if (c == kEof || c == '/' || (special && c == '\\') || c == '?' || c == '#') {
          const bool slash = c == '/' || (special && c == '\\');
          // A trailing ".." or "." still leaves a trailing slash: "a/b/.." becomes [a] and then
          // [a, ""], which prints as "/a/".
          if (is_double_dot_segment(buffer)) {
            shorten_path();
            if (!slash) m_url.m_path.emplace_back();
          } else if (is_single_dot_segment(buffer)) {
            if (!slash) m_url.m_path.emplace_back();
          } else {
            // The first segment of a file path has its drive letter normalized: "C|" becomes "C:".
            if (m_url.m_scheme == "file" && m_url.m_path.empty() && is_windows_drive_letter(buffer)) buffer[1] = ':';
            m_url.m_path.push_back(buffer);
          }
          buffer.clear();
          if (c == '?') {
            m_url.m_query = "";
            state = State::query;
          } else if (c == '#') {
            m_url.m_fragment = "";
            state = State::fragment;
          }
        } else {
          // Segments are encoded as they are read, so the dot-segment tests above also catch
          // "%2e".
          percent_encode_into(buffer, static_cast<char>(c), in_path_set);
        }
        break;

      case State::opaque_path:
        if (c == '?') {
          m_url.m_query = "";
          state = State::query;
        } else if (c == '#') {
          m_url.m_fragment = "";
          state = State::fragment;
        } else if (c == ' ') {
          // A space just before "?" or "#" is encoded, so that it survives being written and read back.
          const int next = at(p + 1);
          m_url.m_opaque_path += next == '?' || next == '#' ? "%20" : " ";
        } else if (c != kEof) {
          // Control and non-ASCII bytes are encoded; everything else, spaces included, is kept as
          // written.
          percent_encode_into(m_url.m_opaque_path, static_cast<char>(c), in_c0_control_set);
        }
        break;

      case State::query:
        // The query is gathered raw and encoded once when it ends; m_query was already set to
        // empty on entry, so the dereference is always valid.
        if (c == kEof || c == '#') {
          *m_url.m_query += percent_encode(buffer, special ? in_special_query_set : in_query_set);
          buffer.clear();
          if (c == '#') {
            m_url.m_fragment = "";
            state = State::fragment;
          }
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::fragment:
        if (c != kEof) percent_encode_into(*m_url.m_fragment, static_cast<char>(c), in_fragment_set);
        break;
    }
    // p reaches size only while the end-of-input marker is being processed, which every state has
    // seen by then.
    if (p >= size) break;
  }
  return std::move(m_url);
}

// ---- Url.

bool Url::is_special() const { return is_special_scheme(m_scheme); }

// A hierarchical path is its segments each preceded by "/"; with no segments the path is empty.
std::string Url::path() const {
  if (m_has_opaque_path) return m_opaque_path;
  std::string out;
  for (const std::string& segment : m_path) out += "/" + segment;
  return out;
}

std::string Url::href() const {
  std::string out = m_scheme + ":";
  if (m_host) {
    out += "//";
    // Credentials appear only when one is non-empty, and ":" only with a password.
    if (!m_username.empty() || !m_password.empty()) {
      out += m_username;
      if (!m_password.empty()) out += ":" + m_password;
      out += "@";
    }
    out += *m_host;
    if (m_port) out += ":" + std::to_string(*m_port);
  }
  // Without this, a path starting with an empty segment would read back as a host.
  if (!m_host && !m_has_opaque_path && m_path.size() > 1 && m_path[0].empty()) out += "/.";
  out += path();
  // A present but empty query or fragment still writes its "?" or "#".
  if (m_query) out += "?" + *m_query;
  if (m_fragment) out += "#" + *m_fragment;
  return out;
}

// The parser lives only for this call, so base need only stay valid until it returns.
Result<Url> parse_url(std::string_view input, const Url* base) { return UrlParser(input, base).run(); }

}  // namespace zephrune::util
