// Header lists as requests and answers carry them: names in their given case, in order.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zephrune::util {

using Headers = std::vector<std::pair<std::string, std::string>>;

/// The value of the first header named `name`, names compared without ASCII case.
std::optional<std::string> find_header(const Headers& headers, std::string_view name);

}  // namespace zephrune::util
