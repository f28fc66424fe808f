// The package buffer.
#include "updater/package_bytes.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace zephrune::updater {

PackageBytes::PackageBytes(PackageBytes&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)),
      m_size(std::exchange(other.m_size, 0)),
      m_capacity(std::exchange(other.m_capacity, 0)) {}

PackageBytes& PackageBytes::operator=(PackageBytes&& other) noexcept {
  if (this != &other) {
    std::free(m_data);
    m_data = std::exchange(other.m_data, nullptr);
    m_size = std::exchange(other.m_size, 0);
    m_capacity = std::exchange(other.m_capacity, 0);
  }
  return *this;
}

PackageBytes::~PackageBytes() { std::free(m_data); }

bool PackageBytes::reserve(std::size_t capacity) {
  if (capacity <= m_capacity) return true;
  void* grown = std::realloc(m_data, capacity);
  if (grown == nullptr) return false;
  m_data = static_cast<std::uint8_t*>(grown);
  m_capacity = capacity;
  return true;
}

bool PackageBytes::append(std::span<const std::uint8_t> part) {
  if (part.empty()) return true;
  if (part.size() > m_capacity - m_size) {
    // Doubling keeps the number of moves small; pages reserved but never written take no memory.
    const std::size_t needed = m_size + part.size();
    if (needed < m_size) return false;
    constexpr std::size_t kFirstCapacity = std::size_t{64} * 1024;
    std::size_t capacity = m_capacity < kFirstCapacity ? kFirstCapacity : m_capacity;
    while (capacity < needed) capacity = capacity > SIZE_MAX / 2 ? needed : capacity * 2;
    if (!reserve(capacity)) return false;
  }
  std::memcpy(m_data + m_size, part.data(), part.size());
  m_size += part.size();
  return true;
}

}  // namespace zephrune::updater
