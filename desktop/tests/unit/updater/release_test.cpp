// Settings and release documents: reading, comparing and choosing the package.
#include "updater/release.h"

#include <gtest/gtest.h>

#include "updater/check.h"
#include "updater/settings.h"

namespace zephrune::updater {
namespace {

// Parses the text as `ordered_json`, which keeps members in the order they were written, so the
// settings reader sees the keys in that order.
nlohmann::ordered_json section(std::string text) { return nlohmann::ordered_json::parse(text); }

TEST(UpdaterSettings, ReadsTheSectionWithItsRules) {
  // The endpoint keeps its `{{target}}` and `{{arch}}` placeholders, and the stored URL holds them
  // percent-encoded as `%7B%7B…%7D%7D`. The kebab-case spelling `allow-downgrades` is read into
  // the same field as `allowDowngrades`.
  auto settings = parse_updater_settings(
      section(R"({"endpoints":["https://zephrune.com/download/latest/update-{{target}}-{{arch}}.json"],"pubkey":"k",)"
              R"("requireSignedVersion":true,"allow-downgrades":true})"));
  ASSERT_TRUE(settings.ok()) << settings.message();
  ASSERT_EQ(settings->endpoints.size(), 1u);
  EXPECT_EQ(settings->endpoints[0].href(),
            "https://zephrune.com/download/latest/update-%7B%7Btarget%7D%7D-%7B%7Barch%7D%7D.json");
  EXPECT_TRUE(settings->require_signed_version);
  EXPECT_TRUE(settings->allow_downgrades);
  // With no `windows` member in the section, the Windows settings stay unset rather than taking
  // defaults.
  EXPECT_FALSE(settings->windows.has_value());

  struct Case {
    std::string section;
    std::string failure;
  };
  // Each section must fail with exactly this text. The scheme check ignores case, so `HTTP` is
  // refused like `http`. The camelCase and kebab-case spellings of one field count as a duplicate,
  // reported under the camelCase name. A wrong type or an unknown install mode names the value it
  // got.
  const std::vector<Case> cases = {
      {R"({"endpoints":[]})", "missing field `pubkey`"},
      {R"({"pubkey":"k","endpoints":["http://zephrune.com/feed.json"]})",
       "The configured updater endpoint must use a secure protocol like `https`."},
      {R"({"pubkey":"k","endpoints":["HTTP://zephrune.com/feed.json"]})",
       "The configured updater endpoint must use a secure protocol like `https`."},
      {R"({"pubkey":"k","endpoints":["/relative"]})", "relative URL without a base"},
      {R"({"pubkey":"k","allowDowngrades":true,"allow-downgrades":true})", "duplicate field `allowDowngrades`"},
      {R"({"pubkey":"k","requireSignedVersion":"yes"})", "invalid type: string \"yes\", expected a boolean"},
      {R"({"pubkey":"k","windows":{"installMode":"loud"}})",
       "unknown variant `loud`, expected one of `basicUi`, `quiet`, `passive`"},
  };
  // Every text is compared in full, and the failing section is printed beside it.
  for (const Case& c : cases) EXPECT_EQ(parse_updater_settings(section(c.section)).message(), c.failure) << c.section;

  // A plain `http` endpoint is accepted only with `dangerousInsecureTransportProtocol` set. The
  // Windows section also takes the kebab-case `install-mode`.
  auto insecure = parse_updater_settings(section(
      R"({"pubkey":"k","endpoints":["http://127.0.0.1/f"],"dangerousInsecureTransportProtocol":true,"windows":{"install-mode":"quiet"}})"));
  ASSERT_TRUE(insecure.ok()) << insecure.message();
  // `windows` is dereferenced without a check, so the assertion above must hold before this line
  // runs.
  EXPECT_EQ(insecure->windows->install_mode, InstallMode::quiet);
}

TEST(ReleaseDocument, ReadsMembersAndReportsFailures) {
  // The leading `v` is dropped from the version. The publication date is read as RFC 3339, and
  // when written again its `.500` fraction shortens to `.5`.
  auto flat = read_release_document(nlohmann::json::parse(
      R"({"version":"v0.3.0","notes":"Fixes","pub_date":"2026-11-02T10:20:30.500+02:00","url":"https://zephrune.com/p.zip","signature":"sig"})"));
  ASSERT_TRUE(flat.ok()) << flat.message();
  EXPECT_EQ(flat->version.to_string(), "0.3.0");
  EXPECT_EQ(flat->notes, "Fixes");
  EXPECT_EQ(*util::format_rfc3339(*flat->pub_date), "2026-11-02T10:20:30.5+02:00");

  struct Case {
    std::string document;
    std::string failure;
  };
  // Failures are checked by prefix because some texts go on with the inner parser's reason. The
  // `pub_date` case is one. The `V0.3.0` case has an empty prefix, so it only has to fail: an
  // uppercase `V` is not stripped. `name` counts as a second spelling of `version`. A `platforms`
  // entry without a url reports a missing field, not the flat form's text.
  const std::vector<Case> cases = {
      {R"({"notes":"x","url":"https://a/p","signature":"s"})", "missing field `version`"},
      {R"({"version":"0.3.0","name":"0.3.0","url":"https://a/p","signature":"s"})", "duplicate field `version`"},
      {R"({"version":"V0.3.0","url":"https://a/p","signature":"s"})", ""},
      {R"({"version":"0.3.0","signature":"s"})", "the `url` field was not set on the updater response"},
      {R"({"version":"0.3.0","url":"https://a/p"})", "the `signature` field was not set on the updater response"},
      {R"({"version":"0.3.0","pub_date":"2026-13-01T00:00:00Z","url":"https://a/p","signature":"s"})",
       "invalid value for `pub_date`: "},
      {R"({"version":"0.3.0","platforms":{"linux-x86_64":{"signature":"s"}}})", "missing field `url`"},
  };
  for (const Case& c : cases) {
    auto read = read_release_document(nlohmann::json::parse(c.document));
    // ASSERT stops the loop at the first document that is wrongly accepted, before its message is
    // read.
    ASSERT_FALSE(read.ok()) << c.document;
    EXPECT_TRUE(read.message().starts_with(c.failure)) << c.document << " -> " << read.message();
  }
  // A document with platforms needs no top-level url.
  EXPECT_TRUE(read_release_document(
                  nlohmann::json::parse(
                      R"({"version":"0.3.0","platforms":{"linux-x86_64":{"url":"https://a/p","signature":"s"}}})"))
                  .ok());
  // An array is read by position.
  auto array = read_release_document(nlohmann::json::parse(R"(["0.3.0", null, null, null, "https://a/p", "s"])"));
  // The array form takes version first, url fifth and signature sixth. The three nulls leave the
  // fields in between unset.
  ASSERT_TRUE(array.ok()) << array.message();
}

TEST(ReleaseDocument, OfferedVersions) {
  // The result is dereferenced unchecked, so only valid version texts may be passed.
  const auto v = [](const char* text) { return *util::parse_release_version(text); };
  const util::Version running = v("0.2.0");
  // Without downgrades, only versions above the running 0.2.0 are offered. Build metadata makes
  // `0.2.0+7` count as newer. A prerelease of a higher version is newer, and a prerelease of 0.2.0
  // is older.
  for (const char* offered : {"0.2.1", "0.2.0+7", "0.2.1-rc.1", "1.0.0"})
    EXPECT_TRUE(is_offered(v(offered), running, false)) << offered;
  for (const char* not_offered : {"0.2.0", "0.1.9", "0.2.0-rc.1"})
    EXPECT_FALSE(is_offered(v(not_offered), running, false)) << not_offered;
  // With the last argument true, a lower version is offered too, but the same version still is
  // not.
  EXPECT_TRUE(is_offered(v("0.1.9"), running, true));
  EXPECT_FALSE(is_offered(v("0.2.0"), running, true));
}

TEST(ReleaseDocument, PlatformKeysAndTheirFailures) {
  // With no custom target, the key is `target-arch`. A bundle type puts the bundle-specific key
  // first and the generic key after it as the fallback. A custom target replaces both, and the
  // bundle type is then ignored.
  EXPECT_EQ(platform_keys(std::nullopt, "linux", "x86_64", std::nullopt), (std::vector<std::string>{"linux-x86_64"}));
  EXPECT_EQ(platform_keys(std::nullopt, "linux", "x86_64", std::string("appimage")),
            (std::vector<std::string>{"linux-x86_64-appimage", "linux-x86_64"}));
  EXPECT_EQ(platform_keys(std::string("linux"), "linux", "x86_64", std::string("deb")),
            (std::vector<std::string>{"linux"}));

  auto only_generic = *read_release_document(nlohmann::json::parse(
      R"({"version":"0.3.0","platforms":{"linux-x86_64":{"url":"https://a/generic","signature":"g"}}})"));
  // Keys are tried in order, so when only the generic entry is present it answers for the
  // bundle-specific request.
  auto chosen = select_package(only_generic, std::nullopt, {"linux-x86_64-appimage", "linux-x86_64"});
  ASSERT_TRUE(chosen.ok());
  EXPECT_EQ(chosen->url.href(), "https://a/generic");

  auto other = *read_release_document(nlohmann::json::parse(
      R"({"version":"0.3.0","platforms":{"linux-x86_64-deb":{"url":"https://a/p","signature":"s"}}})"));
  // When no key is found, the text lists every key that was tried. When a custom target was passed
  // in the second argument, a shorter text names only that target.
  EXPECT_EQ(select_package(other, std::nullopt, {"linux-x86_64-appimage", "linux-x86_64"}).message(),
            "None of the fallback platforms `[\"linux-x86_64-appimage\", \"linux-x86_64\"]` were found in the response "
            "`platforms` object");
  EXPECT_EQ(select_package(other, std::string("linux"), {"linux"}).message(),
            "the platform `linux` was not found in the response `platforms` object");
  // The flat form answers whatever the key.
  auto flat =
      *read_release_document(nlohmann::json::parse(R"({"version":"0.3.0","url":"https://a/f","signature":"s"})"));
  // A flat document has no `platforms` object, so its single url comes back for any key list.
  EXPECT_EQ(select_package(flat, std::nullopt, {"linux-x86_64"})->url.href(), "https://a/f");
}

TEST(FeedAddress, PlaceholdersInBothForms) {
  // Only the running version is set, and the rest of the state keeps its defaults, which fill
  // target and arch as `linux` and `x86_64` and the bundle type as `unknown`.
  UpdaterState state;
  state.running_version = *util::parse_version("0.2.0+build.1");
  // Placeholders are replaced in both their literal and percent-encoded forms. The `+` in the
  // running version is written as `%2B`, so the version text stays one path segment.
  EXPECT_EQ(fill_placeholders("https://z/%7B%7Btarget%7D%7D-%7B%7Barch%7D%7D/{{current_version}}?b={{bundle_type}}",
                              state, std::nullopt),
            "https://z/linux-x86_64/0.2.0%2Bbuild.1?b=unknown");
  // A custom target given as the third argument fills `{{target}}` in place of the default.
  EXPECT_EQ(fill_placeholders("https://z/{{target}}", state, std::string("custom")), "https://z/custom");
}

TEST(CheckHeaders, InvalidNamesAndValues) {
  // A header name containing a space is refused, and so is a value containing a line feed.
  EXPECT_EQ(convert_headers({{"Bad Name", "v"}}).message(), "invalid HTTP header name");
  EXPECT_EQ(convert_headers({{"X-Ok", "line\nbreak"}}).message(), "failed to parse header value");
  // Names that differ only in case merge into one entry, and the later value wins.
  auto merged = convert_headers({{"X-A", "1"}, {"x-a", "2"}});
  ASSERT_TRUE(merged.ok());
  EXPECT_EQ(merged->size(), 1u);
  EXPECT_EQ((*merged)[0].second, "2");
}

}  // namespace
}  // namespace zephrune::updater
