// URL parsing: the public conformance suite in place, plus the reasons and forms the updater relies on.
#include "util/url.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <string>

namespace zephrune::util {
namespace {

// The suite's data is kept beside this test (whatwg-url/README.md says where it comes from).
constexpr char kConformanceFile[] = ZEPHRUNE_SOURCE_DIR "/desktop/tests/unit/util/whatwg-url/urltestdata.json";

std::string port_text(const Url& url) { return url.port() ? std::to_string(*url.port()) : ""; }

std::string prefixed(char prefix, const std::optional<std::string>& part) {
  return part && !part->empty() ? prefix + *part : "";
}

// Every case of the suite is checked; none is skipped. Hosts with characters outside the supported part
// of the international mapping fail with their own reason (tested below), and the suite has none.
TEST(UrlConformance, PassesThePublicSuite) {
  std::ifstream file(kConformanceFile);
  ASSERT_TRUE(file) << "the URL conformance data is missing: expected " << kConformanceFile;
  const nlohmann::json cases = nlohmann::json::parse(file);

  int checked = 0;
  for (const nlohmann::json& test : cases) {
    if (!test.is_object()) continue;  // comment lines
    const std::string input = test["input"];
    std::optional<Url> base;
    if (test["base"].is_string()) {
      auto parsed_base = parse_url(test["base"].get<std::string>());
      ASSERT_TRUE(parsed_base) << "base " << test["base"] << ": " << parsed_base.message();
      base = *parsed_base;
    }
    const auto url = parse_url(input, base ? &*base : nullptr);
    ++checked;
    const std::string where = "input " + nlohmann::json(input).dump() + " base " + test["base"].dump();
    if (test.value("failure", false)) {
      EXPECT_FALSE(url) << where << " parsed as " << url->href();
      continue;
    }
    if (!url) {
      ADD_FAILURE() << where << ": " << url.message();
      continue;
    }
    EXPECT_EQ(url->href(), test["href"]) << where;
    EXPECT_EQ(url->scheme() + ":", test["protocol"]) << where;
    EXPECT_EQ(url->username(), test["username"]) << where;
    EXPECT_EQ(url->password(), test["password"]) << where;
    EXPECT_EQ(url->host(), test["hostname"]) << where;
    EXPECT_EQ(port_text(*url), test["port"]) << where;
    EXPECT_EQ(url->host() + (url->port() ? ":" + port_text(*url) : ""), test["host"]) << where;
    EXPECT_EQ(url->path(), test["pathname"]) << where;
    EXPECT_EQ(prefixed('?', url->query()), test["search"]) << where;
    EXPECT_EQ(prefixed('#', url->fragment()), test["hash"]) << where;
  }
  EXPECT_GT(checked, 800);
}

struct ReasonCase {
  std::string input;
  const char* base;
  std::string reason;
};

TEST(Url, FailuresCarryTheirReasons) {
  const ReasonCase cases[] = {
      {"", nullptr, "relative URL without a base"},
      {"/download/latest/update.json", nullptr, "relative URL without a base"},
      {"i", "mailto:someone@example.com", "relative URL with a cannot-be-a-base base"},
      {"https://", nullptr, "empty host"},
      {"https://user@/x", nullptr, "empty host"},
      {"https://\xC2\xAD/", nullptr, "empty host"},  // only a soft hyphen, which the mapping drops
      {"https://example.com:65536/", nullptr, "invalid port number"},
      {"https://example.com:8o/", nullptr, "invalid port number"},
      {"http://1.2.3.256/", nullptr, "invalid IPv4 address"},
      {"http://0x100000000/", nullptr, "invalid IPv4 address"},
      {"http://1.2.3.4.5/", nullptr, "invalid IPv4 address"},
      {"http://[::1/", nullptr, "invalid IPv6 address"},
      {"http://[1:2:3:4:5:6:7:8:9]/", nullptr, "invalid IPv6 address"},
      {"https://exa mple.com/", nullptr, "invalid domain character"},
      {"https://ex%25ample.com/", nullptr, "invalid domain character"},
      {"sc://a|b/", nullptr, "invalid domain character"},
      {"https://\xEF\xBF\xBF.com/", nullptr, "invalid international domain name"},
      {"https://\xC3\xA9.xn--a.example/", nullptr, "invalid international domain name"},
      {"https://\xD9\x85\xD8\xAB\xD8\xA7\xD9\x84.example/", nullptr, "unsupported international domain name"},
      {"https://e\xCC\x81.example/", nullptr, "unsupported international domain name"},
  };
  for (const ReasonCase& test : cases) {
    std::optional<Url> base;
    if (test.base) base = *parse_url(test.base);
    const auto url = parse_url(test.input, base ? &*base : nullptr);
    ASSERT_FALSE(url) << test.input << " parsed as " << url->href();
    EXPECT_EQ(url.message(), test.reason) << test.input;
  }
}

TEST(Url, ExposesTheComponentsInNormalForm) {
  const auto url = parse_url("HTTPS://User:P%61ss@EXAMPLE.com:443/a/./b/../c d?q=1 2#f g");
  ASSERT_TRUE(url) << url.message();
  EXPECT_EQ(url->href(), "https://User:P%61ss@example.com/a/c%20d?q=1%202#f%20g");
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_EQ(url->username(), "User");
  EXPECT_EQ(url->password(), "P%61ss");
  EXPECT_EQ(url->host(), "example.com");
  EXPECT_EQ(url->port(), std::nullopt);  // the scheme's default
  EXPECT_EQ(url->path(), "/a/c%20d");
  EXPECT_EQ(url->query(), "q=1%202");
  EXPECT_EQ(url->fragment(), "f%20g");

  const auto other_port = parse_url("https://example.com:8443");
  ASSERT_TRUE(other_port);
  EXPECT_EQ(other_port->port(), 8443);
  EXPECT_EQ(other_port->href(), "https://example.com:8443/");
}

TEST(Url, TellsAnEmptyQueryFragmentOrHostFromAMissingOne) {
  const auto empty = parse_url("https://example.com/?#");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->query(), "");
  EXPECT_EQ(empty->fragment(), "");
  EXPECT_EQ(empty->href(), "https://example.com/?#");

  const auto none = parse_url("https://example.com/");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->query(), std::nullopt);
  EXPECT_EQ(none->fragment(), std::nullopt);

  const auto file = parse_url("file:///C|/x");
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->has_host());
  EXPECT_EQ(file->host(), "");
  EXPECT_EQ(file->path(), "/C:/x");

  const auto mail = parse_url("mailto:someone@example.com");
  ASSERT_TRUE(mail);
  EXPECT_FALSE(mail->has_host());
  EXPECT_TRUE(mail->has_opaque_path());
  EXPECT_EQ(mail->path(), "someone@example.com");
}

// Feed addresses keep their placeholders: encoded in the path, as typed in the query, which is what
// the updater's substitution looks for.
TEST(Url, FeedAddressPlaceholdersAreEncodedInThePathOnly) {
  const auto url =
      parse_url("HTTPS://Updates.Example.com/download/latest/update-{{target}}-{{arch}}.json?v={{current_version}}");
  ASSERT_TRUE(url) << url.message();
  EXPECT_EQ(url->href(),
            "https://updates.example.com/download/latest/update-%7B%7Btarget%7D%7D-%7B%7Barch%7D%7D.json"
            "?v={{current_version}}");
}

TEST(Url, ResolvesAgainstABase) {
  const auto base = parse_url("https://example.com/download/latest/update.json?x#y");
  ASSERT_TRUE(base);
  const std::pair<const char*, const char*> cases[] = {
      {"package.zip", "https://example.com/download/latest/package.zip"},
      {"../v2/", "https://example.com/download/v2/"},
      {"/root", "https://example.com/root"},
      {"//cdn.example.net/p", "https://cdn.example.net/p"},
      {"?z", "https://example.com/download/latest/update.json?z"},
      {"#z", "https://example.com/download/latest/update.json?x#z"},
      {"http://other.example/", "http://other.example/"},
  };
  for (const auto& [input, expected] : cases) {
    const auto url = parse_url(input, &*base);
    ASSERT_TRUE(url) << input << ": " << url.message();
    EXPECT_EQ(url->href(), expected) << input;
  }
}

// Labels with non-ASCII characters are mapped (case, full-width forms) and written as punycode; the
// expected texts are the registry's published test names.
TEST(Url, WritesInternationalDomainsAsPunycode) {
  const std::pair<std::string, std::string> cases[] = {
      {"B\xC3\xBC"
       "cher.example",
       "xn--bcher-kva.example"},
      {"\xE4\xBE\x8B\xE3\x81\x88.\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", "xn--r8jz45g.xn--zckzah"},
      {"\xCF\x80\xCE\xB1\xCF\x81\xCE\xAC\xCE\xB4\xCE\xB5\xCE\xB9\xCE\xB3\xCE\xBC\xCE\xB1."
       "\xCE\xB4\xCE\xBF\xCE\xBA\xCE\xB9\xCE\xBC\xCE\xAE",
       "xn--hxajbheg2az3al.xn--jxalpdlp"},
      {"\xD0\x9F\xD0\xA0\xD0\x98\xD0\x9C\xD0\x95\xD0\xA0.\xD0\xB8\xD1\x81\xD0\xBF\xD1\x8B\xD1\x82"
       "\xD0\xB0\xD0\xBD\xD0\xB8\xD0\xB5",
       "xn--e1afmkfd.xn--80akhbyknj4f"},
      {"\xEC\x8B\xA4\xEB\xA1\x80.\xED\x85\x8C\xEC\x8A\xA4\xED\x8A\xB8", "xn--9n2bp8q.xn--9t4b11yi5a"},
      {"\xEF\xBD\x85\xEF\xBD\x98\xEF\xBC\xA1\xEF\xBD\x8D\xEF\xBD\x90\xEF\xBD\x8C\xEF\xBD\x85"
       "\xE3\x80\x82"
       "com",
       "example.com"},
      {"\xC3\xA9.xn--bcher-kva.example", "xn--9ca.xn--bcher-kva.example"},
  };
  for (const auto& [host, expected] : cases) {
    const auto url = parse_url("https://" + host + "/");
    ASSERT_TRUE(url) << host << ": " << url.message();
    EXPECT_EQ(url->host(), expected) << host;
  }
}

}  // namespace
}  // namespace zephrune::util
