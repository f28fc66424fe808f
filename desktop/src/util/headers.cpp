// Header lists as requests and answers carry them.
#include "util/headers.h"

#include "util/text.h"

namespace zephrune::util {

std::optional<std::string> find_header(const Headers& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (equals_ignore_ascii_case(key, name)) return value;
  }
  return std::nullopt;
}

}  // namespace zephrune::util
