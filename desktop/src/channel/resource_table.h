// Handles that the host gives to the page, kept until the page releases them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace zephrune::channel {

/// A handle kept in a resource table.
class Resource {
 public:
  virtual ~Resource() = default;
  /// Runs when the page releases the handle (not when a table is emptied at exit).
  virtual void close() {}
};

/// rid -> handle, guarded by its own lock.
class ResourceTable {
 public:
  /// Adds a handle under a fresh random rid that the table does not hold yet; answers the rid.
  std::uint32_t add(std::shared_ptr<Resource> resource);

  /// The handle under `rid`, if any.
  std::shared_ptr<Resource> get(std::uint32_t rid) const;

  /// Removes and answers the handle under `rid`, if any.
  std::shared_ptr<Resource> take(std::uint32_t rid);

  /// Drops every handle without its close operation.
  void clear();

  std::size_t size() const;

 private:
  mutable std::mutex m_mutex;
  std::map<std::uint32_t, std::shared_ptr<Resource>> m_resources;
};

}  // namespace zephrune::channel
