// Whom an event for the page is meant for, and the page's form of it.
#pragma once

#include <string>
#include <utility>

#include "channel/command.h"
#include "util/result.h"

namespace zephrune::channel {

/// Whom an event is for. A listener registers with one (what it wants to hear); an emission
/// names one (whom it is for).
struct EventTarget {
  enum class Kind { any, any_label, window, webview };
  Kind kind = Kind::any;
  std::string label;

  static EventTarget any() { return {}; }
  static EventTarget any_label(std::string label) { return {Kind::any_label, std::move(label)}; }
  static EventTarget window(std::string label) { return {Kind::window, std::move(label)}; }
  static EventTarget webview(std::string label) { return {Kind::webview, std::move(label)}; }

  /// The page's form: {"kind": "Any"}, {"kind": "AnyLabel" | "Window" | "Webview", "label": ...},
  /// or a bare label (any window or webview of that label). The error is the reason alone.
  static Result<EventTarget> from_json(const Json& value);
};

}  // namespace zephrune::channel
