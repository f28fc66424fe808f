// The default window icon: the embedded group, the large-icon size, PNG decoding, scaling and the window.
#include "app/icon.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "app/context.h"
#include "test_app.h"

namespace zephrune::app {
namespace {

// 2 x 2, colour type 6: red, green / blue, transparent white.
constexpr std::array<std::uint8_t, 76> kFourPixels = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72, 0xb6, 0x0d, 0x24, 0x00, 0x00, 0x00, 0x13, 0x49,
    0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x0c, 0x81, 0x34, 0x08, 0x30, 0x00, 0x00, 0x48,
    0xc9, 0x08, 0xf8, 0xc5, 0x34, 0xfd, 0x05, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// Returns the four channel bytes of the pixel at column x, row y, reading rgba as rows of width
// pixels, four bytes each, top row first; there is no bounds check, so x and y must lie inside the
// image.
std::vector<std::uint8_t> pixel_at(const platform::IconPixels& icon, std::uint32_t x, std::uint32_t y) {
  // std::size_t{y} widens y before the multiply, so the index is computed in size_t; e.g. pixel
  // (4, 4) of the 32-pixel icon starts at byte 4 * (4 * 32 + 4) = 528.
  const auto* p = &icon.rgba[4 * (std::size_t{y} * icon.width + x)];
  return {p[0], p[1], p[2], p[3]};
}

// Copies the first keep bytes of kFourPixels and, when flip is non-zero, toggles bit 0x20 of byte
// flip; flip 0 means no damage, keep must not exceed the table size and flip must be below keep.
std::vector<std::uint8_t> broken(std::size_t keep, std::size_t flip = 0) {
  std::vector<std::uint8_t> bytes(kFourPixels.begin(), kFourPixels.begin() + keep);
  if (flip != 0) bytes[flip] ^= 0x20;
  return bytes;
}

TEST(Icon, EmbeddedGroupHoldsTheSixSizesInOrderAsRgbaPngs) {
  // The group must hold exactly six images, sized 16, 24, 32, 48, 64 and 256 in that order, each a
  // decodable RGBA PNG.
  const std::span<const IconImage> group = icon_group();
  std::vector<std::uint32_t> sizes;
  for (const IconImage& image : group) {
    sizes.push_back(image.size);
    // Tags any failure inside the loop with the size of the image being checked.
    SCOPED_TRACE(image.size);
    // At least 30 bytes are required so the reads of bytes 24, 25 and 28 stay inside the buffer.
    ASSERT_GT(image.png.size(), 29u);
    // IHDR: bit depth 8, colour type 6 (RGBA), no interlacing.
    EXPECT_EQ(image.png[24], 8);
    EXPECT_EQ(image.png[25], 6);
    EXPECT_EQ(image.png[28], 0);
    // Each image must also decode with width and height equal to its declared size, so a
    // mislabelled entry fails here.
    const Result<platform::IconPixels> decoded = decode_png_rgba(image.png);
    ASSERT_TRUE(decoded) << decoded.message();
    EXPECT_EQ(decoded->width, image.size);
    EXPECT_EQ(decoded->height, image.size);
  }
  EXPECT_EQ(sizes, (std::vector<std::uint32_t>{16, 24, 32, 48, 64, 256}));
}

TEST(Icon, DefaultIconIsTheThirtyTwoPixelImageAsIs) {
  // The default icon is the 32-pixel image, so 32 * 32 * 4 = 4096 bytes of RGBA.
  const std::optional<platform::IconPixels> icon = load_default_window_icon();
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->width, 32u);
  EXPECT_EQ(icon->height, 32u);
  EXPECT_EQ(icon->rgba.size(), 4096u);

  // Index 2 is the 32-pixel entry in the order checked above; byte-for-byte equality shows the
  // default icon is used without scaling.
  const Result<platform::IconPixels> image = decode_png_rgba(icon_group()[2].png);
  ASSERT_TRUE(image);
  EXPECT_EQ(icon->rgba, image->rgba);
  // The corner lies outside the rounded square; the centre is on the stroke of the Z.
  EXPECT_EQ(pixel_at(*icon, 0, 0)[3], 0);
  EXPECT_EQ(pixel_at(*icon, 16, 16), (std::vector<std::uint8_t>{255, 255, 255, 255}));
  // A pixel near the corner but inside the square must be opaque with exactly these colour values.
  EXPECT_EQ(pixel_at(*icon, 4, 4), (std::vector<std::uint8_t>{0x4f, 0x46, 0xe5, 255}));
}

TEST(Icon, MetricBelowOneCountsAsThirtyTwo) {
  // Pairs of metric and expected side: any metric below 1 becomes 32, and any positive metric,
  // even 1, is returned as is.
  const std::vector<std::pair<int, std::uint32_t>> cases = {{0, 32}, {-1, 32}, {-48, 32}, {1, 1}, {48, 48}};
  for (const auto& [metric, side] : cases) EXPECT_EQ(large_icon_side(metric), side) << metric;

  // Both requested sizes are below one, so both resolve to 32 and the unscaled 32 x 32 image comes
  // back.
  const std::optional<platform::IconPixels> icon = load_icon(icon_group(), 0, -7);
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->width, 32u);
  EXPECT_EQ(icon->height, 32u);
  EXPECT_EQ(icon->rgba.size(), 4096u);
}

TEST(Icon, PicksTheExactSizeElseTheNearestLargerElseTheLargest) {
  // The images carry empty PNG bytes; pick_icon_image chooses by size alone, so nothing is decoded
  // here.
  const std::vector<IconImage> group = {{16, {}}, {32, {}}, {48, {}}, {256, {}}};
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> cases = {
      {32, 32}, {40, 48}, {8, 16}, {100, 256}, {300, 256}};
  for (const auto& [wanted, picked] : cases) {
    const IconImage* image = pick_icon_image(group, wanted, wanted);
    ASSERT_NE(image, nullptr) << wanted;
    EXPECT_EQ(image->size, picked) << wanted;
  }
  // Not square: no exact match, and the image must cover the longer side.
  EXPECT_EQ(pick_icon_image(group, 32, 40)->size, 48u);
  // An empty group gives nullptr rather than an image.
  EXPECT_EQ(pick_icon_image({}, 32, 32), nullptr);
}

TEST(Icon, DecodesPixelsAsRedGreenBlueAlphaRowsTopToBottom) {
  const Result<platform::IconPixels> icon = decode_png_rgba(kFourPixels);
  ASSERT_TRUE(icon) << icon.message();
  EXPECT_EQ(icon->width, 2u);
  EXPECT_EQ(icon->height, 2u);
  // Four pixels row by row in R, G, B, A order: red and green on top, then blue and white with
  // alpha 0.
  EXPECT_EQ(icon->rgba, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 255, 0, 255,  //
                                                   0, 0, 255, 255, 255, 255, 255, 0}));
}

TEST(Icon, BrokenImageGivesNoIcon) {
  // Empty input, a wrong signature, truncation after 8, 33 and 50 bytes, and one flipped bit at
  // byte 19 or 45 of the full stream; each must fail to decode.
  const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases = {
      {"empty", {}},
      {"not a PNG", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}},
      {"signature only", broken(8)},
      {"cut after the header", broken(33)},
      {"cut inside the data", broken(50)},
      {"damaged header", broken(kFourPixels.size(), 19)},
      {"damaged data", broken(kFourPixels.size(), 45)},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    const Result<platform::IconPixels> decoded = decode_png_rgba(bytes);
    EXPECT_FALSE(decoded);
    // A group whose only image is damaged loads no icon, even when it has to be scaled.
    const std::vector<IconImage> group = {{2, bytes}};
    EXPECT_FALSE(load_icon(group, 32, 32).has_value());
    EXPECT_FALSE(load_icon(group, 2, 2).has_value());
  }
  // An empty group also yields no icon.
  EXPECT_FALSE(load_icon({}, 32, 32).has_value());
}

TEST(Icon, ScalingAveragesEachAreaAndKeepsTransparentPixelsOutOfTheColour) {
  // 4 x 4 of four 2 x 2 quadrants: red, green / blue, opaque white checkered with clear black.
  using Rgba = std::array<std::uint8_t, 4>;
  constexpr Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255};
  constexpr Rgba kWhite{255, 255, 255, 255}, kClear{0, 0, 0, 0};
  const std::array<Rgba, 16> pixels = {kRed,  kRed,  kGreen, kGreen,  //
                                       kRed,  kRed,  kGreen, kGreen,  //
                                       kBlue, kBlue, kWhite, kClear,  //
                                       kBlue, kBlue, kClear, kWhite};
  // Built as {rgba, width, height}, then filled row by row from the pixel table.
  platform::IconPixels source{{}, 4, 4};
  for (const Rgba& pixel : pixels) source.rgba.insert(source.rgba.end(), pixel.begin(), pixel.end());
  // Halving averages each 2 x 2 block; the three solid quadrants keep their colour, while the
  // checkered one has two opaque white and two clear pixels, so alpha is (255 + 255 + 0 + 0) / 4 =
  // 127.5, expected as 128, and the colour stays 255, 255, 255 because the clear pixels do not
  // pull it toward black.
  const platform::IconPixels half = scale_icon(source, 2, 2);
  EXPECT_EQ(half.rgba, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 255, 0, 255,  //
                                                  0, 0, 255, 255, 255, 255, 255, 128}));

  // Enlarging repeats pixels.
  const Result<platform::IconPixels> small = decode_png_rgba(kFourPixels);
  ASSERT_TRUE(small);
  // Doubling 2 x 2 to 4 x 4 spreads each source pixel over a 2 x 2 block: (1, 1) falls in red's
  // block, (3, 0) in green's, (0, 3) in blue's and (2, 2) in the transparent pixel's.
  const platform::IconPixels large = scale_icon(*small, 4, 4);
  ASSERT_EQ(large.rgba.size(), 64u);
  EXPECT_EQ(pixel_at(large, 1, 1), (std::vector<std::uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(pixel_at(large, 3, 0), (std::vector<std::uint8_t>{0, 255, 0, 255}));
  EXPECT_EQ(pixel_at(large, 0, 3), (std::vector<std::uint8_t>{0, 0, 255, 255}));
  EXPECT_EQ(pixel_at(large, 2, 2)[3], 0);
}

TEST(Icon, ScaledFromTheNearestLargerImageWhenNoneMatches) {
  // No 40-pixel image exists, so the picking rule takes the 48-pixel one and scales it to 40 x 40,
  // which is 4 * 40 * 40 = 6400 bytes.
  const std::optional<platform::IconPixels> icon = load_icon(icon_group(), 40, 40);
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->width, 40u);
  EXPECT_EQ(icon->height, 40u);
  ASSERT_EQ(icon->rgba.size(), 4u * 40 * 40);
  // After scaling, the corner must still be transparent and the centre still opaque white.
  EXPECT_EQ(pixel_at(*icon, 0, 0)[3], 0);
  EXPECT_EQ(pixel_at(*icon, 20, 20), (std::vector<std::uint8_t>{255, 255, 255, 255}));
}

TEST(Icon, ContextCarriesTheIconAndTheWindowIsGivenIt) {
  // The context built from the real asset table must already hold the 32-pixel default icon.
  const ApplicationContext context = build_application_context(assets::kAssetTable);
  ASSERT_TRUE(context.default_window_icon.has_value());
  EXPECT_EQ(context.default_window_icon->width, 32u);
  EXPECT_EQ(context.default_window_icon->rgba.size(), 4096u);

  testing::TestApp test = testing::make_test_app();
  ASSERT_TRUE(test.app);
  std::optional<platform::IconPixels> given;
  // The script runs inside run(): it expects one "main" window, copies the icon from that window's
  // options, then closes it so run() can return.
  test.loop->script = [&](testing::FakeEventLoop& loop) {
    ASSERT_EQ(loop.windows.count("main"), 1u);
    given = loop.windows["main"]->options.icon;
    loop.close_window("main");
  };
  // run() is expected to return 0 once the window has been closed.
  EXPECT_EQ(test.app->run(), 0);
  ASSERT_TRUE(given.has_value());
  EXPECT_EQ(given->width, 32u);
  EXPECT_EQ(given->height, 32u);
  // The window receives the same pixels as the context holds.
  EXPECT_EQ(given->rgba, context.default_window_icon->rgba);
}

}  // namespace
}  // namespace zephrune::app
