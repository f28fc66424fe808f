// The package buffer.
#include "updater/package_bytes.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

namespace zephrune::updater {

namespace {

// How far ahead of the appended bytes pages are readied, and in what steps: the memory taken
// ahead of the bytes stays small, whatever size the server announced.
constexpr std::size_t kReadyAhead = std::size_t{16} * 1024 * 1024;
constexpr std::size_t kReadyStep = std::size_t{2} * 1024 * 1024;

}  // namespace

struct PackageBytes::Readying {
  // The bytes appended so far; the largest value tells the thread to stop.
  std::atomic<std::size_t> appended{0};
  std::thread thread;
};

PackageBytes::PackageBytes() = default;

PackageBytes::PackageBytes(PackageBytes&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)),
      m_size(std::exchange(other.m_size, 0)),
      m_capacity(std::exchange(other.m_capacity, 0)),
      m_readying(std::move(other.m_readying)) {}

PackageBytes& PackageBytes::operator=(PackageBytes&& other) noexcept {
  if (this != &other) {
    stop_readying();
    std::free(m_data);
    m_data = std::exchange(other.m_data, nullptr);
    m_size = std::exchange(other.m_size, 0);
    m_capacity = std::exchange(other.m_capacity, 0);
    m_readying = std::move(other.m_readying);
  }
  return *this;
}

PackageBytes::~PackageBytes() {
  stop_readying();
  std::free(m_data);
}

bool PackageBytes::reserve(std::size_t capacity) {
  if (capacity <= m_capacity) return true;
  // The block may move: the thread must not touch the old one.
  stop_readying();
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
  if (m_readying) {
    m_readying->appended.store(m_size);
    m_readying->appended.notify_one();
  }
  return true;
}

bool PackageBytes::expect(std::size_t size) {
  if (!reserve(size)) return false;
#ifdef MADV_POPULATE_WRITE
  if (m_readying || m_capacity - m_size <= kReadyAhead) return true;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto base = reinterpret_cast<std::uintptr_t>(m_data);
  const std::uintptr_t first = (base + m_size + page - 1) / page * page;
  const std::uintptr_t end = (base + m_capacity) / page * page;
  auto readying = std::make_unique<Readying>();
  readying->appended = m_size;
  Readying* state = readying.get();
  try {
    readying->thread = std::thread([state, base, first, end, page] {
      for (std::uintptr_t ready = first; ready < end;) {
        const std::size_t appended = state->appended.load();
        if (appended == SIZE_MAX) return;
        const std::uintptr_t limit = std::min(end, (base + appended + kReadyAhead) / page * page);
        if (ready >= limit) {
          state->appended.wait(appended);
          continue;
        }
        const std::uintptr_t step = std::min(limit, ready + kReadyStep);
        // A kernel without this advice (before Linux 5.14) refuses it: the pages then come
        // as the bytes are written, as they would anyway.
        if (madvise(reinterpret_cast<void*>(ready), step - ready, MADV_POPULATE_WRITE) != 0) return;
        ready = step;
      }
    });
  } catch (const std::system_error&) {
    return true;  // without a thread the bytes still arrive, only a little slower
  }
  m_readying = std::move(readying);
#endif
  return true;
}

void PackageBytes::stop_readying() {
  if (!m_readying) return;
  m_readying->appended.store(SIZE_MAX);
  m_readying->appended.notify_one();
  m_readying->thread.join();
  m_readying.reset();
}

}  // namespace zephrune::updater
