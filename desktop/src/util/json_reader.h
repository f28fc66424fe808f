// Reading JSON that came from outside the process: bounded in size and nesting depth.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string_view>

#include "util/result.h"

namespace zephrune::util {

/// Far deeper than any document the host exchanges; deep enough input only serves to exhaust
/// the stack of code that walks it.
inline constexpr std::size_t kMaxJsonDepth = 64;

struct JsonLimits {
  std::size_t max_bytes = 0;
  std::size_t max_depth = kMaxJsonDepth;
};

/// Parses `text` as one JSON value. Fails, without parsing what follows the limit, with
/// "the JSON text is larger than N bytes", "the JSON text nests deeper than N levels", or
/// "the JSON text is not valid: " and the reason. Works without recursion, so every document it
/// answers can then be copied, compared and written without a deep stack.
template <class Json>
Result<Json> read_json(std::string_view text, const JsonLimits& limits);

extern template Result<nlohmann::json> read_json(std::string_view, const JsonLimits&);
extern template Result<nlohmann::ordered_json> read_json(std::string_view, const JsonLimits&);

}  // namespace zephrune::util
