// The compiled-in configuration and package information.
#include "app/config.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include "app/context.h"
#include "build_values.h"

namespace zephrune::app {
namespace {

// The configured version must match the build value, survive a round trip through the parsed
// package version, and parse as a semantic version.
TEST(Config, TheVersionIsTheBuildsOwnAndParsesAsASemanticVersion) {
  const AppConfig config = make_app_config();
  const PackageInfo info = make_package_info();
  EXPECT_EQ(config.version, build::kVersion);
  EXPECT_EQ(info.version.to_string(), build::kVersion);
  EXPECT_TRUE(util::parse_version(config.version).ok());
}

// ordered_json keeps insertion order, so the key order is checked as stored. The feed must be
// https and end in the {{target}}/{{arch}} template.
TEST(Config, UpdaterSectionIsTheOnlyPluginSettingInItsOrder) {
  const AppConfig config = make_app_config();
  ASSERT_EQ(config.plugins.size(), 1u);
  const auto& updater = config.plugins.at("updater");
  std::vector<std::string> keys;
  for (const auto& [key, value] : updater.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"endpoints", "pubkey", "requireSignedVersion"}));
  ASSERT_EQ(updater["endpoints"].size(), 1u);
  const std::string feed = updater["endpoints"][0];
  EXPECT_TRUE(feed.starts_with("https://"));
  EXPECT_TRUE(feed.ends_with("/download/latest/update-{{target}}-{{arch}}.json"));
  EXPECT_EQ(updater["requireSignedVersion"], true);

  // The key: 152 base64 characters of a 114-byte minisign key file, two lines of 56.
  const std::string pubkey = updater["pubkey"];
  // 152 base64 characters with no padding decode to 152 / 4 * 3 = 114 bytes.
  ASSERT_EQ(pubkey.size(), 152u);
  std::string file(114, '\0');
  std::size_t length = 0;
  // sodium_base642bin returns 0 on success. With no ignore characters, any whitespace or stray
  // character fails the decode. It writes the decoded length into `length`.
  ASSERT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(file.data()), file.size(), pubkey.data(), pubkey.size(),
                              nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL),
            0);
  ASSERT_EQ(length, 114u);
  // The first newline at index 56 ends the comment line. Index 113, the last byte, ends the key
  // line, so the key line starts at 57.
  EXPECT_EQ(file.find('\n'), 56u);
  EXPECT_EQ(file.rfind('\n'), 113u);
  EXPECT_TRUE(file.starts_with("untrusted comment: "));
  EXPECT_TRUE(file.substr(57).starts_with("RW"));  // base64 of "Ed" and the key
}

TEST(Config, ContextCarriesTheConfigurationAndThePage) {
  // The context is built from the compiled asset table, and the page must be found at
  // "/index.html".
  const ApplicationContext context = build_application_context(assets::kAssetTable);
  EXPECT_EQ(context.config.product_name, "Zephrune");
  EXPECT_EQ(context.package_info.version.to_string(), build::kVersion);
  EXPECT_TRUE(context.assets.get_asset("/index.html").has_value());
}

}  // namespace
}  // namespace zephrune::app
