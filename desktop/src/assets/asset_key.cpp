// Asset keys: request paths read with Windows path rules and flattened to "/"-separated keys.
#include "assets/asset_key.h"

namespace zephrune::assets {

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::size_t next_separator(std::string_view path, std::size_t from) {
  while (from < path.size() && !is_separator(path[from])) ++from;
  return from;
}

// Length of a leading drive ("C:") or share ("\\server\share", either separator) prefix; 0
// when there is none. Two separators without both a server and a share name are no prefix:
// they read as a root followed by empty segments.
std::size_t prefix_length(std::string_view path) {
  if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':') return 2;
  if (path.size() < 2 || !is_separator(path[0]) || !is_separator(path[1])) return 0;
  const std::size_t server_end = next_separator(path, 2);
  if (server_end == 2 || server_end == path.size()) return 0;
  const std::size_t share_end = next_separator(path, server_end + 1);
  if (share_end == server_end + 1) return 0;
  return share_end;
}

}  // namespace

std::string asset_key_from_path(std::string_view path) {
  std::string key;
  key.reserve(path.size() + 1);

  const std::size_t prefix = prefix_length(path);
  key.append(path.substr(0, prefix));
  std::size_t i = prefix;
  // A path with neither prefix nor root is relative and gets a root; a prefix without a
  // root ("C:x") stays rootless, as Windows reads it.
  if (prefix == 0 || (i < path.size() && is_separator(path[i]))) key.push_back('/');

  while (i < path.size()) {
    const std::size_t end = next_separator(path, i);
    const std::string_view segment = path.substr(i, end - i);
    // ".." is kept rather than resolved: the table holds no such key, so such a path can
    // only fall through to the start page, never step outside the page.
    if (!segment.empty() && segment != ".") {
      key.append(segment);
      key.push_back('/');
    }
    i = end + 1;
  }

  if (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

}  // namespace zephrune::assets
