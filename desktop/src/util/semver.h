// Semantic versions (SemVer 2.0.0): parsing and precedence.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace zephrune::util {

/// A parsed semantic version; identifiers keep the text the source wrote.
struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;
  std::vector<std::string> build;

  /// MAJOR.MINOR.PATCH[-pre][+build].
  std::string to_string() const;

  bool operator==(const Version&) const = default;
};

/// Parses a version, answering the parser's reason on failure.
Result<Version> parse_version(std::string_view text);

}  // namespace zephrune::util
