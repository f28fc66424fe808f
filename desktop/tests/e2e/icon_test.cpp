// The real window carries the application's icon, as the window manager reads it (_NET_WM_ICON).
#include <X11/Xatom.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <vector>

#include "e2e/harness.h"

namespace zephrune::e2e {
namespace {

struct IconImage {
  unsigned long width = 0;
  unsigned long height = 0;
  /// 0xAARRGGBB, rows top to bottom.
  std::vector<std::uint32_t> argb;
};

// _NET_WM_ICON is a list of (width, height, width x height ARGB cardinals); Xlib hands 32-bit
// items back as longs.
std::vector<IconImage> window_icons(::Display* display, Window window) {
  const Atom property = XInternAtom(display, "_NET_WM_ICON", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  std::vector<IconImage> icons;
  if (XGetWindowProperty(display, window, property, 0, LONG_MAX / 4, False, XA_CARDINAL, &type, &format, &count,
                         &remaining, &data) != Success ||
      data == nullptr) {
    return icons;
  }
  const auto* items = reinterpret_cast<const unsigned long*>(data);
  for (unsigned long at = 0; format == 32 && at + 2 <= count;) {
    IconImage icon{items[at], items[at + 1], {}};
    at += 2;
    if (icon.width * icon.height > count - at) break;
    for (unsigned long i = 0; i < icon.width * icon.height; ++i) {
      icon.argb.push_back(static_cast<std::uint32_t>(items[at + i]));
    }
    at += icon.width * icon.height;
    icons.push_back(std::move(icon));
  }
  XFree(data);
  return icons;
}

std::optional<IconImage> icon_of_size(const std::vector<IconImage>& icons, unsigned long side) {
  for (const IconImage& icon : icons) {
    if (icon.width == side && icon.height == side) return icon;
  }
  return std::nullopt;
}

TEST(IconWindow, WindowCarriesTheThirtyTwoPixelIcon) {
  TempDir home;
  Display display;
  Process app({kBinary}, {"XDG_DATA_HOME=" + (home.path() / "data").string()}, home.path());
  const auto window = display.find_window("Zephrune", app.pid(), 20s);
  ASSERT_TRUE(window.has_value()) << app.stderr_text();

  std::optional<IconImage> icon;
  EXPECT_TRUE(eventually([&] { return (icon = icon_of_size(window_icons(display.get(), *window), 32)).has_value(); }))
      << "no 32 x 32 image in _NET_WM_ICON";
  if (icon) {
    ASSERT_EQ(icon->argb.size(), 1024u);
    // The centre lies on the white stroke of the Z, a corner outside the rounded square, and a
    // point inside the corner on the indigo ground.
    EXPECT_EQ(icon->argb[16 * 32 + 16], 0xffffffffu) << std::hex << icon->argb[16 * 32 + 16];
    EXPECT_EQ(icon->argb[0] >> 24, 0u) << std::hex << icon->argb[0];
    EXPECT_EQ(icon->argb[4 * 32 + 4], 0xff4f46e5u) << std::hex << icon->argb[4 * 32 + 4];
  }

  display.close(*window);
  const auto status = app.wait(20s);
  ASSERT_TRUE(status.has_value()) << "the process did not end after its window was closed";
  EXPECT_EQ(status->code, 0) << app.stderr_text();
}

}  // namespace
}  // namespace zephrune::e2e
