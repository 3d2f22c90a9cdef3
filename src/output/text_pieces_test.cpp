#include "output/text_pieces.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace brevaki::text_pieces_test {
namespace {

// Pieces that view the compared text itself, at its own place or elsewhere, and pieces of other
// storage: only a view at its own place may pass unread.
TEST(TextPieces, EqualsComparesEveryPieceNotAtItsOwnPlace) {
  const std::string text = "abcdab";
  const std::string_view all = text;
  const std::string other = "abcdab";
  struct Row {
    std::string name;
    std::vector<std::string_view> pieces;
    bool equal;
  };
  for (const Row& row : std::vector<Row>{
           {"whole_view", {all}, true},
           {"views_at_their_places", {all.substr(0, 2), {}, all.substr(2)}, true},
           {"view_elsewhere_with_the_same_bytes", {all.substr(4), all.substr(2)}, true},
           {"view_elsewhere_with_other_bytes", {all.substr(2, 2), all.substr(2)}, false},
           {"views_swapped", {all.substr(3), all.substr(0, 3)}, false},
           {"other_storage", {other}, true},
           {"other_storage_shorter", {std::string_view(other).substr(1)}, false},
           {"longer", {all, "x"}, false},
           {"shorter", {all.substr(0, 5)}, false},
           {"none", {}, false},
       }) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(TextPieces(row.pieces).equals(text), row.equal);
  }
  EXPECT_TRUE(TextPieces(std::vector<std::string_view>{}).equals(""));
  EXPECT_TRUE(TextPieces(std::string()).equals(""));
}

TEST(TextPieces, JoinsItsPiecesInOrder) {
  const std::string text = "[s]\nk = v\n";
  const TextPieces pieces(std::vector<std::string_view>{std::string_view(text).substr(4), "", "\n",
                                                        std::string_view(text).substr(0, 4)});
  EXPECT_EQ(pieces.joined(), "k = v\n\n[s]\n");
  EXPECT_EQ(pieces.size(), text.size() + 1);
}

// The whole text is one piece of the object's own, which must stay valid when the object moves.
TEST(TextPieces, OwnTextSurvivesAMove) {
  TextPieces first(std::string("short"));
  const TextPieces moved = std::move(first);
  ASSERT_EQ(moved.pieces().size(), 1U);
  EXPECT_EQ(moved.pieces()[0], "short");
  EXPECT_TRUE(moved.equals("short"));
}

}  // namespace
}  // namespace brevaki::text_pieces_test
