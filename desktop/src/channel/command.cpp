// Argument readers for command handlers.
#include "channel/command.h"

#include <limits>

#include "util/headers.h"

namespace zephrune::channel {

std::optional<std::string> Invoke::header(std::string_view name) const { return util::find_header(headers, name); }

Error Invoke::invalid_arg(std::string_view key, std::string_view reason) const {
  // With key "url" and command "open_url" this reads "invalid args `url` for command `open_url`: "
  // followed by the reason.
  return Error{"invalid args `" + std::string(key) + "` for command `" + command + "`: " + std::string(reason)};
}

std::optional<Json> Invoke::optional_arg(std::string_view key) const {
  const auto* object = std::get_if<Json>(&payload);
  // A bytes payload, or a JSON payload that is not an object, has no arguments at all.
  if (object == nullptr || !object->is_object()) return std::nullopt;
  const auto it = object->find(key);
  // A null value counts as absent, so required_arg reports it as a missing key.
  if (it == object->end() || it->is_null()) return std::nullopt;
  return *it;
}

Result<Json> Invoke::required_arg(std::string_view key) const {
  if (auto value = optional_arg(key)) return std::move(*value);
  return Error{"command " + command + " missing required key " + std::string(key)};
}

Result<std::string> Invoke::string_arg(std::string_view key) const {
  auto value = required_arg(key);
  if (!value) return value.error();
  if (!value->is_string()) return invalid_arg(key, unexpected_type(*value, "a string"));
  return value->get<std::string>();
}

Result<std::optional<std::string>> Invoke::optional_string_arg(std::string_view key) const {
  auto value = optional_arg(key);
  // Absence succeeds with an empty optional; only a present value of another type fails.
  if (!value) return std::optional<std::string>();
  if (!value->is_string()) return invalid_arg(key, unexpected_type(*value, "a string"));
  return std::optional<std::string>(value->get<std::string>());
}

Result<std::uint32_t> Invoke::u32_arg(std::string_view key) const {
  auto value = required_arg(key);
  if (!value) return value.error();
  // A negative integer is not number_unsigned and 4294967296 is above the limit, so both get the
  // integer message, while 1.0 or "5" gets the type message.
  if (value->is_number_unsigned() && value->get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()) {
    return static_cast<std::uint32_t>(value->get<std::uint64_t>());
  }
  if (value->is_number_integer())
    return invalid_arg(key, "invalid value: integer `" + value->dump() + "`, expected u32");
  return invalid_arg(key, unexpected_type(*value, "u32"));
}

Result<std::int32_t> Invoke::i32_arg_or(std::string_view key, std::int32_t fallback) const {
  auto value = optional_arg(key);
  if (!value) return fallback;
  // Both signed and unsigned JSON integers pass here, so 3000000000 reaches the range check and
  // gets the i32 message.
  if (value->is_number_integer()) {
    const auto number = value->get<std::int64_t>();
    if (number >= std::numeric_limits<std::int32_t>::min() && number <= std::numeric_limits<std::int32_t>::max()) {
      return static_cast<std::int32_t>(number);
    }
    return invalid_arg(key, "invalid value: integer `" + value->dump() + "`, expected i32");
  }
  // The fallback covers only absence: a present value of the wrong type still fails.
  return invalid_arg(key, unexpected_type(*value, "i32"));
}

Result<std::vector<std::string>> Invoke::string_list_arg(std::string_view key) const {
  auto value = required_arg(key);
  if (!value) return value.error();
  if (!value->is_array()) return invalid_arg(key, unexpected_type(*value, "a sequence"));
  std::vector<std::string> out;
  for (const auto& item : *value) {
    // Stops at the first bad item and names that item's type, so ["a", 5] fails with "invalid
    // type: integer `5`, expected a string".
    if (!item.is_string()) return invalid_arg(key, unexpected_type(item, "a string"));
    out.push_back(item.get<std::string>());
  }
  return out;
}

}  // namespace zephrune::channel
