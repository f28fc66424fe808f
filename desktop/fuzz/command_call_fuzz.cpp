// Calls off both transports. Scheme fields: the URL, the headers ("name=value" lines) and the
// body; the whole input is also read as a message-channel text. A call without this run's key is
// dropped without a text, a call that is read carries the key, and the dropped-call line is one line.
#include <algorithm>

#include "channel/command_call.h"
#include "fuzz_check.h"

using namespace zephrune;
using fuzz::check;

namespace {

// This run's key: a scheme call is expected to be read only when its first key header carries
// exactly "k".
constexpr std::string_view kKey = "k";

void check_unread(const channel::UnreadCall& unread) {
  if (unread.kind == channel::UnreadCall::Kind::refused) return;
  check(unread.message.empty() || unread.kind == channel::UnreadCall::Kind::unreadable, "a dropped call has no text");
  const std::string line = channel::dropped_call_line(unread);
  // The count test runs first, so back() is reached only on a non-empty line; the next check then
  // looks at every character before that final newline.
  check(std::count(line.begin(), line.end(), '\n') == 1 && line.back() == '\n', "the dropped-call line is one line");
  check(std::none_of(line.begin(), line.end() - 1, [](unsigned char c) { return c < 0x20 || c == 0x7f; }),
        "the dropped-call line holds no control character");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  // fields always returns at least one element, so parts[0] exists even for empty input; headers
  // and body come only after NUL bytes.
  const auto parts = fuzz::fields(text);
  util::SchemeRequest request;
  request.url = std::string(parts[0]);
  request.method = "POST";
  std::optional<std::string_view> key;
  if (parts.size() > 1) {
    std::string_view lines = parts[1];
    while (!lines.empty()) {
      // find gives npos when no newline is left, and the min clamps it so the last line runs to
      // the end.
      const std::size_t end = std::min(lines.find('\n'), lines.size());
      const std::string_view line = lines.substr(0, end);
      const std::size_t equals = line.find('=');
      const std::string_view name = line.substr(0, equals);
      const std::string_view value = equals == std::string_view::npos ? std::string_view() : line.substr(equals + 1);
      request.headers.emplace_back(name, value);
      // The name is compared case-insensitively; only the first matching header sets key, though
      // every line is still added to the headers.
      if (!key && name.size() == std::string_view(channel::kInvokeKeyHeader).size() &&
          std::equal(name.begin(), name.end(), channel::kInvokeKeyHeader, [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
          })) {
        key = value;
      }
      // Steps past the newline; for a last line without one, e.g. "a=b", end is 3 and the min
      // removes 3, not 4, leaving the view empty.
      lines.remove_prefix(std::min(end + 1, lines.size()));
    }
  }
  if (parts.size() > 2) request.body.assign(parts[2].begin(), parts[2].end());

  const channel::CallReading scheme = channel::read_scheme_call(request, kKey);
  if (const auto* unread = std::get_if<channel::UnreadCall>(&scheme)) {
    // Without a key header, key stays empty, and an empty optional never equals kKey, so such a
    // call must also come back as wrong_key.
    check((unread->kind == channel::UnreadCall::Kind::wrong_key) == (key != kKey),
          "exactly the calls without the key are dropped");
    check_unread(*unread);
  } else {
    check(key == kKey && std::get<channel::CommandCall>(scheme).invoke_key == kKey,
          "a call that is read carries the key");
  }

  const channel::CallReading message = channel::read_message_call(text, "zephrune://localhost/index.html", kKey);
  if (const auto* unread = std::get_if<channel::UnreadCall>(&message)) {
    check_unread(*unread);
  } else {
    check(std::get<channel::CommandCall>(message).invoke_key == kKey, "a message that is read carries the key");
  }
  return 0;
}
