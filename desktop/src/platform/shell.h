// The desktop's handlers: open an address or file with its default handler, show files in
// the file manager.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "util/result.h"

namespace zephrune::platform {

class Shell {
 public:
  virtual ~Shell() = default;

  /// Hands `target` to the system's default handler for it, or to `program` with `target` as
  /// its one argument. Failures carry the system's message and " (os error N)".
  virtual Status open(const std::string& target, const std::optional<std::string>& program) = 0;

  /// Shows `items` (absolute paths inside `folder`) selected in the file manager.
  virtual Status reveal(const std::string& folder, const std::vector<std::string>& items) = 0;
};

}  // namespace zephrune::platform
