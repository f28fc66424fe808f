// The image plug-in's commands. Every command runs on the main thread; decoding is bounded by
// the size limits of platform/image.h.
//
// | command    | arguments                                           | answer                    |
// |------------|-----------------------------------------------------|---------------------------|
// | new        | rgba: byte list (width x height x 4), width, height | {rid, width, height}      |
// | from_bytes | bytes: byte list of a PNG, JPEG or ICO file         | {rid, width, height}      |
// | from_path  | path: a PNG, JPEG or ICO file                       | {rid, width, height}      |
// | rgba       | rid                                                 | the RGBA rows, raw bytes  |
// | size       | rid                                                 | {width, height}           |
//
// Images go into the calling webview's resource table; resources|close releases them.
#include "plugins/image.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "channel/command_host.h"
#include "channel/errors.h"
#include "util/text.h"

namespace zephrune::plugins {

namespace {

// Reads the whole file into memory for from_path, and every failure names the path. The size is
// checked before the buffer is allocated, so a file over kMaxEncodedImageBytes gets no buffer.
Result<channel::Bytes> read_file(const std::string& path) {
  // Turns a filesystem error into "could not read <path>: " followed by the system's message,
  // combined with its number by util::with_os_error.
  const auto failure = [&](const std::error_code& error) {
    return Error{"could not read " + path + ": " + util::with_os_error(error.message(), error.value())};
  };
  std::error_code error;
  // Only a regular file: opening a pipe or a device could block the main thread for good.
  const auto status = std::filesystem::status(path, error);
  if (error) return failure(error);
  // std::filesystem::status follows symbolic links, so a link to a regular file passes. A
  // directory, pipe or device fails here even though no error code was set.
  if (!std::filesystem::is_regular_file(status)) return Error{"could not read " + path + ": not a regular file"};
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return failure(error);
  // A file one byte over the limit fails here, and the text carries both its size and the limit.
  if (size > platform::kMaxEncodedImageBytes) {
    return Error{"image file is too large: " + std::to_string(size) + " bytes (at most " +
                 std::to_string(platform::kMaxEncodedImageBytes) + ")"};
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return failure(std::error_code(errno, std::generic_category()));
  // The buffer is sized from the file_size answer above, not from what the stream later finds.
  channel::Bytes bytes(static_cast<std::size_t>(size));
  // A short read means the file shrank after file_size. A file that grew is read only up to the
  // earlier size, and the rest is ignored.
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
    return Error{"could not read " + path + ": the file changed while it was read"};
  }
  return bytes;
}

// Holds nothing but the decoder. The images live in each webview's resource table, so they belong
// to the calling webview and not to the plug-in.
class ImagePlugin final : public app::Plugin {
 public:
  // Each command checks its arguments in order and returns the first failure. new takes raw
  // pixels, while from_bytes and from_path hand encoded bytes to m_decode, and all three end in
  // add.
  explicit ImagePlugin(platform::ImageDecoder decode) : Plugin("image"), m_decode(std::move(decode)) {
    add_command("new", channel::CommandKind::sync, [](const channel::Invoke& invoke) -> Result<channel::Json> {
      auto rgba = bytes_arg(invoke, "rgba");
      if (!rgba) return rgba.error();
      auto width = invoke.u32_arg("width");
      if (!width) return width.error();
      auto height = invoke.u32_arg("height");
      if (!height) return height.error();
      // The size is checked before the byte count. The 64-bit product keeps 4 x width x height
      // from wrapping: 2 x 3 pixels need 24 bytes, and 23 or 25 fail.
      if (Status fits = platform::check_image_size(*width, *height); !fits) return fits.error();
      const std::uint64_t expected = std::uint64_t{4} * *width * *height;
      if (rgba->size() != expected) {
        return Error{"invalid RGBA data: " + std::to_string(*width) + " x " + std::to_string(*height) +
                     " pixels need " + std::to_string(expected) + " bytes, got " + std::to_string(rgba->size())};
      }
      return add(invoke, platform::Image{*width, *height, std::move(*rgba)});
    });
    add_command("from_bytes", channel::CommandKind::sync,
                [this](const channel::Invoke& invoke) -> Result<channel::Json> {
                  auto bytes = bytes_arg(invoke, "bytes");
                  if (!bytes) return bytes.error();
                  return decode_and_add(invoke, *bytes);
                });
    add_command("from_path", channel::CommandKind::sync,
                [this](const channel::Invoke& invoke) -> Result<channel::Json> {
                  auto path = invoke.string_arg("path");
                  if (!path) return path.error();
                  auto bytes = read_file(*path);
                  if (!bytes) return bytes.error();
                  return decode_and_add(invoke, *bytes);
                });
    add_command("rgba", channel::CommandKind::sync, [](const channel::Invoke& invoke) -> Result<channel::Json> {
      auto image = image_arg(invoke);
      if (!image) return image.error();
      return channel::bytes_answer((*image)->image.rgba);
    });
    add_command("size", channel::CommandKind::sync, [](const channel::Invoke& invoke) -> Result<channel::Json> {
      auto image = image_arg(invoke);
      if (!image) return image.error();
      return channel::Json{{"width", (*image)->image.width}, {"height", (*image)->image.height}};
    });
  }

 private:
  // Fails when rid is missing or not a u32, or when find_image finds no image under it.
  static Result<std::shared_ptr<const ImageResource>> image_arg(const channel::Invoke& invoke) {
    auto rid = invoke.u32_arg("rid");
    if (!rid) return rid.error();
    return find_image(invoke, *rid);
  }

  static Result<channel::Json> add(const channel::Invoke& invoke, platform::Image image) {
    channel::ResourceTable* table = invoke.host->webview_resources(invoke.webview_label);
    // The webview may close before the command finishes; the image is then not kept anywhere.
    if (table == nullptr) return Error{channel::kWebviewGone};
    // Width and height are read before the image is moved into the resource, so the answer can
    // still carry them.
    const std::uint32_t width = image.width;
    const std::uint32_t height = image.height;
    const std::uint32_t rid = table->add(std::make_shared<ImageResource>(std::move(image)));
    return channel::Json{{"rid", rid}, {"width", width}, {"height", height}};
  }

  // The decoder's failure text reaches the page unchanged.
  Result<channel::Json> decode_and_add(const channel::Invoke& invoke, std::span<const std::uint8_t> encoded) {
    Result<platform::Image> image = m_decode(encoded);
    if (!image) return image.error();
    return add(invoke, std::move(*image));
  }

  platform::ImageDecoder m_decode;
};

}  // namespace

// Accepts only a JSON array whose items are integers. A float such as 1.0, a string or a boolean
// fails with a type error naming u8.
Result<channel::Bytes> bytes_arg(const channel::Invoke& invoke, std::string_view key) {
  auto value = invoke.required_arg(key);
  if (!value) return value.error();
  if (!value->is_array()) return invoke.invalid_arg(key, channel::unexpected_type(*value, "a sequence of bytes"));
  channel::Bytes out;
  out.reserve(value->size());
  for (const auto& item : *value) {
    if (!item.is_number_integer()) return invoke.invalid_arg(key, channel::unexpected_type(item, "u8"));
    const auto number = item.get<std::int64_t>();
    // Unsigned values are also compared as 64-bit unsigned, so that a huge value cannot pass by
    // its signed conversion. For example, 300 and -1 both fail with "integer `300`, expected u8"
    // or its -1 form.
    if (number < 0 || number > 255 || (item.is_number_unsigned() && item.get<std::uint64_t>() > 255)) {
      return invoke.invalid_arg(key, "invalid value: integer `" + item.dump() + "`, expected u8");
    }
    out.push_back(static_cast<std::uint8_t>(number));
  }
  return out;
}

// A missing table and an unknown rid give the same invalid-resource failure. A rid that names
// another kind of resource, such as a menu node, fails with "is not an image".
Result<std::shared_ptr<const ImageResource>> find_image(const channel::Invoke& invoke, std::uint32_t rid) {
  channel::ResourceTable* table = invoke.host->webview_resources(invoke.webview_label);
  std::shared_ptr<channel::Resource> resource = table == nullptr ? nullptr : table->get(rid);
  if (resource == nullptr) return Error{channel::invalid_resource_id(rid)};
  auto image = std::dynamic_pointer_cast<const ImageResource>(resource);
  if (image == nullptr) return Error{"resource " + std::to_string(rid) + " is not an image"};
  return image;
}

// Takes the decoder as an argument, so decoding is whatever the caller supplies; from_bytes and
// from_path use only this function.
std::unique_ptr<app::Plugin> make_image_plugin(platform::ImageDecoder decode) {
  return std::make_unique<ImagePlugin>(std::move(decode));
}

}  // namespace zephrune::plugins
