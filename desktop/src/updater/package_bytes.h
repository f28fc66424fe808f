// The bytes of a downloaded update package, held once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zephrune::updater {

/// A growing buffer for a package of up to hundreds of MiB. It grows with realloc, which moves
/// a large block by remapping its pages rather than copying them into a second block, so the
/// package is never in memory twice, also when its size was not announced.
class PackageBytes {
 public:
  PackageBytes() = default;
  PackageBytes(PackageBytes&& other) noexcept;
  PackageBytes& operator=(PackageBytes&& other) noexcept;
  PackageBytes(const PackageBytes&) = delete;
  PackageBytes& operator=(const PackageBytes&) = delete;
  ~PackageBytes();

  /// Makes room for `capacity` bytes in all; false when the memory cannot be had.
  bool reserve(std::size_t capacity);
  /// Adds `part` at the end; false (and nothing added) when the memory cannot be had.
  bool append(std::span<const std::uint8_t> part);

  std::span<const std::uint8_t> bytes() const { return {m_data, m_size}; }
  std::size_t size() const { return m_size; }

 private:
  std::uint8_t* m_data = nullptr;
  std::size_t m_size = 0;
  std::size_t m_capacity = 0;
};

}  // namespace zephrune::updater
