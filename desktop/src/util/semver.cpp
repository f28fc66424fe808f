// Semantic-version parsing.
#include "util/semver.h"

namespace zephrune::util {

namespace {

bool is_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

Result<std::uint64_t> parse_number(std::string_view s, std::string_view part) {
  if (s.empty()) return Error{"unexpected end of input while parsing " + std::string(part)};
  if (!is_digits(s)) return Error{"unexpected character while parsing " + std::string(part)};
  if (s.size() > 1 && s.front() == '0') return Error{"invalid leading zero in " + std::string(part)};
  std::uint64_t value = 0;
  for (char c : s) {
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return Error{"value out of range for " + std::string(part)};
    value = value * 10 + digit;
  }
  return value;
}

Result<std::vector<std::string>> parse_identifiers(std::string_view s, std::string_view part) {
  std::vector<std::string> out;
  while (true) {
    const std::size_t dot = s.find('.');
    const std::string_view id = s.substr(0, dot);
    if (id.empty()) return Error{"empty identifier segment in " + std::string(part)};
    if (id.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-") != std::string_view::npos) {
      return Error{"unexpected character in " + std::string(part)};
    }
    out.emplace_back(id);
    if (dot == std::string_view::npos) return out;
    s.remove_prefix(dot + 1);
  }
}

}  // namespace

std::string Version::to_string() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  for (std::size_t i = 0; i < pre.size(); ++i) out += (i == 0 ? "-" : ".") + pre[i];
  for (std::size_t i = 0; i < build.size(); ++i) out += (i == 0 ? "+" : ".") + build[i];
  return out;
}

Result<Version> parse_version(std::string_view text) {
  if (text.empty()) return Error{"empty string, expected a semver version"};
  Version v;
  std::string_view rest = text;
  std::string_view build;
  if (const std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
    build = rest.substr(plus + 1);
    rest = rest.substr(0, plus);
    auto ids = parse_identifiers(build, "build metadata");
    if (!ids) return ids.error();
    v.build = std::move(*ids);
  }
  if (const std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
    auto ids = parse_identifiers(rest.substr(dash + 1), "pre-release identifier");
    if (!ids) return ids.error();
    for (const std::string& id : *ids) {
      if (is_digits(id) && id.size() > 1 && id.front() == '0') return Error{"invalid leading zero in pre-release identifier"};
    }
    v.pre = std::move(*ids);
    rest = rest.substr(0, dash);
  }
  const std::size_t first = rest.find('.');
  const std::size_t second = first == std::string_view::npos ? first : rest.find('.', first + 1);
  auto major = parse_number(rest.substr(0, first), "major version number");
  if (!major) return major.error();
  if (first == std::string_view::npos) return Error{"unexpected end of input while parsing major version number"};
  auto minor = parse_number(rest.substr(first + 1, second - first - 1), "minor version number");
  if (!minor) return minor.error();
  if (second == std::string_view::npos) return Error{"unexpected end of input while parsing minor version number"};
  auto patch = parse_number(rest.substr(second + 1), "patch version number");
  if (!patch) return patch.error();
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

}  // namespace zephrune::util
