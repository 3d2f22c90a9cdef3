/*
 * Checks the UTF-8 helpers mostly with tables whose rows pair an input with its expected result,
 * walked by a loop that traces the row so a failure shows its text. The inputs are written as
 * escaped bytes because many are deliberately malformed, and they sit on the edges of the accepted
 * ranges. Decoding underlies the rest: trimming, validation and folding rely on a broken sequence
 * giving U+FFFD and consuming one byte. The last test compares folding with the C library instead
 * of a table.
 */
#include "ini/text.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cwctype>
#include <string>
#include <vector>

namespace brevaki::text {
namespace {

TEST(IsSpace, HoldsExactlyTheListedCharacters) {
  const std::vector<char32_t> spaces = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x1C,   0x1D,
                                        0x1E,   0x1F,   0x20,   0x85,   0xA0,   0x1680, 0x2000,
                                        0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (const char32_t c : spaces) EXPECT_TRUE(is_space(c)) << std::hex << static_cast<unsigned>(c);
  // The neighbours of every range, and characters that look like white space but are not.
  const std::vector<char32_t> others = {0x00,   0x08,   0x0E,   0x1B,   0x21,   0x84,
                                        0x86,   0x9F,   0xA1,   0x167F, 0x1681, 0x1FFF,
                                        0x200B, 0x2027, 0x202A, 0x202E, 0x2030, 0x205E,
                                        0x2060, 0x2FFF, 0x3001, 0xFEFF, 0xFFFD, 0x10FFFF};
  // U+FFFD has to be among these: decode returns it for a broken byte, so trimming stops at
  // malformed text only because it does not count as white space.
  for (const char32_t c : others) EXPECT_FALSE(is_space(c)) << std::hex << static_cast<unsigned>(c);
}

TEST(Trim, CutsWholeWhiteSpaceCharactersOnly) {
  struct Row {
    std::string text;
    // Both counts are in bytes, not characters: U+00A0 in front gives 2 and U+3000 at the end
    // gives 3.
    std::size_t leading;
    std::size_t trailing;
  };
  for (const Row& row : std::vector<Row>{
           {"", 0, 0},
           {"abc", 0, 0},
           {" \t a b \r\n", 3, 3},
           {"\xC2\xA0x\xE3\x80\x80", 2, 3},
           {"\xE2\x80\x83\xE2\x80\xA8", 6, 6},
           {"\x1Cx\x1F", 1, 1},
           // A broken sequence is no white space: U+3000 without its last byte, a lone lead byte.
           {"\xE3\x80x\xE3\x80", 0, 0},
           {"\xC2 x \xC2", 0, 0},
           // A continuation byte that ends a longer sequence than it belongs to.
           {" x\x80", 1, 0},
           {"\xEF\xBB\xBFx", 0, 0},
       }) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(leading_space(row.text), row.leading);
    EXPECT_EQ(trailing_space(row.text), row.trailing);
    // In a text that is all white space both counts cover the whole of it, so subtracting both
    // would wrap around: 6 - 6 - 6 for the row of U+2003 and U+2028.
    EXPECT_EQ(trim(row.text).size(),
              row.leading == row.text.size() ? 0 : row.text.size() - row.leading - row.trailing);
  }
  EXPECT_EQ(trim_left("  a b  "), "a b  ");
  EXPECT_EQ(trim_right("  a b  "), "  a b");
  EXPECT_EQ(trim("\xC2\xA0 a b \xE3\x80\x80"), "a b");
}

TEST(IsBlank, EmptyOrOnlyWhiteSpace) {
  EXPECT_TRUE(is_blank(""));
  EXPECT_TRUE(is_blank(" \t\r\n"));
  // Neither character starts with a space or tab byte, so the inline loop counts nothing and
  // leading_space_of decodes both: 3 + 2 bytes, the whole size.
  EXPECT_TRUE(is_blank("\xE2\x80\xA8\xC2\x85"));
  EXPECT_FALSE(is_blank(" x "));
  EXPECT_FALSE(is_blank("\xEF\xBB\xBF"));
  EXPECT_FALSE(is_blank("\xC2"));
}

TEST(Decode, ReadsEveryLengthAndReplacesBrokenBytesOneAtATime) {
  struct Row {
    std::string bytes;
    std::vector<char32_t> chars;
  };
  for (const Row& row : std::vector<Row>{
           {"a\x7F", {'a', 0x7F}},
           {"\xC2\x80\xDF\xBF", {0x80, 0x7FF}},
           {"\xE0\xA0\x80\xEF\xBF\xBF", {0x800, 0xFFFF}},
           {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", {0x10000, 0x10FFFF}},
           {"\xC0\x80", {0xFFFD, 0xFFFD}},                          // overlong
           {"\xE0\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD}},              // overlong
           {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},              // surrogate
           {"\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},  // above U+10FFFF
           {"\xE2\x82", {0xFFFD, 0xFFFD}},                          // cut short
           {"\xE2x", {0xFFFD, 'x'}},
           {"\x80\xFF", {0xFFFD, 0xFFFD}},
       }) {
    SCOPED_TRACE(row.bytes);
    std::vector<char32_t> chars;
    // The loop has no step of its own because decode moves pos, by at least one byte even on
    // broken input. The bound is checked first since decode reads s[pos] unconditionally.
    for (std::size_t pos = 0; pos < row.bytes.size();) chars.push_back(decode(row.bytes, pos));
    EXPECT_EQ(chars, row.chars);
  }
}

TEST(Encode, DecodesBackToTheSameCharacter) {
  for (const char32_t c :
       {char32_t{0}, char32_t{0x7F}, char32_t{0x80}, char32_t{0x7FF}, char32_t{0x800},
        char32_t{0xFEFF}, char32_t{0xFFFF}, char32_t{0x10000}, char32_t{0x10FFFF}}) {
    // A fresh string for each character, as encode appends and the decoding below starts at offset
    // 0.
    std::string bytes;
    encode(c, bytes);
    std::size_t pos = 0;
    EXPECT_EQ(decode(bytes, pos), c);
    // Shows that encode wrote no bytes beyond the one sequence decode consumed.
    EXPECT_EQ(pos, bytes.size());
  }
}

TEST(InvalidUtf8Offset, FindsTheFirstBadByte) {
  struct Row {
    std::string bytes;
    // The offset is that of the broken sequence's first byte, even where a later byte is the wrong
    // one. No value means valid text, which differs from 0, a bad byte at the very start.
    std::optional<std::size_t> offset;
  };
  for (const Row& row : std::vector<Row>{
           {"", std::nullopt},
           {"plain ascii\r\n", std::nullopt},
           {"\xEF\xBB\xBF\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", std::nullopt},
           {"ab\xFF", 2},
           {"a\xC3", 1},
           {"a\xC3\xA4\xC3(", 3},
           {"\xC0\xAF", 0},
           {"x\xED\xBF\xBF", 1},
           {"xy\xF4\x90\x80\x80", 2},
           {"\xE2\x82\xACok\x80", 5},
           // Long runs of ASCII are let through in steps: a bad byte in or right after one.
           {std::string(64, 'a'), std::nullopt},
           {std::string(40, 'a') + "\xFF", 40},
           {std::string(32, 'a') + "\xC3", 32},
           {std::string(31, 'a') + "\xC3\xA4" + std::string(40, 'b') + "\x80" + "c", 73},
           {std::string(33, 'a') + "\xE2\x82" + std::string(40, 'b'), 33},
       }) {
    SCOPED_TRACE(row.bytes);
    // For the row expecting 73, the \xC3 at 31 stops the first block, single steps reach 33, one
    // 32-byte block leads to 65, and single steps find \x80 at 31 + 2 + 40.
    EXPECT_EQ(invalid_utf8_offset(row.bytes), row.offset);
  }
}

TEST(FoldCase, MapsEveryCharacterToLowerCase) {
  struct Row {
    std::string text;
    std::string folded;
  };
  for (const Row& row : std::vector<Row>{
           {"", ""},
           {"ABC xyz_09", "abc xyz_09"},
           {"\xC3\x84\xC3\x96\xC3\x9C", "\xC3\xA4\xC3\xB6\xC3\xBC"},  // ÄÖÜ
           {"\xCE\xA3", "\xCF\x83"},                                  // Σ
           {"\xD0\x96\xD0\xB8", "\xD0\xB6\xD0\xB8"},                  // Жи
           {"Stra\xC3\x9Fs", "stra\xC3\x9Fs"},  // ß has no simple upper-case pair
           {"\xE2\x84\xAA", "k"},               // KELVIN SIGN
           {"A\xFF-B\xC3", "a\xFF-b\xC3"},      // broken bytes stay
           {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
       }) {
    SCOPED_TRACE(row.text);
    // Folding may change the length: KELVIN SIGN shrinks from three bytes to one.
    EXPECT_EQ(fold_case(row.text), row.folded);
  }
}

// The built-in table is the C library's C.UTF-8 mapping, code point by code point, where this host
// has the locale to compare with (scripts/generate-case-folding.c makes the table from it).
TEST(FoldCase, AgreesWithTheCLibraryOnEveryCodePoint) {
  // The locale is a separate object handed to towlower_l, so the process's own locale stays as it
  // is.
  const locale_t locale =
      newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) GTEST_SKIP() << "no C.UTF-8 locale on this host";
  std::size_t differences = 0;
  // Starts above ASCII, which fold_case maps by arithmetic without consulting the table.
  for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
    // Surrogates have no valid UTF-8 form: decode would reject the encoded bytes and fold_case
    // would copy them unchanged.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string one;
    encode(c, one);
    std::string expected;
    encode(static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale)), expected);
    // The count rises only on a mismatch, and past the fifth it goes on without a message, so a
    // wrong table does not flood the output.
    if (fold_case(one) != expected && ++differences <= 5) {
      ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(c);
    }
  }
  freelocale(locale);
  EXPECT_EQ(differences, 0U);
}

}  // namespace
}  // namespace brevaki::text
