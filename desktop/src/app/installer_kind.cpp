// The installer-kind marker and its reading.
#include "app/installer_kind.h"

#include <array>
#include <cstddef>
#include <utility>

namespace zephrune::app {

namespace {

// The marker in read-only data, found by the packager through its unique text.
constexpr char kStoredMarker[] = "__ZEPHRUNE_INSTALLER_KIND_UNK";

// A pointer-and-length pair in writable data that refers to it; volatile so every read goes
// to memory and the compiler cannot fold the marker into a constant.
struct MarkerRef {
  const char* text;
  std::size_t length;
};
volatile MarkerRef g_marker = {kStoredMarker, sizeof kStoredMarker - 1};

}  // namespace

std::optional<std::string_view> installer_kind_of(std::string_view stored) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kKinds = {{
      {"__ZEPHRUNE_INSTALLER_KIND_DEB", "deb"},
      {"__ZEPHRUNE_INSTALLER_KIND_RPM", "rpm"},
      {"__ZEPHRUNE_INSTALLER_KIND_APP", "appimage"},
      {"__ZEPHRUNE_INSTALLER_KIND_MSI", "msi"},
      {"__ZEPHRUNE_INSTALLER_KIND_NSS", "nsis"},
  }};
  if (stored.size() != kKinds[0].first.size()) return std::nullopt;
  for (const auto& [marker, name] : kKinds) {
    if (stored == marker) return name;
  }
  return std::nullopt;
}

std::optional<std::string_view> read_installer_kind() {
  const char* text = g_marker.text;
  const std::size_t length = g_marker.length;
  // Read byte by byte through a volatile pointer: the packager changes these bytes in the file.
  char copy[64] = {};
  if (length >= sizeof copy) return std::nullopt;
  const volatile char* bytes = text;
  for (std::size_t i = 0; i < length; ++i) copy[i] = bytes[i];
  return installer_kind_of(std::string_view(copy, length));
}

}  // namespace zephrune::app
