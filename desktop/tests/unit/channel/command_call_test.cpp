// Reading calls off the scheme transport and the message channel.
#include "channel/command_call.h"

#include <gtest/gtest.h>

namespace zephrune::channel {
namespace {

// The command is percent-encoded in the URL path; the reader decodes %3A and %7C back to
// "plugin:app|version".
util::SchemeRequest scheme_request(std::vector<std::pair<std::string, std::string>> headers, std::string body = "{}") {
  util::SchemeRequest request;
  request.url = "ipc://localhost/plugin%3Aapp%7Cversion";
  request.method = "POST";
  request.headers = std::move(headers);
  request.body.assign(body.begin(), body.end());
  return request;
}

// A header set that reads as a call for key "k"; X-Extra stands for a header the caller added.
const std::vector<std::pair<std::string, std::string>> kGood = {
    {"Content-Type", "application/json"}, {"Zephrune-Callback", "1"},         {"Zephrune-Error", "2"},
    {"Zephrune-Invoke-Key", "k"},         {"Origin", "zephrune://localhost"}, {"X-Extra", "yes"}};

// Reports a refusal as a test failure but returns an empty call so the test can go on checking.
CommandCall read_ok(const CallReading& reading) {
  if (const auto* unread = std::get_if<UnreadCall>(&reading)) ADD_FAILURE() << unread->message;
  const auto* call = std::get_if<CommandCall>(&reading);
  return call != nullptr ? *call : CommandCall{};
}

// The converse of read_ok: failing when the call was read, and returning an empty UnreadCall then.
UnreadCall read_unread(const CallReading& reading) {
  if (const auto* unread = std::get_if<UnreadCall>(&reading)) return *unread;
  ADD_FAILURE() << "the call was read";
  return {};
}

TEST(ReadSchemeCall, ReadsEveryField) {
  const CommandCall call = read_ok(read_scheme_call(scheme_request(kGood, R"({"a":1})"), "k"));
  EXPECT_EQ(call.command, "plugin:app|version");
  EXPECT_EQ(call.callback, 1u);
  EXPECT_EQ(call.error, 2u);
  EXPECT_EQ(call.invoke_key, "k");
  EXPECT_EQ(call.origin, "zephrune://localhost");
  EXPECT_EQ(std::get<Json>(call.payload), (Json{{"a", 1}}));
  // The Zephrune-* headers become fields of the call and are not kept among its headers.
  ASSERT_EQ(call.headers.size(), 3u);  // Content-Type, Origin and the caller's own
  auto raw = kGood;
  // An octet-stream content type gives the body back as raw bytes, without parsing it as JSON.
  raw[0].second = "application/octet-stream";
  EXPECT_EQ(std::get<Bytes>(read_ok(read_scheme_call(scheme_request(raw, "\x01\x02"), "k")).payload), (Bytes{1, 2}));
}

TEST(ReadSchemeCall, NamesTheFieldThatIsMissingOrMalformedOnceTheKeyMatched) {
  // Drops the named header and, when a value is given, adds it back with that value, so each case
  // differs from kGood in one header.
  const auto with = [](std::string_view name, std::optional<std::string> value) {
    auto headers = kGood;
    std::erase_if(headers, [&](const auto& h) { return h.first == name; });
    if (value) headers.emplace_back(name, *value);
    return headers;
  };
  // 65 nested arrays, one level past the 64-level limit.
  const std::string deep = std::string(65, '[') + std::string(65, ']');
  const struct {
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string refusal;
  } cases[] = {
      {with("Zephrune-Callback", std::nullopt), "{}", "missing or invalid Zephrune-Callback header"},
      {with("Origin", std::nullopt), "{}", "missing or invalid Origin header"},
      {with("Zephrune-Error", "4294967296"), "{}", "missing or invalid Zephrune-Error header"},
      {kGood, "{nope",
       "the payload is not valid JSON: the JSON text is not valid: [json.exception.parse_error.101] parse error at "
       "line 1, column 3"},
      {kGood, deep, "the payload is not valid JSON: the JSON text nests deeper than 64 levels"},
      {kGood, std::string(kMaxCallBytes + 1, ' '), "the payload is larger than 1048576 bytes"},
      {with("Content-Type", "text/plain"), "{}", "unsupported payload kind text/plain"},
  };
  // Every case carries the matching key "k", so each is refused with a reason instead of being
  // dropped.
  for (const auto& c : cases) {
    const UnreadCall unread = read_unread(read_scheme_call(scheme_request(c.headers, c.body), "k"));
    EXPECT_EQ(unread.kind, UnreadCall::Kind::refused);
    // The syntax error goes on with the parser's own description of what it read.
    EXPECT_EQ(unread.message.substr(0, c.refusal.size()), c.refusal);
  }
}

TEST(ReadSchemeCall, AWrongOrMissingKeyIsDroppedBeforeTheBodyIsLookedAt) {
  // A body that would take seconds and gigabytes to parse whole, and a malformed one: neither is
  // read, so the outcome is the same drop as for a good body.
  const std::string bodies[] = {std::string(4 << 20, '['), "{nope"};
  for (const std::string& body : bodies) {
    // The first header set carries key "k" against the expected "the-real-key"; the second has no
    // key at all.
    for (const auto& headers :
         {kGood, std::vector<std::pair<std::string, std::string>>{{"Origin", "https://evil.example"}}}) {
      const UnreadCall unread = read_unread(read_scheme_call(scheme_request(headers, body), "the-real-key"));
      EXPECT_EQ(unread.kind, UnreadCall::Kind::wrong_key);
      EXPECT_EQ(unread.message, "");
    }
  }
  // A dropped call still carries the command and the key it arrived with, for the dropped-call log
  // line.
  const UnreadCall unread = read_unread(read_scheme_call(scheme_request(kGood), "the-real-key"));
  EXPECT_EQ(unread.command, "plugin:app|version");
  EXPECT_EQ(unread.received_key, "k");
}

TEST(ReadMessageCall, ReadsTheMessageAndTakesTheOriginFromThePage) {
  const CommandCall call = read_ok(read_message_call(
      R"({"cmd":"plugin:app|version","callback":5,"error":6,"payload":{"x":true},"kind":"json","invokeKey":"k","headers":[["A","b"]]})",
      "zephrune://localhost/index.html?x#y", "k"));
  // The origin is the page URL's scheme and host; path, query and fragment are dropped.
  EXPECT_EQ(call.origin, "zephrune://localhost");
  EXPECT_EQ(call.callback, 5u);
  EXPECT_EQ(std::get<Json>(call.payload), (Json{{"x", true}}));
  EXPECT_EQ(call.headers.size(), 1u);

  // With the key, a malformed call is refused on its error id when it has one.
  UnreadCall unread =
      read_unread(read_message_call(R"({"cmd":"x","callback":5,"error":6,"invokeKey":"k"})", "about:blank", "k"));
  EXPECT_EQ(unread.kind, UnreadCall::Kind::refused);
  EXPECT_EQ(unread.message, "missing or invalid origin");
  EXPECT_EQ(unread.error_id, 6u);
  // A non-string cmd is refused by name, and the error id is still taken from the message.
  unread = read_unread(read_message_call(R"({"cmd":5,"error":6,"invokeKey":"k"})", "zephrune://localhost/", "k"));
  EXPECT_EQ(unread.message, "missing or invalid field cmd");
  EXPECT_EQ(unread.error_id, 6u);
}

// A message that is unreadable or carries the wrong key never yields an error id, so no reply can
// be addressed to the page.
TEST(ReadMessageCall, WithoutTheKeyOrTooDeepOrTooLargeNothingIsAnswered) {
  // The message that once took the host down: a wrong key and a payload nested 100,000 deep.
  const std::string deep = R"({"cmd":"x","invokeKey":"wrong","callback":1,"error":2,"payload":)" +
                           std::string(100'000, '[') + std::string(100'000, ']') + "}";
  // The payload string alone is kMaxCallBytes long, so the whole message is past the limit.
  const std::string large =
      R"({"cmd":"x","invokeKey":"k","callback":1,"error":2,"payload":")" + std::string(kMaxCallBytes, 'a') + R"("})";
  const struct {
    std::string message;
    UnreadCall::Kind kind;
  } cases[] = {
      {deep, UnreadCall::Kind::unreadable},
      {large, UnreadCall::Kind::unreadable},
      {"[]", UnreadCall::Kind::unreadable},
      {"nope", UnreadCall::Kind::unreadable},
      {R"({"cmd":"x\ny","invokeKey":"wrong\n","callback":1,"error":2})", UnreadCall::Kind::wrong_key},
      {R"({"cmd":"x","callback":1,"error":2})", UnreadCall::Kind::wrong_key},
  };
  for (const auto& c : cases) {
    // A non-local origin, so the message is judged only on whether it can be read and on its key.
    const UnreadCall unread = read_unread(read_message_call(c.message, "https://evil.example/", "k"));
    EXPECT_EQ(unread.kind, c.kind) << c.message.substr(0, 80);
    EXPECT_EQ(unread.error_id, std::nullopt);
  }
}

// Line breaks, carriage returns and the ESC control are written as escapes and backslashes are
// doubled, so the only real newline is the one ending the line.
TEST(DroppedCallLine, EscapesWhatTheCallerSent) {
  const UnreadCall unread = read_unread(
      read_message_call(R"({"cmd":"x\ny\u001b[31m","invokeKey":"a\r\nforged line\\","callback":1,"error":2})",
                        "zephrune://localhost/", "k"));
  EXPECT_EQ(
      dropped_call_line(unread),
      "dropped a call of `x\\ny\\x1b[31m`: its invoke key `a\\r\\nforged line\\\\` does not match this run's key\n");
}

// The scheme must be one of the listed ones, matched case-sensitively; the host must be exactly
// localhost, with no port.
TEST(LocalOrigin, OnlyTheHostsOwnSchemesOnLocalhost) {
  const std::vector<std::string> schemes = {"zephrune", "ipc"};
  EXPECT_TRUE(is_local_origin("zephrune://localhost", schemes));
  EXPECT_TRUE(is_local_origin("ipc://localhost", schemes));
  for (const char* remote : {"http://localhost", "zephrune://localhost:8080", "zephrune://evil", "null", "",
                             "https://zephrune.localhost", "ZEPHRUNE://localhost"}) {
    EXPECT_FALSE(is_local_origin(remote, schemes)) << remote;
  }
}

// The reply gives the outcome as "ok" and the body under "json" or, for bytes, "bytes" as an array
// of numbers; the test parses it back.
TEST(MessageReply, CarriesTheOutcomeAndTheBody) {
  const struct {
    CommandAnswer answer;
    Json expected;
  } cases[] = {
      {{true, Json{{"version", "0.2.1"}}}, {{"ok", true}, {"json", {{"version", "0.2.1"}}}}},
      {{true, Json()}, {{"ok", true}, {"json", nullptr}}},
      {{false, Json("Command x not found")}, {{"ok", false}, {"json", "Command x not found"}}},
      {{true, Bytes{0, 255}}, {{"ok", true}, {"bytes", {0, 255}}}},
  };
  for (const auto& c : cases) EXPECT_EQ(Json::parse(message_reply_json(c.answer)), c.expected) << c.expected;
}

}  // namespace
}  // namespace zephrune::channel
