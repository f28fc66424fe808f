// The image plug-in: decoding PNG, JPEG and ICO, the size and byte-count checks, and images as
// resources of the calling webview.
#include "plugins/image.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/linux/gdk_image.h"
#include "plugins/plugin_calls.h"

namespace zephrune::plugins {
namespace {

// Reads a fixture from the source tree as raw bytes. A file that cannot be opened yields an empty
// vector, which decode_image refuses as an unsupported format.
channel::Bytes fixture(const std::string& name) {
  std::ifstream in(std::string(ZEPHRUNE_SOURCE_DIR) + "/desktop/tests/unit/plugins/fixtures/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The pixels of small.png and small.ico: red, green, blue / white, black, half-transparent grey.
const channel::Bytes kSmallRgba = {255, 0,   0,   255, 0, 255, 0, 255, 0,   0,   255, 255,
                                   255, 255, 255, 255, 0, 0,   0, 255, 128, 128, 128, 128};

// Tight rows have no padding: 3 pixels x 4 bytes = 12 bytes per row, so 24 bytes for the 2 rows,
// matching kSmallRgba byte for byte for both PNG and ICO.
TEST(ImageDecoder, DecodesPngJpegAndIcoToTightRgbaRows) {
  for (const char* name : {"small.png", "small.ico"}) {
    auto image = platform::gtk::decode_image(fixture(name));
    ASSERT_TRUE(image) << name << ": " << image.message();
    EXPECT_EQ(image->width, 3u) << name;
    EXPECT_EQ(image->height, 2u) << name;
    EXPECT_EQ(image->rgba, kSmallRgba) << name;
  }
  // A JPEG has no alpha: every pixel comes out opaque, near the colour it was saved with.
  auto jpeg = platform::gtk::decode_image(fixture("small.jpg"));
  ASSERT_TRUE(jpeg) << jpeg.message();
  ASSERT_EQ(jpeg->width, 16u);
  ASSERT_EQ(jpeg->height, 8u);
  // 16 x 8 pixels x 4 bytes = 512 bytes, and the loop steps one pixel (4 bytes) at a time.
  ASSERT_EQ(jpeg->rgba.size(), 16u * 8u * 4u);
  for (std::size_t i = 0; i < jpeg->rgba.size(); i += 4) {
    // A tolerance of 4 per channel allows for the losses of JPEG compression.
    EXPECT_NEAR(jpeg->rgba[i], 0x20, 4);
    EXPECT_NEAR(jpeg->rgba[i + 1], 0xa0, 4);
    EXPECT_NEAR(jpeg->rgba[i + 2], 0x40, 4);
    EXPECT_EQ(jpeg->rgba[i + 3], 255);
  }
}

TEST(ImageDecoder, RefusesCorruptUnknownAndOversizedImagesWithAText) {
  channel::Bytes truncated = fixture("small.png");
  // Keeps only the first 40 bytes of a valid PNG, so the format is still recognised but decoding
  // fails.
  truncated.resize(40);
  struct Case {
    std::string name;
    channel::Bytes bytes;
    std::string failure_prefix;
  };
  const std::vector<Case> cases = {
      {"corrupt checksum", fixture("corrupt.png"), "could not decode the image: "},
      {"truncated", truncated, "could not decode the image"},
      {"signature only", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}, "could not decode the image"},
      {"empty", {}, "unsupported image format: expected PNG, JPEG or ICO"},
      {"gif",
       {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0},
       "unsupported image format: expected PNG, JPEG or ICO"},
      // 20000 x 20000 would be 1.6 GB of pixels: refused from the header, before decoding.
      {"oversized", fixture("huge.png"),
       "image is too large: 20000 x 20000 pixels (at most 16384 on a side and 67108864 pixels)"},
  };
  // Only the start of each message is compared, and whatever follows the prefix is not checked.
  // Empty and GIF input fail on format detection with a fixed text.
  for (const Case& c : cases) {
    auto image = platform::gtk::decode_image(c.bytes);
    ASSERT_FALSE(image) << c.name;
    EXPECT_EQ(image.message().substr(0, c.failure_prefix.size()), c.failure_prefix)
        << c.name << ": " << image.message();
  }
}

TEST(ImageSize, AllowsUpToTheSideAndPixelLimits) {
  // 16384 x 4096 = 67108864, exactly the pixel limit, so it is allowed. 16384 x 4097 = 67125248 is
  // one row over and is refused. A side of 16385 fails on the side limit alone.
  EXPECT_TRUE(platform::check_image_size(16384, 4096));
  EXPECT_TRUE(platform::check_image_size(1, 16384));
  EXPECT_EQ(platform::check_image_size(16385, 1).message(),
            "image is too large: 16385 x 1 pixels (at most 16384 on a side and 67108864 pixels)");
  EXPECT_FALSE(platform::check_image_size(16384, 4097));
  // A zero side has its own text rather than the too-large one.
  EXPECT_EQ(platform::check_image_size(0, 5).message(), "image width and height must be at least 1");
}

// Turns bytes into a JSON array of numbers from 0 to 255, the form that the rgba and bytes
// arguments take.
channel::Json byte_list(const channel::Bytes& bytes) {
  return channel::Json(std::vector<int>(bytes.begin(), bytes.end()));
}

TEST(ImagePlugin, MakesImagesThatTheWebviewHoldsUntilClosed) {
  testing::PluginCalls calls;
  calls.run([&] {
    auto made = calls.call("image", "new", {{"rgba", byte_list(kSmallRgba)}, {"width", 3}, {"height", 2}});
    ASSERT_TRUE(made.ok) << made.failure();
    EXPECT_EQ(made.value["width"], 3);
    EXPECT_EQ(made.value["height"], 2);
    // The rid names the image as a resource. rgba answers its raw bytes, and size answers its
    // width and height.
    const auto rid = made.value["rid"].get<std::uint32_t>();
    EXPECT_EQ(calls.call("image", "rgba", {{"rid", rid}}).bytes, kSmallRgba);
    EXPECT_EQ(calls.call("image", "size", {{"rid", rid}}).value, (channel::Json{{"width", 3}, {"height", 2}}));

    auto decoded = calls.call("image", "from_bytes", {{"bytes", byte_list(fixture("small.ico"))}});
    ASSERT_TRUE(decoded.ok) << decoded.failure();
    EXPECT_EQ(calls.call("image", "rgba", {{"rid", decoded.value["rid"]}}).bytes, kSmallRgba);

    const std::string path = std::string(ZEPHRUNE_SOURCE_DIR) + "/desktop/tests/unit/plugins/fixtures/small.png";
    auto from_file = calls.call("image", "from_path", {{"path", path}});
    ASSERT_TRUE(from_file.ok) << from_file.failure();
    EXPECT_EQ(calls.call("image", "rgba", {{"rid", from_file.value["rid"]}}).bytes, kSmallRgba);

    // Closing through the resources plug-in frees the rid, so a later size call answers the
    // invalid-id text.
    EXPECT_TRUE(calls.call("resources", "close", {{"rid", rid}}).ok);
    EXPECT_EQ(calls.call("image", "size", {{"rid", rid}}).failure(),
              "The resource id " + std::to_string(rid) + " is invalid.");
  });
}

TEST(ImagePlugin, RefusesBadArgumentsWithTheirTexts) {
  // The pid in the name keeps test processes running at the same time from sharing one pipe.
  const std::string fifo =
      (std::filesystem::temp_directory_path() / ("zephrune-image-fifo-" + std::to_string(::getpid()))).string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  testing::PluginCalls calls;
  calls.run([&] {
    // 3 x 2 pixels need 3 * 2 * 4 = 24 bytes, and dropping the last byte leaves 23.
    channel::Bytes short_by_one = kSmallRgba;
    short_by_one.pop_back();
    struct Case {
      std::string command;
      channel::Json payload;
      std::string failure;
    };
    // The width 20000 case, with an empty rgba, shows that the size check comes before the length
    // check, since 20000 x 1 pixels would need 80000 bytes.
    const std::vector<Case> cases = {
        {"new",
         {{"rgba", byte_list(short_by_one)}, {"width", 3}, {"height", 2}},
         "invalid RGBA data: 3 x 2 pixels need 24 bytes, got 23"},
        {"new",
         {{"rgba", channel::Json::array()}, {"width", 0}, {"height", 2}},
         "image width and height must be at least 1"},
        {"new",
         {{"rgba", channel::Json::array()}, {"width", 20000}, {"height", 1}},
         "image is too large: 20000 x 1 pixels (at most 16384 on a side and 67108864 pixels)"},
        {"new",
         {{"rgba", {1, 256}}, {"width", 1}, {"height", 1}},
         "invalid args `rgba` for command `new`: invalid value: integer `256`, expected u8"},
        {"new",
         {{"rgba", "AAAA"}, {"width", 1}, {"height", 1}},
         "invalid args `rgba` for command `new`: invalid type: string \"AAAA\", expected a sequence of bytes"},
        {"new", {{"width", 1}, {"height", 1}}, "command new missing required key rgba"},
        {"from_bytes", {{"bytes", byte_list(fixture("corrupt.png"))}}, ""},
        {"from_path",
         {{"path", "/nonexistent/picture.png"}},
         "could not read /nonexistent/picture.png: No such file or directory (os error 2)"},
        // A pipe would block the reader until something wrote to it.
        {"from_path", {{"path", fifo}}, "could not read " + fifo + ": not a regular file"},
        {"from_path", {{"path", "/"}}, "could not read /: not a regular file"},
        {"size", {{"rid", 4242}}, "The resource id 4242 is invalid."},
    };
    for (const Case& c : cases) {
      auto answer = calls.call("image", c.command, c.payload);
      ASSERT_FALSE(answer.ok) << c.command << " " << c.payload.dump();
      // An empty expected text marks the corrupt PNG, where only the prefix is fixed. rfind at
      // position 0 tests that the failure starts with that prefix.
      if (c.failure.empty()) {
        EXPECT_EQ(answer.failure().rfind("could not decode the image: ", 0), 0u) << answer.failure();
      } else {
        EXPECT_EQ(answer.failure(), c.failure) << c.command << " " << c.payload.dump();
      }
    }
  });
  // The pipe is removed after run returns.
  std::filesystem::remove(fifo);
}

}  // namespace
}  // namespace zephrune::plugins
