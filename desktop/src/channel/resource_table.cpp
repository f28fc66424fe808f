// Resource tables with random rids.
#include "channel/resource_table.h"

#include "util/random.h"

namespace zephrune::channel {

std::uint32_t ResourceTable::add(std::shared_ptr<Resource> resource) {
  std::lock_guard lock(m_mutex);
  // The draw is repeated until the rid is unused, so add never replaces a held handle; checking
  // and inserting under one lock keeps two concurrent adds from taking the same rid.
  std::uint32_t rid = util::random_u32();
  while (m_resources.contains(rid)) rid = util::random_u32();
  m_resources.emplace(rid, std::move(resource));
  return rid;
}

std::shared_ptr<Resource> ResourceTable::get(std::uint32_t rid) const {
  std::lock_guard lock(m_mutex);
  const auto it = m_resources.find(rid);
  return it == m_resources.end() ? nullptr : it->second;
}

// Unlike get, the entry leaves the table, and take does not call the handle's close itself.
std::shared_ptr<Resource> ResourceTable::take(std::uint32_t rid) {
  std::lock_guard lock(m_mutex);
  const auto it = m_resources.find(rid);
  if (it == m_resources.end()) return nullptr;
  std::shared_ptr<Resource> out = std::move(it->second);
  m_resources.erase(it);
  return out;
}

void ResourceTable::clear() {
  std::map<std::uint32_t, std::shared_ptr<Resource>> dropped;
  {
    std::lock_guard lock(m_mutex);
    // After the swap the table is already empty while the lock is held; the old entries are
    // destroyed with `dropped` when the function returns, and no close runs.
    dropped.swap(m_resources);
  }
  // Handles are released outside the lock, so a handle's destructor may use the table.
}

std::size_t ResourceTable::size() const {
  std::lock_guard lock(m_mutex);
  return m_resources.size();
}

}  // namespace zephrune::channel
