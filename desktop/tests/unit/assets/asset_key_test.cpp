// Asset keys of request paths under Windows path rules.
#include "assets/asset_key.h"

#include <gtest/gtest.h>

namespace zephrune::assets {
namespace {

TEST(AssetKeyFromPath, FlattensSegmentsUnderOneRoot) {
  const std::pair<std::string, std::string> cases[] = {
      {"app.js", "/app.js"},
      {"a//b/./c/", "/a/b/c"},
      {"a\\b", "/a/b"},
      {"a/../app.js", "/a/../app.js"},
      {"", "/"},
      {"C:/x", "C:/x"},
      // A leading separator is the root, not an extra segment; so is a lone backslash.
      {"/app.js", "/app.js"},
      {"\\app.js", "/app.js"},
      {"\\", "/"},
      {"/", "/"},
      {".", "/"},
      {"./index.html", "/index.html"},
      {"..", "/.."},
      {"a/..", "/a/.."},
      {"dir/index.html", "/dir/index.html"},
      {"a\\/\\b", "/a/b"},
  };
  for (const auto& [path, key] : cases) EXPECT_EQ(asset_key_from_path(path), key) << path;
}

TEST(AssetKeyFromPath, KeepsDriveAndSharePrefixesUnchanged) {
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\x\\y", "C:/x/y"},
      {"c:x", "c:x"},  // drive-relative: no root after the drive
      {"C:", "C:"},
      {"C:/", "C:"},
      {"\\\\server\\share\\x", "\\\\server\\share/x"},
      {"//server/share/x/./y/", "//server/share/x/y"},
      {"\\\\server\\share", "\\\\server\\share"},
      // Without both a server and a share name the two separators are just a root.
      {"//server", "/server"},
      {"//", "/"},
      {"///x", "/x"},
      // A colon after anything but a single letter is part of an ordinary segment.
      {"1:/x", "/1:/x"},
      {"ab:/x", "/ab:/x"},
      {"a/C:/x", "/a/C:/x"},
  };
  for (const auto& [path, key] : cases) EXPECT_EQ(asset_key_from_path(path), key) << path;
}

}  // namespace
}  // namespace zephrune::assets
