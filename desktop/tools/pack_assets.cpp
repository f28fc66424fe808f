// Build-time packer: compresses every file of the page folder into a C++ asset table.
//
// Usage: zephrune-pack-assets <out.cpp> <page folder>
#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "assets/perfect_hash.h"
#include "output_file.h"

namespace fs = std::filesystem;
using zephrune::assets::Displacement;
using zephrune::assets::hash_key;
using zephrune::assets::KeyHashes;

namespace {

struct PageFile {
  std::string key;
  std::string plain;
  std::string compressed;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return out.str();
}

std::string brotli(const std::string& plain) {
  std::size_t size = BrotliEncoderMaxCompressedSize(plain.size());
  if (size == 0) size = plain.size() + 1024;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, plain.size(),
                             reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

std::string sha256_source(const std::string& plain) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(plain.data()), plain.size());
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(b64) + "'";
}

struct Layout {
  std::uint64_t seed = 0;
  std::vector<Displacement> displacements;
  std::vector<std::size_t> order;  // order[slot] = index into the key list
};

// Hash-and-displace: buckets of about five keys, the largest placed first, each bucket's pair
// searched until all its keys land on free slots.
bool try_layout(const std::vector<std::string>& keys, std::uint64_t seed, Layout& layout) {
  const std::size_t n = keys.size();
  const std::size_t bucket_count = (n + 4) / 5;
  std::vector<KeyHashes> hashes;
  for (const auto& k : keys) hashes.push_back(hash_key(k, seed));
  std::vector<std::vector<std::size_t>> buckets(bucket_count);
  for (std::size_t i = 0; i < n; ++i) buckets[hashes[i].g % bucket_count].push_back(i);
  std::vector<std::size_t> bucket_order(bucket_count);
  for (std::size_t b = 0; b < bucket_count; ++b) bucket_order[b] = b;
  std::stable_sort(bucket_order.begin(), bucket_order.end(),
                   [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

  std::vector<Displacement> displacements(bucket_count, Displacement{0, 0});
  std::vector<std::ptrdiff_t> slots(n, -1);
  for (std::size_t b : bucket_order) {
    bool placed = false;
    for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
        std::vector<std::size_t> taken;
        bool fits = true;
        for (std::size_t key : buckets[b]) {
          const Displacement d{d1, d2};
          const std::size_t slot = zephrune::assets::slot_of(hashes[key], std::span<const Displacement>(&d, 1), n);
          if (slots[slot] != -1 || std::find(taken.begin(), taken.end(), slot) != taken.end()) {
            fits = false;
            break;
          }
          taken.push_back(slot);
        }
        if (!fits) continue;
        for (std::size_t i = 0; i < taken.size(); ++i) slots[taken[i]] = static_cast<std::ptrdiff_t>(buckets[b][i]);
        displacements[b] = Displacement{d1, d2};
        placed = true;
      }
    }
    if (!placed) return false;
  }
  layout.seed = seed;
  layout.displacements = displacements;
  layout.order.assign(slots.begin(), slots.end());
  return true;
}

Layout make_layout(const std::vector<std::string>& keys) {
  Layout layout;
  if (keys.empty()) return layout;
  for (std::uint64_t seed = 1; seed < 100000; ++seed) {
    if (try_layout(keys, seed, layout)) return layout;
  }
  throw std::runtime_error("no perfect hash found");
}

std::string byte_list(const std::string& bytes) {
  std::string out;
  char buf[8];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%u,", static_cast<unsigned char>(bytes[i]));
    out += buf;
    if (i % 24 == 23) out += "\n";
  }
  return out;
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) try {
  if (argc != 3) {
    std::cerr << "usage: zephrune-pack-assets <out.cpp> <page folder>\n";
    return 2;
  }
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
  const fs::path root = fs::canonical(argv[2]);

  std::vector<PageFile> files;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (!item.is_regular_file()) continue;
    PageFile file;
    file.key = "/" + fs::relative(item.path(), root).generic_string();
    file.plain = read_file(item.path());
    file.compressed = brotli(file.plain);
    files.push_back(std::move(file));
  }
  std::sort(files.begin(), files.end(), [](const PageFile& a, const PageFile& b) { return a.key < b.key; });

  std::vector<std::string> keys;
  for (const auto& f : files) keys.push_back(f.key);
  const Layout layout = make_layout(keys);

  std::ostringstream out;
  out << "// Generated by zephrune-pack-assets from the page folder; do not edit.\n"
         "#include \"assets/asset_table.h\"\n\nnamespace zephrune::assets {\nnamespace {\n\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    out << "constexpr std::uint8_t kData" << i << "[] = {\n" << byte_list(files[i].compressed) << "};\n";
  }
  out << "\nconstexpr AssetEntry kEntries[] = {\n";
  for (std::size_t i : layout.order) out << "  {" << quoted(files[i].key) << ", kData" << i << "},\n";
  if (files.empty()) out << "  {\"\", {}},\n";
  out << "};\n\nconstexpr Displacement kDisplacements[] = {\n";
  for (const auto& d : layout.displacements) out << "  {" << d.d1 << "u, " << d.d2 << "u},\n";
  if (layout.displacements.empty()) out << "  {0u, 0u},\n";
  out << "};\n\nconstexpr ScriptHash kGlobalHashes[] = {\n";
  std::size_t script_count = 0;
  for (const auto& f : files) {
    if (f.key.ends_with(".js")) {
      out << "  {HashKind::script, " << quoted(sha256_source(f.plain)) << "},\n";
      ++script_count;
    }
  }
  if (script_count == 0) out << "  {HashKind::script, \"\"},\n";
  out << "};\n\n}  // namespace\n\nconst AssetTable kAssetTable = {\n"
      << "  {" << layout.seed << "ULL, std::span<const Displacement>(kDisplacements, " << layout.displacements.size()
      << "), std::span<const AssetEntry>(kEntries, " << files.size() << ")},\n"
      << "  std::span<const ScriptHash>(kGlobalHashes, " << script_count << "),\n"
      << "  {0x5eedULL, {}, {}},\n};\n\n}  // namespace zephrune::assets\n";

  zephrune::tools::write_output(argv[1], out.str());
  return 0;
} catch (const std::exception& e) {
  std::cerr << "zephrune-pack-assets: " << e.what() << "\n";
  return 1;
}
