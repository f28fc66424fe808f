// Owning pointers for GObject references: adopt() takes over a new reference, retain() adds one.
#pragma once

#include <glib-object.h>

#include <utility>

namespace zephrune::platform::gtk {

template <class T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  ~GObjectPtr() { reset(); }
  GObjectPtr(const GObjectPtr& other) : m_ptr(other.m_ptr) {
    if (m_ptr) g_object_ref(m_ptr);
  }
  GObjectPtr(GObjectPtr&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr other) noexcept {
    std::swap(m_ptr, other.m_ptr);
    return *this;
  }

  static GObjectPtr adopt(T* ptr) {
    GObjectPtr out;
    // A floating reference (a fresh widget) is sunk once, so we own exactly one reference.
    if (ptr && g_object_is_floating(ptr)) g_object_ref_sink(ptr);
    out.m_ptr = ptr;
    return out;
  }
  static GObjectPtr retain(T* ptr) {
    if (ptr) g_object_ref(ptr);
    GObjectPtr out;
    out.m_ptr = ptr;
    return out;
  }

  T* get() const { return m_ptr; }
  explicit operator bool() const { return m_ptr != nullptr; }
  void reset() {
    if (m_ptr) g_object_unref(std::exchange(m_ptr, nullptr));
  }

 private:
  T* m_ptr = nullptr;
};

template <class T>
GObjectPtr<T> adopt(T* ptr) {
  return GObjectPtr<T>::adopt(ptr);
}
template <class T>
GObjectPtr<T> retain(T* ptr) {
  return GObjectPtr<T>::retain(ptr);
}

}  // namespace zephrune::platform::gtk
