// Reading calls off the scheme transport and the message channel.
#include "channel/command_call.h"

#include <gtest/gtest.h>

namespace zephrune::channel {
namespace {

assets::SchemeRequest scheme_request(std::vector<std::pair<std::string, std::string>> headers, std::string body = "{}") {
  assets::SchemeRequest request;
  request.url = "ipc://localhost/plugin%3Aapp%7Cversion";
  request.method = "POST";
  request.headers = std::move(headers);
  request.body.assign(body.begin(), body.end());
  return request;
}

const std::vector<std::pair<std::string, std::string>> kGood = {
    {"Content-Type", "application/json"}, {"Zephrune-Callback", "1"}, {"Zephrune-Error", "2"},
    {"Zephrune-Invoke-Key", "k"},          {"Origin", "zephrune://localhost"}, {"X-Extra", "yes"}};

TEST(ReadSchemeCall, ReadsEveryField) {
  auto call = read_scheme_call(scheme_request(kGood, R"({"a":1})"));
  ASSERT_TRUE(call.ok()) << call.message();
  EXPECT_EQ(call->command, "plugin:app|version");
  EXPECT_EQ(call->callback, 1u);
  EXPECT_EQ(call->error, 2u);
  EXPECT_EQ(call->invoke_key, "k");
  EXPECT_EQ(call->origin, "zephrune://localhost");
  EXPECT_EQ(std::get<app::Json>(call->payload), (app::Json{{"a", 1}}));
  ASSERT_EQ(call->headers.size(), 3u);  // Content-Type, Origin and the caller's own
}

TEST(ReadSchemeCall, NamesTheFieldThatIsMissingOrMalformed) {
  const auto without = [](std::string_view name) {
    auto headers = kGood;
    std::erase_if(headers, [&](const auto& h) { return h.first == name; });
    return headers;
  };
  EXPECT_EQ(read_scheme_call(scheme_request(without("Zephrune-Invoke-Key"))).message(), "missing Zephrune-Invoke-Key header");
  EXPECT_EQ(read_scheme_call(scheme_request(without("Zephrune-Callback"))).message(),
            "missing or invalid Zephrune-Callback header");
  EXPECT_EQ(read_scheme_call(scheme_request(without("Origin"))).message(), "missing or invalid Origin header");
  auto bad_id = kGood;
  bad_id[2].second = "4294967296";
  EXPECT_EQ(read_scheme_call(scheme_request(bad_id)).message(), "missing or invalid Zephrune-Error header");
  EXPECT_EQ(read_scheme_call(scheme_request(kGood, "{nope")).message(), "the payload is not valid JSON");
  auto text = kGood;
  text[0].second = "text/plain";
  EXPECT_EQ(read_scheme_call(scheme_request(text)).message(), "unsupported payload kind text/plain");
  auto raw = kGood;
  raw[0].second = "application/octet-stream";
  auto bytes = read_scheme_call(scheme_request(raw, "\x01\x02"));
  ASSERT_TRUE(bytes.ok());
  EXPECT_EQ(std::get<app::Bytes>(bytes->payload), (app::Bytes{1, 2}));
}

TEST(ReadMessageCall, ReadsTheMessageAndTakesTheOriginFromThePage) {
  auto call = read_message_call(
      R"({"cmd":"plugin:app|version","callback":5,"error":6,"payload":{"x":true},"kind":"json","invokeKey":"k","headers":[["A","b"]]})",
      "zephrune://localhost/index.html?x#y");
  ASSERT_TRUE(call.ok()) << call.message();
  EXPECT_EQ(call->origin, "zephrune://localhost");
  EXPECT_EQ(call->callback, 5u);
  EXPECT_EQ(call->headers.size(), 1u);
  EXPECT_EQ(read_message_call(R"({"cmd":"x","callback":5,"error":6,"invokeKey":"k"})", "about:blank").message(),
            "missing or invalid origin");
  EXPECT_EQ(read_message_call("[]", "zephrune://localhost/").message(), "the message is not a JSON object");
  // A malformed call can still be answered on its error id.
  EXPECT_EQ(message_error_id(R"({"cmd":5,"error":6})"), 6u);
  EXPECT_EQ(message_error_id(R"({"cmd":"x","error":-1})"), std::nullopt);
  EXPECT_EQ(message_error_id("nope"), std::nullopt);
}

TEST(LocalOrigin, OnlyTheHostsOwnSchemesOnLocalhost) {
  const std::vector<std::string> schemes = {"zephrune", "ipc"};
  EXPECT_TRUE(is_local_origin("zephrune://localhost", schemes));
  EXPECT_TRUE(is_local_origin("ipc://localhost", schemes));
  for (const char* remote : {"http://localhost", "zephrune://localhost:8080", "zephrune://evil", "null", "",
                             "https://zephrune.localhost", "ZEPHRUNE://localhost"}) {
    EXPECT_FALSE(is_local_origin(remote, schemes)) << remote;
  }
}

TEST(MessageReply, CarriesTheOutcomeAndTheBody) {
  const struct {
    app::CommandAnswer answer;
    app::Json expected;
  } cases[] = {
      {{true, app::Json{{"version", "0.2.1"}}}, {{"ok", true}, {"json", {{"version", "0.2.1"}}}}},
      {{true, app::Json()}, {{"ok", true}, {"json", nullptr}}},
      {{false, app::Json("Command x not found")}, {{"ok", false}, {"json", "Command x not found"}}},
      {{true, app::Bytes{0, 255}}, {{"ok", true}, {"bytes", {0, 255}}}},
  };
  for (const auto& c : cases) EXPECT_EQ(app::Json::parse(message_reply_json(c.answer)), c.expected) << c.expected;
}

}  // namespace
}  // namespace zephrune::channel
