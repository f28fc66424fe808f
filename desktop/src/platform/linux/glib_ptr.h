// Owners of GLib references and allocations, so that no code frees one by hand: adopt() takes
// over a reference the caller was given, retain() adds one to a borrowed pointer.
#pragma once

#include <glib-object.h>

#include <utility>

namespace zephrune::platform::gtk {

/// How a reference of T is taken and given back. GObject types are the default, and a floating
/// reference (a fresh widget) is sunk when it is adopted; other counted types specialise it.
template <class T>
struct RefCounting {
  static void ref(T* ptr) { g_object_ref(ptr); }
  static void unref(T* ptr) { g_object_unref(ptr); }
  static void sink(T* ptr) {
    if (g_object_is_floating(ptr)) g_object_ref_sink(ptr);
  }
};

template <>
struct RefCounting<GBytes> {
  static void ref(GBytes* ptr) { g_bytes_ref(ptr); }
  static void unref(GBytes* ptr) { g_bytes_unref(ptr); }
  static void sink(GBytes*) {}
};

template <>
struct RefCounting<GVariant> {
  static void ref(GVariant* ptr) { g_variant_ref(ptr); }
  static void unref(GVariant* ptr) { g_variant_unref(ptr); }
  static void sink(GVariant* ptr) {
    if (g_variant_is_floating(ptr)) g_variant_ref_sink(ptr);
  }
};

/// One owned reference of T; copies take another.
template <class T>
class GRefPtr {
 public:
  GRefPtr() = default;
  ~GRefPtr() { reset(); }
  GRefPtr(const GRefPtr& other) : m_ptr(other.m_ptr) {
    if (m_ptr) RefCounting<T>::ref(m_ptr);
  }
  GRefPtr(GRefPtr&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
  GRefPtr& operator=(GRefPtr other) noexcept {
    std::swap(m_ptr, other.m_ptr);
    return *this;
  }

  /// Takes over the reference that `ptr` carries (sinking a floating one).
  static GRefPtr adopt(T* ptr) {
    if (ptr) RefCounting<T>::sink(ptr);
    GRefPtr out;
    out.m_ptr = ptr;
    return out;
  }
  /// Takes a reference of its own to a borrowed `ptr`.
  static GRefPtr retain(T* ptr) {
    if (ptr) RefCounting<T>::ref(ptr);
    GRefPtr out;
    out.m_ptr = ptr;
    return out;
  }

  T* get() const { return m_ptr; }
  explicit operator bool() const { return m_ptr != nullptr; }
  void reset() {
    if (m_ptr) RefCounting<T>::unref(std::exchange(m_ptr, nullptr));
  }

 private:
  T* m_ptr = nullptr;
};

template <class T>
GRefPtr<T> adopt(T* ptr) {
  return GRefPtr<T>::adopt(ptr);
}
template <class T>
GRefPtr<T> retain(T* ptr) {
  return GRefPtr<T>::retain(ptr);
}

/// Memory that GLib handed to the caller, released with `Free` when the owner goes.
template <class T, void (*Free)(T*)>
class GOwned {
 public:
  GOwned() = default;
  explicit GOwned(T* ptr) : m_ptr(ptr) {}
  ~GOwned() { reset(); }
  GOwned(const GOwned&) = delete;
  GOwned& operator=(const GOwned&) = delete;
  GOwned(GOwned&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
  GOwned& operator=(GOwned&& other) noexcept {
    if (this != &other) {
      reset();
      m_ptr = std::exchange(other.m_ptr, nullptr);
    }
    return *this;
  }

  T* get() const { return m_ptr; }
  T* operator->() const { return m_ptr; }
  explicit operator bool() const { return m_ptr != nullptr; }
  /// For a function that hands its result back through a pointer argument.
  T** out() {
    reset();
    return &m_ptr;
  }
  void reset() {
    if (m_ptr) Free(std::exchange(m_ptr, nullptr));
  }

 private:
  T* m_ptr = nullptr;
};

inline void free_chars(gchar* text) { g_free(text); }
inline void free_string_list(gchar** list) { g_strfreev(list); }
inline void free_error(GError* error) { g_error_free(error); }

/// A text that GLib allocated (g_free).
using GCharPtr = GOwned<gchar, free_chars>;
/// A null-terminated list of texts that GLib allocated (g_strfreev).
using GStrvPtr = GOwned<gchar*, free_string_list>;
/// A failure that GLib reported (g_error_free).
using GErrorPtr = GOwned<GError, free_error>;

/// User data that GLib owns from here on: pass delete_data<T> (or, for a signal handler,
/// delete_closure_data<T>) as its destroy notify, and GLib frees it when it lets go.
template <class T>
gpointer new_data(T value) {
  return new T(std::move(value));
}
template <class T>
void delete_data(gpointer data) {
  delete static_cast<T*>(data);
}
template <class T>
void delete_closure_data(gpointer data, GClosure*) {
  delete static_cast<T*>(data);
}

}  // namespace zephrune::platform::gtk
