// Semantic versions: parsing with exact reasons, precedence, and which release the updater offers.
#include "util/semver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zephrune::util {
namespace {

Version version(std::string_view text) {
  auto parsed = parse_version(text);
  EXPECT_TRUE(parsed) << text << ": " << (parsed ? "" : parsed.message());
  return parsed ? *parsed : Version{};
}

TEST(Semver, ParsesEveryPartAndWritesIdentifiersAsGiven) {
  const Version full = version("10.20.30-rc.1.x-y+build.007.Sha");
  EXPECT_EQ(full.major, 10u);
  EXPECT_EQ(full.minor, 20u);
  EXPECT_EQ(full.patch, 30u);
  EXPECT_EQ(full.pre, (std::vector<std::string>{"rc", "1", "x-y"}));
  EXPECT_EQ(full.build, (std::vector<std::string>{"build", "007", "Sha"}));

  for (const char* text : {"0.2.0", "1.0.0-0A.is.legal", "1.0.0+0.build.1-rc.10000aaa-kk-0.1",
                           "18446744073709551615.0.0", "1.2.3----RC-SNAPSHOT.12.9.1--.12+788"}) {
    EXPECT_EQ(version(text).to_string(), text);
  }
}

TEST(Semver, RefusesMalformedVersionsWithTheParsersReason) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "empty string, expected a semver version"},
      {"1", "unexpected end of input while parsing major version number"},
      {"1.", "unexpected end of input while parsing minor version number"},
      {"1.2", "unexpected end of input while parsing minor version number"},
      {"1.2.", "unexpected end of input while parsing patch version number"},
      {"01.2.3", "invalid leading zero in major version number"},
      {"1.02.3", "invalid leading zero in minor version number"},
      {"1.2.03", "invalid leading zero in patch version number"},
      {"V0.2.1", "unexpected character 'V' while parsing major version number"},
      {" 1.2.3", "unexpected character ' ' while parsing major version number"},
      {"1.x.3", "unexpected character 'x' while parsing minor version number"},
      {"1-2.3", "unexpected character '-' after major version number"},
      {"1.2.3x", "unexpected character 'x' after patch version number"},
      {"1.2.3\n", "unexpected character U+000A after patch version number"},
      {"1.2.3-", "unexpected end of input while parsing pre-release identifier"},
      {"1.2.3-a..b", "empty identifier segment in pre-release identifier"},
      {"1.2.3-+b", "empty identifier segment in pre-release identifier"},
      {"1.2.3-01", "invalid leading zero in pre-release identifier"},
      {"1.2.3-\xC3\xA9", "unexpected character U+00E9 while parsing pre-release identifier"},
      {"1.2.3+", "unexpected end of input while parsing build metadata"},
      {"1.2.3+a_b", "unexpected character '_' after build metadata"},
      {"1.2.3-a+b+c", "unexpected character '+' after build metadata"},
      {"18446744073709551616.0.0", "value of major version number is too large"},
  };
  for (const auto& [text, reason] : cases) {
    const auto parsed = parse_version(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.message(), reason) << text;
  }
}

TEST(Semver, ReleaseVersionsDropOnlyLowerCaseLeadingVs) {
  EXPECT_EQ(parse_release_version("v0.2.1")->to_string(), "0.2.1");
  EXPECT_EQ(parse_release_version("vv1.0.0-rc.1+7")->to_string(), "1.0.0-rc.1+7");
  EXPECT_EQ(parse_release_version("0.2.1")->to_string(), "0.2.1");
  EXPECT_EQ(parse_release_version("V0.2.1").message(), "unexpected character 'V' while parsing major version number");
  EXPECT_EQ(parse_release_version("v").message(), "empty string, expected a semver version");
  EXPECT_EQ(parse_release_version("vV1.0.0").message(), "unexpected character 'V' while parsing major version number");
}

// Each list is in strictly ascending order; every pair is checked both ways.
void expect_ascending(const std::vector<const char*>& texts,
                      std::strong_ordering (*compare)(const Version&, const Version&)) {
  for (std::size_t i = 0; i < texts.size(); ++i) {
    for (std::size_t j = 0; j < texts.size(); ++j) {
      const auto order = compare(version(texts[i]), version(texts[j]));
      EXPECT_EQ(order, i <=> j) << texts[i] << " vs " << texts[j];
    }
  }
}

TEST(Semver, PrecedenceFollowsTheSemverOrder) {
  expect_ascending(
      {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",
       "1.0.0-rc.99999999999999999999", "1.0.0-rc.a", "1.0.0", "1.0.1", "1.1.0", "2.0.0", "10.0.0"},
      compare_precedence);
  EXPECT_EQ(compare_precedence(version("1.0.0+a"), version("1.0.0+b")), std::strong_ordering::equal);
}

TEST(Semver, UpdateOrderBreaksPrecedenceTiesByBuildMetadata) {
  expect_ascending({"0.2.0", "0.2.0+1", "0.2.0+01", "0.2.0+2", "0.2.0+10", "0.2.0+99999999999999999999", "0.2.0+Z",
                    "0.2.0+a", "0.2.0+a.1", "0.2.0+a.b", "0.2.0+b", "0.2.1-beta.1+9", "0.2.1-rc.1", "0.2.1"},
                   compare_for_update);
}

TEST(Semver, OffersOnlyNewerReleasesUnlessDowngradesAreAllowed) {
  const Version running = version("0.2.0");
  auto offered = [&running](const char* release, bool allow_downgrades) {
    const auto parsed = parse_release_version(release);
    EXPECT_TRUE(parsed) << release;
    return allow_downgrades ? differs(*parsed, running) : compare_for_update(*parsed, running) > 0;
  };
  for (const char* release : {"v0.2.1", "0.2.0+7", "0.2.1-rc.1", "1.0.0"})
    EXPECT_TRUE(offered(release, false)) << release;
  for (const char* release : {"0.2.0", "0.1.9", "0.2.0-rc.1"}) EXPECT_FALSE(offered(release, false)) << release;

  EXPECT_TRUE(offered("0.1.9", true));
  EXPECT_TRUE(offered("0.2.0-rc.1", true));
  EXPECT_FALSE(offered("0.2.0", true));
  EXPECT_FALSE(offered("v0.2.0", true));
  // Written differently, so a different release even at the same value.
  EXPECT_TRUE(differs(version("0.2.0+7"), version("0.2.0+07")));
}

}  // namespace
}  // namespace zephrune::util
