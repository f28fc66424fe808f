// Rendering of the page start-up scripts.
#include "app/page_scripts.h"

#include <nlohmann/json.hpp>

namespace zephrune::app::scripts {

// Placeholders are handled in list order. Each search resumes just past the inserted literal, so a
// value that contains its own placeholder is not expanded again.
std::string render(std::string_view script, const std::vector<std::pair<std::string_view, std::string_view>>& values) {
  std::string out(script);
  for (const auto& [placeholder, value] : values) {
    // dump() gives a quoted and escaped JSON string, so a value a"b is inserted as "a\"b" and
    // cannot end the script's string early.
    const std::string literal = nlohmann::json(std::string(value)).dump();
    for (std::size_t at = out.find(placeholder); at != std::string::npos;
         at = out.find(placeholder, at + literal.size())) {
      out.replace(at, placeholder.size(), literal);
    }
  }
  return out;
}

std::string wrap_plugin_script(std::string_view script) {
  // The newline before "})();" keeps a trailing // comment in the script from swallowing the call.
  return "(function () {\n" + std::string(script) + "\n})();\n";
}

}  // namespace zephrune::app::scripts
