// The bytes of a downloaded update package, held once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace zephrune::updater {

/// A growing buffer for a package of up to hundreds of MiB. It grows with realloc, which moves
/// a large block by remapping its pages rather than copying them into a second block, so the
/// package is never in memory twice, also when its size was not announced.
class PackageBytes {
 public:
  PackageBytes();
  PackageBytes(PackageBytes&& other) noexcept;
  PackageBytes& operator=(PackageBytes&& other) noexcept;
  PackageBytes(const PackageBytes&) = delete;
  PackageBytes& operator=(const PackageBytes&) = delete;
  ~PackageBytes();

  /// Makes room for a package of `size` bytes, and has its pages readied on another thread a
  /// little ahead of the bytes as they are appended: the kernel's work of supplying fresh pages
  /// then no longer holds up the receiving thread.
  bool expect(std::size_t size);
  /// Adds `part` at the end; false (and nothing added) when the memory cannot be had.
  bool append(std::span<const std::uint8_t> part);

  std::span<const std::uint8_t> bytes() const { return {m_data, m_size}; }
  std::size_t size() const { return m_size; }

 private:
  /// Makes room for `capacity` bytes in all; false when the memory cannot be had.
  bool reserve(std::size_t capacity);

  std::uint8_t* m_data = nullptr;
  std::size_t m_size = 0;
  std::size_t m_capacity = 0;

  struct Readying;
  void stop_readying();
  std::unique_ptr<Readying> m_readying;
};

}  // namespace zephrune::updater
