#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

namespace zav::system {

// A reference-counted kernel object. It starts with one reference, held by
// its creator; Release drops one and deletes the object after the last.
class XObject {
 public:
  XObject() = default;
  XObject(const XObject&) = delete;
  XObject& operator=(const XObject&) = delete;

  void Retain() { references_.fetch_add(1, std::memory_order_relaxed); }
  void Release() {
    if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

 protected:
  virtual ~XObject() = default;

 private:
  std::atomic<int32_t> references_{1};
};

// Holds one reference to a kernel object; empty means "no object". Copies
// retain, destruction and reset() release with XObject::Release.
template <typename T>
class object_ref {
 public:
  object_ref() = default;
  // Takes over a reference the caller already holds.
  explicit object_ref(T* adopted) : object_(adopted) {}
  object_ref(const object_ref& other) : object_(other.object_) {
    if (object_ != nullptr) object_->Retain();
  }
  object_ref(object_ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  object_ref& operator=(object_ref other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~object_ref() { reset(); }

  void reset() {
    if (T* object = std::exchange(object_, nullptr)) object->Release();
  }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

// A new reference to `object` (retained), or an empty one for null.
template <typename T>
object_ref<T> retain_object(T* object) {
  if (object != nullptr) object->Retain();
  return object_ref<T>(object);
}

}  // namespace zav::system
