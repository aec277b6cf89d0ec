#pragma once

#include <optional>
#include <utility>

namespace launcher {

// A cell that holds an optional value and lends it out one borrower at a
// time: while it is borrowed, a second borrow gets nothing, so a handler
// that is re-entered by a nested call never sees the value twice.
template <typename T>
class StateSlot {
 public:
  class Borrow {
   public:
    Borrow() = default;
    Borrow(const Borrow&) = delete;
    Borrow& operator=(const Borrow&) = delete;
    Borrow(Borrow&& other) noexcept : slot_(std::exchange(other.slot_, nullptr)) {}
    Borrow& operator=(Borrow&&) = delete;
    ~Borrow() {
      if (slot_) slot_->borrowed_ = false;
    }

    explicit operator bool() const { return slot_ != nullptr; }
    T& operator*() const { return *slot_->value_; }
    T* operator->() const { return &*slot_->value_; }

   private:
    friend class StateSlot;
    explicit Borrow(StateSlot* slot) : slot_(slot) { slot_->borrowed_ = true; }
    StateSlot* slot_ = nullptr;
  };

  void put(T value) { value_ = std::move(value); }

  // Takes the value out; nothing when the slot is empty or lent out.
  std::optional<T> take() {
    if (borrowed_) return std::nullopt;
    return std::exchange(value_, std::nullopt);
  }

  // Lends the value out until the borrow ends; an empty borrow when the
  // slot is empty or already lent out.
  Borrow borrow() {
    if (borrowed_ || !value_) return Borrow();
    return Borrow(this);
  }

 private:
  std::optional<T> value_;
  bool borrowed_ = false;
};

}  // namespace launcher
