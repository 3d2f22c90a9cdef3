#pragma once

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <utility>

namespace brevaki {

// A hash index of 32-bit ids whose keys live elsewhere: the caller hashes a key, and the table asks
// the caller whether the id in a slot carries that key. A slot is eight bytes and an empty table
// sixteen, so a document can keep one table per section and index millions of lines without storing
// a copy of any name. Open addressing with linear probing; erasing shifts the following slots back,
// so no tombstones pile up. The slots come from the memory resource given, which a document points
// at its record memory.
class IdTable {
 public:
  static constexpr std::uint32_t none = UINT32_MAX;

  explicit IdTable(std::pmr::memory_resource* memory = std::pmr::get_default_resource())
      : _memory(memory) {}
  IdTable(const IdTable&) = delete;
  IdTable& operator=(const IdTable&) = delete;
  IdTable(IdTable&& other) noexcept
      : _memory(other._memory),
        _slots(std::exchange(other._slots, nullptr)),
        _capacity(std::exchange(other._capacity, 0)),
        _count(std::exchange(other._count, 0)) {}
  IdTable& operator=(IdTable&& other) noexcept {
    std::swap(_memory, other._memory);
    std::swap(_slots, other._slots);
    std::swap(_capacity, other._capacity);
    std::swap(_count, other._count);
    return *this;
  }
  ~IdTable() { release(); }

  // The id whose key matches, as told by matches(id), or none.
  template <class Matches>
  [[nodiscard]] std::uint32_t find(std::uint32_t hash, const Matches& matches) const {
    if (_capacity == 0) return none;
    const std::uint32_t mask = _capacity - 1;
    for (std::uint32_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& slot = _slots[i];
      if (slot.id == none) return none;
      if (slot.hash == hash && matches(slot.id)) return slot.id;
    }
  }

  // Makes room for `count` ids in all, so that adding them never grows the table again.
  void reserve(std::size_t count);
  // Adds an id whose key is not in the table yet.
  void insert(std::uint32_t hash, std::uint32_t id);
  // Lets the slot of old_id, which has this hash, hold new_id (a key that moves to another id).
  void replace(std::uint32_t hash, std::uint32_t old_id, std::uint32_t new_id);
  // Removes the id, which has this hash; an id that is not in the table is ignored.
  void erase(std::uint32_t hash, std::uint32_t id);

  [[nodiscard]] std::size_t size() const { return _count; }
  void clear() {
    release();
    _slots = nullptr;
    _capacity = 0;
    _count = 0;
  }

 private:
  struct Slot {
    std::uint32_t id = none;
    std::uint32_t hash = 0;
  };

  [[nodiscard]] std::uint32_t slot_of(std::uint32_t hash, std::uint32_t id) const;
  void grow();
  void rehash(std::uint32_t capacity);
  void release() {
    if (_slots != nullptr) _memory->deallocate(_slots, _capacity * sizeof(Slot), alignof(Slot));
  }

  std::pmr::memory_resource* _memory;
  Slot* _slots = nullptr;
  std::uint32_t _capacity = 0;  // 0 or a power of two
  std::uint32_t _count = 0;
};

}  // namespace brevaki
