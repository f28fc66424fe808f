// Semantic versions (SemVer 2.0.0): parsing, precedence, and the update feed's ordering.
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

/// Parses a version exactly as SemVer 2.0.0 writes it (no leading "v", no whitespace), answering
/// the parser's reason on failure, e.g. "unexpected end of input while parsing minor version number".
Result<Version> parse_version(std::string_view text);

/// Parses a release's version text: every leading lower-case "v" is dropped first ("vv1.0.0" reads as
/// 1.0.0; an upper-case "V" stays and fails).
Result<Version> parse_release_version(std::string_view text);

/// SemVer 2.0.0 precedence: build metadata is ignored, so 1.0.0+a and 1.0.0+b are equivalent.
std::strong_ordering compare_precedence(const Version& a, const Version& b);

/// The order in which an update is offered: precedence first, then build metadata (none ranks lowest;
/// numeric identifiers by value, the one with fewer digits lower at equal value; numeric below
/// alphanumeric; alphanumeric in byte order; a prefix below the longer list).
/// A release is newer than the running version when compare_for_update(release, running) > 0.
std::strong_ordering compare_for_update(const Version& a, const Version& b);

/// Whether any of major, minor, patch, pre-release or build metadata differs, as written; with
/// downgrades allowed, this alone decides whether a release is offered.
bool differs(const Version& a, const Version& b);

}  // namespace zephrune::util
