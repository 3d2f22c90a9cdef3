#include "ini/id_table.hpp"

#include <memory>
#include <stdexcept>

namespace brevaki {

void IdTable::insert(std::uint32_t hash, std::uint32_t id) {
  // At most three quarters full, so that a probe for a missing key soon meets an empty slot.
  if ((std::size_t{_count} + 1) * 4 > std::size_t{_capacity} * 3) grow();
  const std::uint32_t mask = _capacity - 1;
  std::uint32_t i = hash & mask;
  while (_slots[i].id != none) i = (i + 1) & mask;
  _slots[i] = {id, hash};
  ++_count;
}

void IdTable::replace(std::uint32_t hash, std::uint32_t old_id, std::uint32_t new_id) {
  const std::uint32_t i = slot_of(hash, old_id);
  if (i != none) _slots[i].id = new_id;
}

void IdTable::erase(std::uint32_t hash, std::uint32_t id) {
  std::uint32_t hole = slot_of(hash, id);
  if (hole == none) return;
  const std::uint32_t mask = _capacity - 1;
  // Every later slot of the probe run whose home lies at or before the hole moves into it;
  // otherwise a lookup that starts at its home would stop at the hole and miss it.
  for (std::uint32_t j = (hole + 1) & mask; _slots[j].id != none; j = (j + 1) & mask) {
    const std::uint32_t home = _slots[j].hash & mask;
    if (((j - home) & mask) >= ((j - hole) & mask)) {
      _slots[hole] = _slots[j];
      hole = j;
    }
  }
  _slots[hole] = Slot{};
  --_count;
}

std::uint32_t IdTable::slot_of(std::uint32_t hash, std::uint32_t id) const {
  if (_capacity == 0) return none;
  const std::uint32_t mask = _capacity - 1;
  for (std::uint32_t i = hash & mask;; i = (i + 1) & mask) {
    if (_slots[i].id == none) return none;
    if (_slots[i].id == id) return i;
  }
}

void IdTable::reserve(std::size_t count) {
  std::size_t capacity = _capacity == 0 ? 4 : _capacity;
  while (count * 4 > capacity * 3) capacity *= 2;
  if (capacity > (std::size_t{1} << 31)) throw std::length_error("IdTable: too many ids");
  if (capacity > _capacity) rehash(static_cast<std::uint32_t>(capacity));
}

void IdTable::grow() {
  if (_capacity >= (1u << 31)) throw std::length_error("IdTable: too many ids");
  rehash(_capacity == 0 ? 4 : _capacity * 2);
}

void IdTable::rehash(std::uint32_t capacity) {
  auto* const slots = static_cast<Slot*>(_memory->allocate(capacity * sizeof(Slot), alignof(Slot)));
  std::uninitialized_fill_n(slots, capacity, Slot{});
  const std::uint32_t mask = capacity - 1;
  for (std::uint32_t k = 0; k < _capacity; ++k) {
    const Slot& slot = _slots[k];
    if (slot.id == none) continue;
    std::uint32_t i = slot.hash & mask;
    while (slots[i].id != none) i = (i + 1) & mask;
    slots[i] = slot;
  }
  release();
  _slots = slots;
  _capacity = capacity;
}

}  // namespace brevaki
