// URLs read and written as browsers do (the URL Standard's basic parser and serializer).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace zephrune::util {

class UrlParser;

/// A parsed URL in normal form. Every component is stored as the serializer writes it
/// (percent-encoded, host lower-cased and punycoded, default port dropped).
class Url {
 public:
  /// The whole URL, serialized.
  std::string href() const;

  /// The scheme, lower case, without ":".
  const std::string& scheme() const { return m_scheme; }
  const std::string& username() const { return m_username; }
  const std::string& password() const { return m_password; }

  /// The serialized host: a domain, "[v6]", dotted IPv4, an opaque host, or "" (none, or empty).
  const std::string& host() const { return m_host ? *m_host : kEmpty; }
  /// Whether there is a host at all (file:///x has an empty one; mailto:x has none).
  bool has_host() const { return m_host.has_value(); }

  /// The port, absent when none was given or it was the scheme's default.
  std::optional<std::uint16_t> port() const { return m_port; }

  /// The serialized path: "/a/b" for a hierarchical URL, the opaque text otherwise.
  std::string path() const;
  /// Whether the path is one opaque text (mailto:, data:, ...) rather than segments.
  bool has_opaque_path() const { return m_has_opaque_path; }

  /// The query without "?", absent when the URL has none ("x?" has an empty one).
  const std::optional<std::string>& query() const { return m_query; }
  /// The fragment without "#", absent when the URL has none.
  const std::optional<std::string>& fragment() const { return m_fragment; }

  /// Whether the scheme is one of ftp, file, http, https, ws, wss.
  bool is_special() const;

 private:
  friend class UrlParser;
  static inline const std::string kEmpty;

  std::string m_scheme;
  std::string m_username;
  std::string m_password;
  std::optional<std::string> m_host;
  std::optional<std::uint16_t> m_port;
  bool m_has_opaque_path = false;
  std::string m_opaque_path;
  std::vector<std::string> m_path;
  std::optional<std::string> m_query;
  std::optional<std::string> m_fragment;
};

/// Parses `input` against an optional base URL. A failure carries a short reason, such as
/// "relative URL without a base", "empty host", "invalid port number", "invalid IPv4 address",
/// "invalid IPv6 address", "invalid international domain name" or "invalid domain character".
/// International domain names are mapped for Latin-1, Greek, Cyrillic, CJK, kana, Hangul, full-width
/// forms, mathematical letters, common symbols and emoji; a domain with other non-ASCII characters fails with
/// "unsupported international domain name".
Result<Url> parse_url(std::string_view input, const Url* base = nullptr);

}  // namespace zephrune::util
