// Commands of plug-ins: a call's payload and answer, its one-shot responder, and the argument
// readers with their exact failure texts.
#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "util/result.h"

namespace zephrune::channel {

class CommandHost;

using Bytes = std::vector<std::uint8_t>;

/// JSON as calls carry it: objects keep the order of their members.
using Json = nlohmann::ordered_json;

/// A payload or answer body: a JSON value or raw bytes.
using Body = std::variant<Json, Bytes>;

/// What a command answers: ok with its result, or an error whose body is a JSON string.
struct CommandAnswer {
  bool ok = true;
  Body body;
};

/// Answers one call, at most once, from any thread. The sink it was made with delivers the
/// answer to the webview (posting it to the main thread when needed).
class Responder {
 public:
  explicit Responder(std::function<void(CommandAnswer)> sink, std::function<void()> on_drop = {})
      : m_sink(std::move(sink)), m_on_drop(std::move(on_drop)) {}

  /// A failure reaches the page as a JSON string holding `message`.
  void reject(std::string message) { answer({false, Json(std::move(message))}); }
  /// Answers with what a command returned: its value (a binary value as raw bytes), or its
  /// failure.
  void settle(Result<Json> result) {
    if (!result) return reject(result.message());
    if (result->is_binary()) return answer({true, Bytes(std::move(result->get_binary()))});
    answer({true, std::move(*result)});
  }
  void answer(CommandAnswer answer) {
    if (m_done.exchange(true)) return;
    m_sink(std::move(answer));
  }
  /// Gives up on the call without answering: the page's promise never settles.
  void drop() {
    if (m_done.exchange(true)) return;
    if (m_on_drop) m_on_drop();
  }

 private:
  std::function<void(CommandAnswer)> m_sink;
  std::function<void()> m_on_drop;
  std::atomic<bool> m_done{false};
};

/// One call as a command handler sees it.
struct Invoke {
  /// What the handler may use of the running application.
  CommandHost* host = nullptr;
  /// The command's own name ("open_url"), without the plug-in part.
  std::string command;
  Body payload;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string window_label;
  std::string webview_label;

  /// The value of a header, compared without regard to case.
  std::optional<std::string> header(std::string_view name) const;

  /// The argument `key` of a JSON object payload; a missing (or null) key fails with
  /// "command <command> missing required key <key>".
  Result<Json> required_arg(std::string_view key) const;
  /// The argument `key`, or nullopt when it is absent or null.
  std::optional<Json> optional_arg(std::string_view key) const;

  /// Typed readers; a value of another type fails with
  /// "invalid args `<key>` for command `<command>`: <reason>".
  Result<std::string> string_arg(std::string_view key) const;
  Result<std::optional<std::string>> optional_string_arg(std::string_view key) const;
  Result<std::uint32_t> u32_arg(std::string_view key) const;
  Result<std::int32_t> i32_arg_or(std::string_view key, std::int32_t fallback) const;
  Result<std::vector<std::string>> string_list_arg(std::string_view key) const;

  /// The failure for `key` with a reason of the caller's.
  Error invalid_arg(std::string_view key, std::string_view reason) const;
};

/// The reader's reason for a value that is not of the expected kind: "invalid type: integer
/// `5`, expected a string". For either flavour of JSON value.
template <class JsonValue>
std::string unexpected_type(const JsonValue& value, std::string_view expected) {
  std::string kind;
  switch (value.type()) {
    case JsonValue::value_t::null:
      kind = "null";
      break;
    case JsonValue::value_t::boolean:
      kind = "boolean `" + value.dump() + "`";
      break;
    case JsonValue::value_t::number_integer:
    case JsonValue::value_t::number_unsigned:
      kind = "integer `" + value.dump() + "`";
      break;
    case JsonValue::value_t::number_float:
      kind = "floating point `" + value.dump() + "`";
      break;
    case JsonValue::value_t::string:
      kind = "string " + value.dump();
      break;
    case JsonValue::value_t::array:
      kind = "sequence";
      break;
    case JsonValue::value_t::object:
      kind = "map";
      break;
    default:
      kind = "value";
      break;
  }
  return "invalid type: " + kind + ", expected " + std::string(expected);
}

/// A command's answer of raw bytes, which reach the page unchanged rather than as JSON.
inline Json bytes_answer(Bytes bytes) { return Json::binary(std::move(bytes)); }

/// Where a command runs: at once on the main thread, or as a task on the worker pool.
enum class CommandKind { sync, async };

/// Runs one call and returns its answer, which the dispatch hands to the page: the value (see
/// bytes_answer() for raw bytes), or the failure whose text the page sees. A synchronous
/// command returns before the dispatch does; an asynchronous one returns on its worker.
using CommandHandler = std::function<Result<Json>(const Invoke&)>;

struct Command {
  CommandKind kind;
  CommandHandler handler;
};

}  // namespace zephrune::channel
