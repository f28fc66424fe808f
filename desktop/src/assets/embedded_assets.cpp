// Lookup and decompression of the compiled-in page.
#include "assets/embedded_assets.h"

#include <brotli/decode.h>

#include <array>
#include <memory>

namespace zephrune::assets {

// Feeds the input in slices of at most kWindow bytes and drains the decoder into a kWindow output
// buffer, appending each drained part to out. The inner loop keeps calling while the decoder wants
// more output, or wants input while part of the current slice is still unread.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream) {
  // Fixed 4 KiB windows keep the decoder's working set small; the output starts at the
  // compressed size and grows as needed.
  constexpr std::size_t kWindow = 4096;
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;

  std::vector<std::uint8_t> out;
  out.reserve(stream.size());
  std::array<std::uint8_t, kWindow> window{};
  std::size_t consumed = 0;
  // An empty stream gives chunk 0, so the decoder asks for input and the check after the inner
  // loop returns nullopt.
  for (;;) {
    const std::size_t chunk = std::min(kWindow, stream.size() - consumed);
    std::size_t available_in = chunk;
    const std::uint8_t* next_in = stream.data() + consumed;
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT ||
           (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT && available_in > 0)) {
      std::size_t available_out = window.size();
      std::uint8_t* next_out = window.data();
      result =
          BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
      out.insert(out.end(), window.data(), next_out);
      if (result == BROTLI_DECODER_RESULT_ERROR) return std::nullopt;
      if (result == BROTLI_DECODER_RESULT_SUCCESS) {
        // Bytes after the end of the stream mean it is not one clean stream.
        if (available_in != 0 || consumed + chunk != stream.size()) return std::nullopt;
        return out;
      }
    }
    consumed += chunk;
    if (consumed >= stream.size()) return std::nullopt;  // the stream ended before its last block
  }
}

std::optional<std::vector<std::uint8_t>> EmbeddedAssets::get_asset(std::string_view key) const {
  // find compares the whole stored key byte for byte, so a key that merely hashes to an occupied
  // slot still gets nullptr.
  const AssetEntry* entry = m_table->assets.find(key);
  if (entry == nullptr) return std::nullopt;
  return brotli_decompress(entry->data);
}

// The spans point into the constant table; no entry is decompressed.
std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> EmbeddedAssets::list_assets() const {
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> out;
  for (const AssetEntry& entry : m_table->assets.entries) out.emplace_back(entry.key, entry.data);
  return out;
}

std::vector<ScriptHash> EmbeddedAssets::script_hashes_for_page(std::string_view key) const {
  // The global hashes come first, then the page's own list when its key is in page_hashes; an
  // unknown key yields only the globals.
  std::vector<ScriptHash> out(m_table->global_hashes.begin(), m_table->global_hashes.end());
  if (const PageHashes* page = m_table->page_hashes.find(key)) {
    out.insert(out.end(), page->hashes.begin(), page->hashes.end());
  }
  return out;
}

}  // namespace zephrune::assets
