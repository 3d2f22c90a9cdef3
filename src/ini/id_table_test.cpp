#include "ini/id_table.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace brevaki::id_table_test {
namespace {

// Keys are the ids themselves; the hash is chosen by the test, so that collisions and long probe
// runs that wrap around the end of the table can be forced.
class IdTableModel : public ::testing::Test {
 protected:
  void insert(std::uint32_t id, std::uint32_t hash) {
    _table.insert(hash, id);
    _model[id] = hash;
  }
  void erase(std::uint32_t id) {
    _table.erase(_model.at(id), id);
    _model.erase(id);
  }
  void expect_matches_model(std::uint32_t id_limit) const {
    ASSERT_EQ(_table.size(), _model.size());
    for (std::uint32_t id = 0; id < id_limit; ++id) {
      const auto found = _model.find(id);
      const std::uint32_t hash = found == _model.end() ? id * 7 : found->second;
      const std::uint32_t got = _table.find(hash, [&](std::uint32_t slot) { return slot == id; });
      EXPECT_EQ(got, found == _model.end() ? IdTable::none : id) << "id " << id;
    }
  }

  IdTable _table;
  std::map<std::uint32_t, std::uint32_t> _model;
};

TEST_F(IdTableModel, RandomInsertsAndErasesWithFewHashes) {
  std::mt19937 random(7);
  for (int round = 0; round < 4000; ++round) {
    const auto id = static_cast<std::uint32_t>(random() % 600);
    if (_model.contains(id)) {
      erase(id);
    } else {
      // Few distinct hashes, some near the top of any table size: long runs that wrap.
      insert(id, 0xFFFFFFF0u + static_cast<std::uint32_t>(random() % 24));
    }
  }
  expect_matches_model(600);
}

TEST_F(IdTableModel, ReservingKeepsEveryIdFindable) {
  std::mt19937 random(11);
  for (int round = 0; round < 2000; ++round) {
    const auto id = static_cast<std::uint32_t>(random() % 300);
    if (_model.contains(id)) {
      erase(id);
    } else {
      insert(id, 0xFFFFFFF0u + static_cast<std::uint32_t>(random() % 24));
    }
    // Now and then room for many more, or for fewer than there are: the table must neither lose
    // an id nor shrink.
    if (round % 500 == 499) _table.reserve(round % 1000 == 999 ? 2 : 5000);
  }
  expect_matches_model(300);
}

TEST_F(IdTableModel, EraseKeepsTheRestOfAProbeRunFindable) {
  for (std::uint32_t id = 0; id < 10; ++id) insert(id, 15);  // one run across the table's end
  insert(10, 0);
  insert(11, 1);
  erase(0);
  erase(5);
  expect_matches_model(12);
  erase(12 - 1);
  erase(10);
  expect_matches_model(12);
}

TEST(IdTable, ReplaceMovesAKeyToAnotherId) {
  IdTable table;
  table.insert(3, 1);
  table.insert(3, 2);
  table.replace(3, 1, 9);
  EXPECT_EQ(table.find(3, [](std::uint32_t id) { return id == 9; }), 9U);
  EXPECT_EQ(table.find(3, [](std::uint32_t id) { return id == 1; }), IdTable::none);
  EXPECT_EQ(table.size(), 2U);
  table.erase(3, 77);  // not in the table
  EXPECT_EQ(table.size(), 2U);
}

TEST(IdTable, EmptyTableFindsNothing) {
  const IdTable table;
  EXPECT_EQ(table.find(0, [](std::uint32_t) { return true; }), IdTable::none);
}

}  // namespace
}  // namespace brevaki::id_table_test
