// The page's form of an event target.
#include "channel/event_target.h"

namespace zephrune::channel {

// Checks run in a fixed order: a bare string becomes an any_label target, so "main" matches a
// window or webview labelled "main"; then an object must carry a string `kind`, and `Any` is
// accepted without looking at any `label`.
Result<EventTarget> EventTarget::from_json(const Json& value) {
  if (value.is_string()) return any_label(value.get<std::string>());
  if (!value.is_object()) return Error{unexpected_type(value, "a target")};
  const auto kind = value.find("kind");
  if (kind == value.end() || !kind->is_string()) return Error{"a target needs a `kind` text"};
  const std::string name = kind->get<std::string>();
  if (name == "Any") return any();
  const auto label = value.find("label");
  // A label that is present but not a string counts as absent, so {"kind":"Window","label":3} gets
  // the needs-a-label text below rather than a type error.
  const bool has_label = label != value.end() && label->is_string();
  if (name == "AnyLabel" && has_label) return any_label(label->get<std::string>());
  if (name == "Window" && has_label) return window(label->get<std::string>());
  if (name == "Webview" && has_label) return webview(label->get<std::string>());
  if (name == "AnyLabel" || name == "Window" || name == "Webview")
    return Error{"a `" + name + "` target needs a `label` text"};
  // Kind names are matched case-sensitively, so {"kind":"window"} ends here as unknown.
  return Error{"unknown target kind `" + name + "`, expected one of `Any`, `AnyLabel`, `Window`, `Webview`"};
}

}  // namespace zephrune::channel
