// The update check and the package download against an HTTPS feed on loopback, with the
// maker's site name pointing there and a test authority trusted (see e2e/tls/with_test_trust.sh).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <fstream>
#include <map>
#include <sstream>

#include "e2e/peer.h"
#include "updater/check.h"
#include "updater/download.h"
#include "updater/http_client.h"
#include "updater/libraries.h"
#include "updater/signature.h"
#include "util/base64.h"

namespace zephrune::updater {
namespace {

using e2e::NodePeer;
using e2e::TempDir;

// Every redirect refusal in these tests ends with this suffix, and each test compares the whole
// message, so it is kept in one place.
constexpr char kRedirectRefused[] = ": a redirect to an address that is not https was refused";

// Reads a file from the updater unit fixtures as raw bytes. A file that cannot be opened gives an
// empty string rather than an error, so a wrong name first shows up as a failed comparison or
// signature check.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(e2e::kSourceDir) + "/desktop/tests/unit/updater/fixtures/" + name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Each test gets a fresh temporary directory and its own feed server, which answers from the route
// table in routes.json. Tests rewrite that table while the server runs and rely on it answering by
// the new table.
class Feed : public ::testing::Test {
 protected:
  // Writing an empty table before the server starts makes sure the file passed with --routes
  // exists. The port must be positive because every address in the tests is built from it.
  void SetUp() override {
    ASSERT_NE(std::getenv("ZEPHRUNE_TEST_TLS_DIR"), nullptr) << "run under desktop/tests/e2e/tls/with_test_trust.sh";
    routes(nlohmann::json::object());
    m_server = std::make_unique<NodePeer>(std::string(e2e::kSourceDir) + "/desktop/tests/e2e/feed_server.mjs",
                                          std::vector<std::string>{"--routes", (m_dir.path() / "routes.json").string()},
                                          m_dir);
    ASSERT_GT(m_server->port(), 0);
  }

  // Replaces the whole table, so earlier routes are gone. The temporary stream is flushed and
  // closed at the end of the statement, so the file is complete before the next request.
  void routes(const nlohmann::json& table) { std::ofstream(m_dir.path() / "routes.json") << table.dump(); }

  // Uses the site name that the test certificate covers, with the running server's port; another
  // name for the same port fails verification, as the certificate test shows.
  std::string site() const { return "https://zephrune.com:" + std::to_string(m_server->port()); }

  // The running version 0.2.0 makes 0.3.0 newer and 0.1.9 older. Each endpoint must parse, because
  // the parse result is dereferenced without a check. An empty list leaves no endpoints, which the
  // order test uses for its last case.
  UpdaterState state(std::vector<std::string> endpoints) const {
    UpdaterState s;
    for (const std::string& e : endpoints) s.settings.endpoints.push_back(*util::parse_url(e));
    s.settings.pubkey = util::base64_encode(std::string_view(fixture("k.pub")));
    s.settings.require_signed_version = true;
    s.running_version = *util::parse_version("0.2.0");
    s.product_name = "Zephrune";
    s.arguments = {"zephrune-desktop"};
    s.executable_path = std::string("/opt/zephrune/zephrune-desktop");
    return s;
  }

  // The {{target}} and {{arch}} placeholders are filled by the check; the first test expects them
  // to become linux and x86_64 in the requested path.
  std::string feed() const { return site() + "/download/latest/update-{{target}}-{{arch}}.json"; }

  // Builds a release with one linux-x86_64 entry, signed with the fixture signature. The version
  // is passed through as given, so "v0.3.0" checks that a leading v is accepted and reported as
  // "0.3.0".
  static nlohmann::json release(const std::string& version, const std::string& package_url) {
    return {{"version", version},
            {"notes", "Fixes"},
            {"pub_date", "2026-12-01T08:00:00.500+02:00"},
            {"platforms",
             {{"linux-x86_64",
               {{"url", package_url}, {"signature", util::base64_encode(std::string_view(fixture("v030.sig")))}}}}}};
  }

  // The body is stored as serialized text because the server sends the body string as it is.
  static nlohmann::json ok_json(const nlohmann::json& body) {
    return {{"status", 200}, {"headers", {{"Content-Type", "application/json"}}}, {"body", body.dump()}};
  }

  // Members are destroyed in reverse order, so the server stops before the directory that holds
  // its routes file is removed.
  TempDir m_dir;
  std::unique_ptr<NodePeer> m_server;
};

TEST_F(Feed, FindsANewerReleaseForThisSystem) {
  routes({{"/download/latest/update-linux-x86_64.json", ok_json(release("v0.3.0", site() + "/p.bin"))}});
  // The result has two layers: ok() means the check itself succeeded, and has_value() means an
  // update is offered.
  auto found = check_for_update(state({feed()}), {});
  ASSERT_TRUE(found.ok()) << found.message();
  ASSERT_TRUE(found->has_value());
  const UpdateRecord& record = **found;
  EXPECT_EQ(record.offered_version, "0.3.0");
  EXPECT_EQ(record.package_url.href(), site() + "/p.bin");
  // The handle is compared as ordered JSON text, so key order matters: rid, currentVersion,
  // version, date, body, rawJson. The date's fraction ".500" is expected back as ".5". rawJson is
  // the release as parsed from its own dump, so its value types match what came over the wire.
  const auto handle = update_handle(7, record);
  EXPECT_EQ(handle.dump(),
            nlohmann::ordered_json({{"rid", 7},
                                    {"currentVersion", "0.2.0"},
                                    {"version", "0.3.0"},
                                    {"date", "2026-12-01T08:00:00.5+02:00"},
                                    {"body", "Fixes"},
                                    {"rawJson", nlohmann::json::parse(release("v0.3.0", site() + "/p.bin").dump())}})
                .dump());

  // The server records one JSON object per request with lowercase header names. The first one is
  // the feed fetch.
  const auto request = m_server->lines().at(0);
  EXPECT_EQ(request["method"], "GET");
  EXPECT_EQ(request["path"], "/download/latest/update-linux-x86_64.json");
  EXPECT_EQ(request["headers"]["accept"], "application/json");
  EXPECT_EQ(request["headers"]["user-agent"], kUserAgent);
}

TEST_F(Feed, AddressesAreAskedInOrderWithTheirRules) {
  // Port 1 on loopback is expected to refuse connections, so this address fails at the sending
  // step.
  const std::string unreachable = "https://zephrune.com:1/feed.json";
  routes({{"/204", {{"status", 204}}},
          {"/404", {{"status", 404}}},
          {"/html", {{"status", 200}, {"body", "<html>hello</html>"}}},
          {"/no-version", ok_json({{"url", "https://a/p"}, {"signature", "s"}})},
          {"/good", ok_json(release("0.3.0", site() + "/p.bin"))},
          {"/old", ok_json(release("0.1.9", site() + "/p.bin"))}});

  // An address that cannot be reached is passed over. A 204 from the next address then means no
  // update, which is a success with an empty value.
  auto none = check_for_update(state({unreachable, site() + "/204"}), {});
  ASSERT_TRUE(none.ok()) << none.message();
  EXPECT_FALSE(none->has_value());

  // A 404 on its own gives the generic message.
  EXPECT_EQ(check_for_update(state({site() + "/404"}), {}).message(),
            "Could not fetch a valid release JSON from the remote");
  // When an earlier address failed to connect, the reported error is that earlier failure and not
  // the later 404.
  EXPECT_EQ(check_for_update(state({unreachable, site() + "/404"}), {}).message(),
            "error sending request for url (https://zephrune.com:1/feed.json)");
  // A document without a version is passed over when a later address has a good one. On its own,
  // its parse error is reported as written.
  auto second = check_for_update(state({site() + "/no-version", site() + "/good"}), {});
  ASSERT_TRUE(second.ok()) << second.message();
  EXPECT_EQ((*second)->offered_version, "0.3.0");
  EXPECT_EQ(check_for_update(state({site() + "/no-version"}), {}).message(), "missing field `version`");

  // Counting requests shows that an HTML body ends the search. Only one more request arrives, so
  // /good after it is never asked.
  const std::size_t before = m_server->lines().size();
  EXPECT_EQ(check_for_update(state({site() + "/html", site() + "/good"}), {}).message(),
            "error decoding response body for url (" + site() + "/html)");
  EXPECT_EQ(m_server->lines().size(), before + 1) << "no address after the broken one is asked";

  // 0.1.9 is older than the running 0.2.0, so nothing is offered unless allow_downgrades is set.
  auto old = check_for_update(state({site() + "/old"}), {});
  ASSERT_TRUE(old.ok());
  EXPECT_FALSE(old->has_value());
  UpdaterState downgrades = state({site() + "/old"});
  downgrades.settings.allow_downgrades = true;
  EXPECT_TRUE(check_for_update(downgrades, {})->has_value());

  // With no endpoints the check fails instead of returning an empty success.
  EXPECT_EQ(check_for_update(state({}), {}).message(), "Updater does not have any endpoints set.");
}

TEST_F(Feed, ADeeplyNestedReleaseDocumentFailsTheCheckInsteadOfTheProgram) {
  // Nested 100,000 deep, it once overflowed the worker's stack.
  const std::string nested = R"({"version":"1.0.0","url":"https://a.b/c","signature":"s","extra":)" +
                             std::string(100'000, '[') + std::string(100'000, ']') + "}";
  routes({{"/nested", {{"status", 200}, {"body", nested}}}});
  // A depth this large must end as the same decode error as any unreadable body, naming the
  // address.
  EXPECT_EQ(check_for_update(state({site() + "/nested"}), {}).message(),
            "error decoding response body for url (" + site() + "/nested)");
}

TEST_F(Feed, CertificatesAreVerifiedAndRedirectsLimited) {
  // The certificate names zephrune.com, localhost and 127.0.0.1; another name for the same
  // address is refused.
  const std::string other_name = "https://other-name.zephrune.test:" + std::to_string(m_server->port()) + "/good";
  routes({{"/good", ok_json(release("0.3.0", site() + "/p.bin"))}});
  // The name is refused at the sending step, before any body is read.
  EXPECT_EQ(check_for_update(state({other_name}), {}).message(), "error sending request for url (" + other_name + ")");

  // This builds routes /r0 to /r11, each redirecting to the next. The expected message names /r10:
  // the redirects in the answers of /r0 to /r9 are followed, and the one in the answer of /r10 is
  // one too many.
  nlohmann::json loop;
  for (int i = 0; i < 12; ++i) loop["/r" + std::to_string(i)] = {{"redirect", "/r" + std::to_string(i + 1)}};
  routes(loop);
  // Named: the address whose answer was the redirect too many.
  EXPECT_EQ(check_for_update(state({site() + "/r0"}), {}).message(),
            "error following redirect for url (" + site() + "/r10)");
}

TEST_F(Feed, DownloadReportsProgressAndVerifiesThePackage) {
  const std::string package = fixture("pkg");
  // The package goes through base64 so that binary bytes survive the JSON route table, and it is
  // sent in four parts under a Content-Length. /chunked has no length, and /cut announces 100000
  // bytes but is marked to be cut.
  routes({{"/p.bin",
           {{"status", 200},
            {"headers", {{"Content-Length", std::to_string(package.size())}}},
            {"base64", util::base64_encode(std::string_view(package))},
            {"parts", 4}}},
          {"/chunked", {{"status", 200}, {"body", std::string(5000, 'x')}, {"parts", 5}}},
          {"/missing", {{"status", 404}, {"body", "gone"}}},
          {"/cut",
           {{"status", 200},
            {"headers", {{"Content-Length", "100000"}}},
            {"body", std::string(100000, 'y')},
            {"parts", 10},
            {"cut", true}}}});

  UpdateRecord record;
  record.package_url = *util::parse_url(site() + "/p.bin");
  std::vector<nlohmann::json> events;
  // Each event is passed through its text dump into nlohmann::json so it can be compared with
  // nlohmann literals.
  const auto collect = [&](channel::Json event) { events.push_back(nlohmann::json::parse(event.dump())); };
  auto bytes = download_package(record, collect);
  ASSERT_TRUE(bytes.ok()) << bytes.message();
  EXPECT_EQ(std::string(bytes->bytes().begin(), bytes->bytes().end()), package);
  ASSERT_GE(events.size(), 2u);
  // Started carries the length from the header. Every later event is Progress, and their chunk
  // lengths must add up to the package size, so no bytes are missed or counted twice.
  EXPECT_EQ(events[0], (nlohmann::json{{"event", "Started"}, {"data", {{"contentLength", package.size()}}}}));
  std::size_t received = 0;
  for (std::size_t i = 1; i < events.size(); ++i) {
    EXPECT_EQ(events[i]["event"], "Progress");
    received += events[i]["data"]["chunkLength"].get<std::size_t>();
  }
  EXPECT_EQ(received, package.size());
  // The package request asks for octet-stream, while the feed request asks for application/json.
  EXPECT_EQ(m_server->lines().back()["headers"]["accept"], "application/octet-stream");
  // The downloaded bytes must verify against the fixture key and signature for version 0.3.0 with
  // signing required.
  EXPECT_TRUE(verify_update_signature(util::base64_encode(std::string_view(fixture("k.pub"))),
                                      util::base64_encode(std::string_view(fixture("v030.sig"))), "0.3.0", true,
                                      bytes->bytes())
                  .ok());

  events.clear();
  record.package_url = *util::parse_url(site() + "/chunked");
  ASSERT_TRUE(download_package(record, collect).ok());
  // Without a Content-Length header, Started reports a null length.
  EXPECT_EQ(events.at(0)["data"]["contentLength"], nullptr);

  events.clear();
  record.package_url = *util::parse_url(site() + "/missing");
  // A failing status produces no events at all, so Started is sent only after a successful status.
  EXPECT_EQ(download_package(record, collect).message(), "`Download request failed with status: 404 Not Found`");
  EXPECT_TRUE(events.empty());

  record.package_url = *util::parse_url(site() + "/cut");
  // A body shorter than announced must fail as a decode error rather than return a short package.
  const auto cut = download_package(record, collect);
  ASSERT_FALSE(cut.ok());
  EXPECT_TRUE(cut.message().starts_with("error decoding response body")) << cut.message();
}

// The "Progress" events of a download: their lengths, and their count.
struct Parts {
  // The callback below fills these fields, and bytes must end equal to the size of the downloaded
  // package.
  std::size_t count = 0;
  std::size_t bytes = 0;
  std::size_t largest = 0;
};

TEST_F(Feed, ProgressComesInPartsOfAtMostHalfAMiBAndAfterEveryPause) {
  // This is the upper bound for any single Progress length.
  const std::size_t kHalfMiB = 512 * 1024;
  // /fast is 2 MiB announced and sent in one piece. /paced is 5000 bytes in five parts with a gap
  // between them.
  routes(
      {{"/fast", {{"status", 200}, {"headers", {{"Content-Length", "2097152"}}}, {"body", std::string(2097152, 'f')}}},
       {"/paced", {{"status", 200}, {"body", std::string(5000, 'p')}, {"parts", 5}, {"gap", 150}}}});
  UpdateRecord record;
  for (const char* path : {"/fast", "/paced"}) {
    record.package_url = *util::parse_url(site() + path);
    Parts parts;
    const auto download = download_package(record, [&](channel::Json event) {
      if (event["event"] != "Progress") return;
      const auto length = event["data"]["chunkLength"].get<std::size_t>();
      // The aggregate is rebuilt on each event: the count goes up by one, the bytes by this
      // length, and largest keeps the maximum.
      parts = {parts.count + 1, parts.bytes + length, length > parts.largest ? length : parts.largest};
    });
    ASSERT_TRUE(download.ok()) << download.message();
    EXPECT_EQ(parts.bytes, download->size()) << path;
    EXPECT_LE(parts.largest, kHalfMiB) << path;
    // At 2097152 bytes and at most 524288 per event, /fast needs at least 2097152 / 524288 = 4
    // events. The upper bound of 32 expects the 128 TLS records to be grouped, not reported one by
    // one.
    if (std::string(path) == "/fast") {
      // TLS hands on 128 records of 16 KiB; they reach the page as a few parts.
      EXPECT_GE(parts.count, 4u);
      EXPECT_LE(parts.count, 32u);
    } else {
      // A slow download still shows its progress as the pieces come.
      EXPECT_GE(parts.count, 3u);
    }
  }
}

// Limits small enough for a test: a silent peer is given up after one second.
NetworkLimits quick_limits() {
  // A 1000-byte feed cap and a 2000-byte package cap; the tests expect both numbers in their
  // messages, and their 1500-byte feed and 3000-byte package go over them.
  NetworkLimits limits;
  limits.connect_timeout_ms = 2000;
  limits.low_speed_seconds = 1;
  limits.max_feed_bytes = 1000;
  limits.max_package_bytes = 2000;
  return limits;
}

// A TCP port on loopback that takes connections and never answers: a silent peer, or a plain
// http server that shows whether anything reached it.
class SilentPeer {
 public:
  // sin_port stays 0 from value-initialization, so the kernel picks a free port, which getsockname
  // reads back. If any step fails, m_port stays 0, which the tests reject. Connections are never
  // accepted, so clients finish the TCP handshake in the backlog and then get no bytes.
  SilentPeer() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(m_fd, 4) == 0 &&
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      m_port = ntohs(address.sin_port);
    }
  }
  // Closing the listening socket also drops any connections still queued on it.
  ~SilentPeer() { ::close(m_fd); }
  // Copying is deleted so that exactly one object closes the descriptor.
  SilentPeer(const SilentPeer&) = delete;
  SilentPeer& operator=(const SilentPeer&) = delete;

  int port() const { return m_port; }
  /// Whether a connection has come (and waits to be accepted).
  bool reached() const {
    // A zero timeout makes poll return at once. A listening socket is readable only when a
    // connection is queued, so a result of 1 means something connected.
    pollfd waiting{m_fd, POLLIN, 0};
    return ::poll(&waiting, 1, 0) == 1;
  }

 private:
  int m_fd;
  int m_port = 0;
};

TEST_F(Feed, APeerThatStallsIsGivenUpWithATimeOut) {
  // stall-head never sends headers. stall-body announces 800 bytes, sends some of its parts, then
  // stops.
  routes({{"/stall-head", {{"stall", "head"}}},
          {"/stall-body",
           {{"status", 200},
            {"headers", {{"Content-Length", "800"}}},
            {"body", std::string(800, 'x')},
            {"parts", 4},
            {"stall", "body"}}},
          {"/good", ok_json(release("0.3.0", site() + "/p.bin"))}});
  UpdaterState quick = state({site() + "/stall-head"});
  quick.limits = quick_limits();
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(check_for_update(quick, {}).message(),
            "error sending request for url (" + site() + "/stall-head): operation timed out");
  // The limits are one to two seconds; 20 seconds is only a loose bound that catches a hang.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));

  // A silent address is one that did not answer: the next one is asked.
  quick.settings.endpoints.push_back(*util::parse_url(site() + "/good"));
  // stall-head is still first in the list, so this call also waits out its time-out before /good
  // answers.
  auto found = check_for_update(quick, {});
  ASSERT_TRUE(found.ok()) << found.message();
  EXPECT_TRUE(found->has_value());

  // A peer that takes the connection but never begins TLS: the connect time-out ends it.
  {
    // The block closes the socket as soon as this case ends.
    SilentPeer peer;
    ASSERT_GT(peer.port(), 0);
    const std::string silent = "https://zephrune.com:" + std::to_string(peer.port()) + "/feed.json";
    quick.settings.endpoints = {*util::parse_url(silent)};
    // Raising the low-speed limit to 60 seconds leaves the 2000 ms connect limit as the only thing
    // that can end this case within the test.
    quick.limits.low_speed_seconds = 60;
    EXPECT_EQ(check_for_update(quick, {}).message(),
              "error sending request for url (" + silent + "): operation timed out");
  }
  // The low-speed change above is undone for the cases that follow.
  quick.limits = quick_limits();

  quick.settings.endpoints = {*util::parse_url(site() + "/stall-body")};
  // Headers arrived and then the body stopped, so the time-out is reported as a decode error, not
  // a sending error.
  EXPECT_EQ(check_for_update(quick, {}).message(),
            "error decoding response body for url (" + site() + "/stall-body): operation timed out");

  UpdateRecord record;
  record.limits = quick_limits();
  record.package_url = *util::parse_url(site() + "/stall-body");
  std::vector<std::string> events;
  const auto download = download_package(record, [&](channel::Json event) { events.push_back(event["event"]); });
  EXPECT_EQ(download.message(),
            "error decoding response body for url (" + site() + "/stall-body): operation timed out");
  // Exactly one part reached the callback before the stall ended the download.
  EXPECT_EQ(events, (std::vector<std::string>{"Started", "Progress"}));
}

TEST_F(Feed, AnswersLargerThanTheirLimitAreRefused) {
  const std::string big(1500, ' ');
  routes({{"/big", {{"status", 200}, {"headers", {{"Content-Length", "1500"}}}, {"body", big}}},
          {"/big-unannounced", {{"status", 200}, {"body", big}, {"parts", 3}}},
          {"/big-404", {{"status", 404}, {"body", big}}},
          {"/good", ok_json(release("0.3.0", site() + "/p.bin"))},
          {"/package", {{"status", 200}, {"headers", {{"Content-Length", "3000"}}}, {"body", std::string(3000, 'p')}}},
          {"/package-unannounced", {{"status", 200}, {"body", std::string(3000, 'p')}, {"parts", 3}}}});
  UpdaterState quick = state({site() + "/big"});
  quick.limits = quick_limits();
  // The announced 1500 bytes go over the 1000-byte cap. With only one address, the reason is added
  // to the generic message.
  EXPECT_EQ(check_for_update(quick, {}).message(),
            "Could not fetch a valid release JSON from the remote: the answer of " + site() +
                "/big is larger than 1000 bytes");
  // Like any unreadable document, an oversized one is remembered and the next address asked.
  quick.settings.endpoints = {*util::parse_url(site() + "/big-unannounced"), *util::parse_url(site() + "/big-404"),
                              *util::parse_url(site() + "/good")};
  // Both oversized answers, the unannounced one and the one on a 404, are passed over, and /good
  // is found.
  auto found = check_for_update(quick, {});
  ASSERT_TRUE(found.ok()) << found.message();
  EXPECT_TRUE(found->has_value());

  UpdateRecord record;
  // The message names the record's product name.
  record.product_name = "Zephrune";
  record.limits = quick_limits();
  // Both the announced and the unannounced 3000-byte packages are refused. Progress stays at or
  // below 2000, so bytes past the cap are never reported.
  for (const std::string path : {"/package", "/package-unannounced"}) {
    record.package_url = *util::parse_url(site() + path);
    std::size_t received = 0;
    const auto download = download_package(record, [&](channel::Json event) {
      if (event["event"] == "Progress") received += event["data"]["chunkLength"].get<std::size_t>();
    });
    EXPECT_EQ(download.message(), "The update package is larger than 2000 bytes, the most Zephrune takes") << path;
    EXPECT_LE(received, 2000u) << path;
  }
}

TEST_F(Feed, RedirectsLeadOnlyToHttpsAndAFailureAfterOneIsASendingFailure) {
  // Same host and port but plain http, so following this redirect would leave https.
  const std::string to_http = "http://zephrune.com:" + std::to_string(m_server->port()) + "/good";
  routes({{"/hop", {{"redirect", "/to-http"}}},
          {"/to-http", {{"redirect", to_http}}},
          {"/to-unreachable", {{"redirect", "https://zephrune.com:1/feed.json"}}},
          {"/404", {{"status", 404}}},
          {"/good", ok_json(release("0.3.0", site() + "/p.bin"))}});
  // The address named is the one whose answer redirected, not the first one asked.
  EXPECT_EQ(check_for_update(state({site() + "/hop"}), {}).message(),
            "error following redirect for url (" + site() + "/to-http)" + kRedirectRefused);
  // The address that could not be reached is named, and the next address is still asked.
  EXPECT_EQ(check_for_update(state({site() + "/to-unreachable", site() + "/404"}), {}).message(),
            "error sending request for url (https://zephrune.com:1/feed.json)");
  // The last recorded request is /404, so the search went on after the failed redirect.
  EXPECT_EQ(m_server->lines().back()["path"], "/404");
}

TEST_F(Feed, APackageAddressThatIsNotHttpsIsRefusedAtCheckTime) {
  const std::string plain = "http://zephrune.com:" + std::to_string(m_server->port()) + "/p.bin";
  // Both releases point at a plain http package.
  routes({{"/http-package", ok_json(release("0.3.0", plain))}, {"/old", ok_json(release("0.1.9", plain))}});
  // The newer release is offered, so its package address is checked and refused.
  EXPECT_EQ(check_for_update(state({site() + "/http-package"}), {}).message(),
            "The update package address must use a secure protocol like `https`.");
  // A release that is not offered has no package to refuse.
  auto old = check_for_update(state({site() + "/old"}), {});
  // The older release is not offered, so its http address is never checked.
  ASSERT_TRUE(old.ok()) << old.message();
  EXPECT_FALSE(old->has_value());
  // The feed addresses' exception holds for the package too.
  UpdaterState insecure = state({site() + "/http-package"});
  // With this setting the check passes and keeps the plain address unchanged.
  insecure.settings.dangerous_insecure_transport_protocol = true;
  auto found = check_for_update(insecure, {});
  ASSERT_TRUE(found.ok()) << found.message();
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ((*found)->package_url.href(), plain);
}

// A libcurl that answers some options otherwise than the installed one: older ones do not know
// the named protocol options, and a broken one may take an option without acting on it. The
// other options reach the real library.
class StandInCurl {
 public:
  // unknown answers CURLE_UNKNOWN_OPTION; ignored answers CURLE_OK without passing the option on.
  enum class Answer { unknown, ignored };

  // This copies the loaded function table and replaces only easy_setopt. setopt is a plain
  // function pointer with no context, so the answers and the real table are static, and only one
  // instance should be alive at a time. The double dereference relies on the tests asserting that
  // load_curl succeeded.
  explicit StandInCurl(std::map<CURLoption, Answer> answers) : m_api(**load_curl()) {
    s_real = *load_curl();
    s_answers = std::move(answers);
    m_api.easy_setopt = &setopt;
  }
  // Clearing the answers keeps a later instance from starting with this one's map.
  ~StandInCurl() { s_answers.clear(); }
  StandInCurl(const StandInCurl&) = delete;
  StandInCurl& operator=(const StandInCurl&) = delete;

  // Tests pass this table to http_get in place of the real library's.
  const CurlApi& api() const { return m_api; }

 private:
  // Each option's argument has the type its number's range says (curl.h's CURLOPTTYPE_*).
  static CURLcode setopt(CURL* curl, CURLoption option, ...) {
    // Options in the map never reach the real library.
    if (const auto answer = s_answers.find(option); answer != s_answers.end()) {
      return answer->second == Answer::unknown ? CURLE_UNKNOWN_OPTION : CURLE_OK;
    }
    va_list args;
    va_start(args, option);
    CURLcode code = CURLE_OK;
    // The forwarded argument must be read with its real type; reading it as another type would
    // hand the library a wrong value for that option.
    if (option < CURLOPTTYPE_OBJECTPOINT) {
      code = s_real->easy_setopt(curl, option, va_arg(args, long));
    } else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB) {
      code = s_real->easy_setopt(curl, option, va_arg(args, curl_off_t));
    } else {
      code = s_real->easy_setopt(curl, option, va_arg(args, void*));
    }
    va_end(args);
    return code;
  }

  // Shared by every instance, for the reason given at the constructor.
  static inline const CurlApi* s_real = nullptr;
  static inline std::map<CURLoption, Answer> s_answers;
  CurlApi m_api;
};

TEST_F(Feed, WithoutTheNamedProtocolOptionsTheBitMasksKeepRedirectsOnHttps) {
  ASSERT_TRUE(load_curl().ok()) << load_curl().message();
  // It serves as a plain http server that never answers; a queued connection would show that the
  // redirect was followed.
  SilentPeer plain;
  ASSERT_GT(plain.port(), 0);
  routes({{"/to-http", {{"redirect", "http://zephrune.com:" + std::to_string(plain.port()) + "/feed.json"}}}});
  HttpOptions options;
  // Short limits mean that a request that did reach the silent port would end within seconds
  // instead of hanging.
  options.limits = quick_limits();
  // Older than 7.85: the named options are unknown, the bit masks serve.
  StandInCurl old_curl({{CURLOPT_PROTOCOLS_STR, StandInCurl::Answer::unknown},
                        {CURLOPT_REDIR_PROTOCOLS_STR, StandInCurl::Answer::unknown}});
  // Every option except the two named ones reaches the real library, so the bit masks are what
  // keep redirects on https.
  const auto got = http_get(old_curl.api(), site() + "/to-http", options, {});
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.message(), "error following redirect for url (" + site() + "/to-http)" + kRedirectRefused);
  // reached() looks at the listener's queue, so even an unanswered connection would count.
  EXPECT_FALSE(plain.reached()) << "the request went to the plain http address";
}

// The bit-mask options, which curl.h marks as superseded.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
constexpr CURLoption kProtocolMasks[] = {CURLOPT_PROTOCOLS, CURLOPT_REDIR_PROTOCOLS};
#pragma GCC diagnostic pop

TEST_F(Feed, ALibcurlThatCannotBeKeptOnHttpsFetchesNothing) {
  ASSERT_TRUE(load_curl().ok()) << load_curl().message();
  routes({{"/good", ok_json(release("0.3.0", site() + "/p.bin"))}});
  // Neither the named options nor the bit masks are available.
  StandInCurl neither({{CURLOPT_PROTOCOLS_STR, StandInCurl::Answer::unknown},
                       {CURLOPT_REDIR_PROTOCOLS_STR, StandInCurl::Answer::unknown},
                       {kProtocolMasks[0], StandInCurl::Answer::unknown},
                       {kProtocolMasks[1], StandInCurl::Answer::unknown}});
  const auto got = http_get(neither.api(), site() + "/good", {}, {});
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.message(), "builder error: the installed libcurl cannot be limited to https");
  // The request is refused before any connection, so the server recorded nothing.
  EXPECT_TRUE(m_server->lines().empty()) << "a request reached the feed";
}

TEST_F(Feed, AnAnswerOverPlainHttpIsRefusedWhateverLibcurlDid) {
  ASSERT_TRUE(load_curl().ok()) << load_curl().message();
  // A plain http server that answers every request.
  TempDir dir;
  // Unlike the feed server, this one speaks plain http.
  NodePeer plain(std::string(e2e::kSourceDir) + "/desktop/tests/e2e/recorder.mjs", {}, dir);
  ASSERT_GT(plain.port(), 0);
  const std::string http_url = "http://zephrune.com:" + std::to_string(plain.port()) + "/feed.json";
  routes({{"/to-http", {{"redirect", http_url}}}});
  bool head_seen = false;
  HttpSink sink;
  // The assignment yields true, so the callback records the call and lets the head through.
  sink.on_head = [&](const HttpHead&) { return head_seen = true; };
  // A libcurl that takes the protocol options without acting on them.
  StandInCurl careless({{CURLOPT_PROTOCOLS_STR, StandInCurl::Answer::ignored},
                        {CURLOPT_REDIR_PROTOCOLS_STR, StandInCurl::Answer::ignored},
                        {kProtocolMasks[0], StandInCurl::Answer::ignored},
                        {kProtocolMasks[1], StandInCurl::Answer::ignored}});
  // The library follows the redirect because it ignores the options, but the answer is still
  // refused. The message names the plain address, not /to-http as when the library refused the
  // redirect itself.
  const auto redirected = http_get(careless.api(), site() + "/to-http", {}, sink);
  ASSERT_FALSE(redirected.ok());
  EXPECT_EQ(redirected.message(), "error following redirect for url (" + http_url + ")" + kRedirectRefused);
  // Asked directly, a plain address fails at the sending step.
  const auto direct = http_get(careless.api(), http_url, {}, sink);
  ASSERT_FALSE(direct.ok());
  EXPECT_EQ(direct.message(), "error sending request for url (" + http_url + "): the address is not https");
  // on_head never ran, so neither plain answer got as far as its head.
  EXPECT_FALSE(head_seen) << "the plain http answer reached the caller";
}

}  // namespace
}  // namespace zephrune::updater
