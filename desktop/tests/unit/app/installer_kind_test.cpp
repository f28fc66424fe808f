// The installer-kind marker.
#include "app/installer_kind.h"

#include <gtest/gtest.h>

namespace zephrune::app {
namespace {

TEST(InstallerKind, MarkersAndEverythingElse) {
  // A stored marker maps to a kind only on an exact match of one of the five upper-case suffixes,
  // with NSS giving "nsis" and APP giving "appimage"; unknown, lower-case, longer and empty
  // strings give nullopt.
  const std::vector<std::pair<std::string, std::optional<std::string_view>>> cases = {
      {"__ZEPHRUNE_INSTALLER_KIND_DEB", "deb"},
      {"__ZEPHRUNE_INSTALLER_KIND_RPM", "rpm"},
      {"__ZEPHRUNE_INSTALLER_KIND_APP", "appimage"},
      {"__ZEPHRUNE_INSTALLER_KIND_MSI", "msi"},
      {"__ZEPHRUNE_INSTALLER_KIND_NSS", "nsis"},
      {"__ZEPHRUNE_INSTALLER_KIND_UNK", std::nullopt},
      {"__ZEPHRUNE_INSTALLER_KIND_deb", std::nullopt},
      {"__ZEPHRUNE_INSTALLER_KIND_DEBX", std::nullopt},
      {"", std::nullopt},
  };
  // Each marker is printed with its failure so a mismatched row is easy to find.
  for (const auto& [stored, kind] : cases) EXPECT_EQ(installer_kind_of(stored), kind) << stored;
  // This build carries no kind until a packager writes one.
  EXPECT_EQ(read_installer_kind(), std::nullopt);
}

}  // namespace
}  // namespace zephrune::app
