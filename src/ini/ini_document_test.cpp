/*
 * Checks an INI document's behaviour from the outside: a test loads a text, edits or queries it,
 * and compares the bytes it writes back, the values it reads or the failure it throws. The load
 * helpers at the top build documents from plain strings, while small line sources stand in for the
 * ways lines can arrive: copied, cut oddly, offered in blocks or without a byte-order mark.
 * Several tests run one text through two sources and demand equal results, so the storage chosen
 * for lines cannot show. Most cases are rows of a table, traced by their text or name on failure.
 * The list of round-trip texts is shared with the listing and record-sharing tests, so a row added
 * there widens those too.
 */
#include "ini/ini_document.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ini/failures.hpp"
#include "ini/line_source.hpp"

namespace brevaki::ini_document_test {
namespace {

// How a text reaches the document: as it is, or behind a "[DEFAULT]" line without an ending, the
// way the loader's second parse hands it over.
enum class Source { plain, with_default };

// Hands out every line from one scratch buffer that the next call overwrites, as a filter that
// rewrites lines does: a document that kept such a line as a view would show the wrong text.
class ScratchSource final : public LineSource {
 public:
  explicit ScratchSource(std::shared_ptr<const std::string> text) : _buffer(std::move(text)) {}
  std::string_view readline() override {
    // Overwrites the bytes that the previous call's view pointed at, so a line is good only until
    // the next call. A document that wants to keep it has to copy it.
    _line.assign(_buffer.readline());
    return _line;
  }
  // Names the buffer's text although the lines handed out lie in the scratch string and not in it.
  // Having a text therefore does not tell a document that a line is a view into that text.
  [[nodiscard]] const std::shared_ptr<const std::string>& text() const override {
    return _buffer.text();
  }

 private:
  TextBuffer _buffer;
  std::string _line;
};

// Hands out given lines, none of them cut from a text: the lines a filter rewrites, such as one
// with a carriage return in front of a comment, which no text buffer would give as one
// line.
class ListSource final : public LineSource {
 public:
  explicit ListSource(std::vector<std::string> lines) : _lines(std::move(lines)) {}
  std::string_view readline() override {
    // An empty view means the end of input, so an empty string among the given lines would end the
    // load early. A blank line has to be given with its line break, as "\n".
    if (_next == _lines.size()) return {};
    return _lines[_next++];
  }
  // Stays a null pointer, since there is no text that these lines were cut from. A document
  // loading from this source has nothing to share ownership of and must store the lines itself.
  [[nodiscard]] const std::shared_ptr<const std::string>& text() const override { return _none; }

 private:
  std::vector<std::string> _lines;
  std::size_t _next = 0;
  std::shared_ptr<const std::string> _none;
};

// Hands out the given lengths of a text as its lines, views into it as a text buffer's lines are,
// but cut where the test says: a lone "\r" line and then one that begins with "\n".
class CutSource final : public LineSource {
 public:
  // The sizes are taken in order from the start of the text and should add up to its length: bytes
  // beyond the last size are not handed out, and the load ends when the sizes run out, not when
  // the text does.
  CutSource(std::shared_ptr<const std::string> text, std::vector<std::size_t> sizes)
      : _text(std::move(text)), _sizes(std::move(sizes)) {}
  std::string_view readline() override {
    if (_next == _sizes.size()) return {};
    const std::string_view line = std::string_view(*_text).substr(_pos, _sizes[_next++]);
    // Moves on by what was really cut, since substr shortens a size that reaches past the end of
    // the text. The position so stays within the text.
    _pos += line.size();
    return line;
  }
  [[nodiscard]] const std::shared_ptr<const std::string>& text() const override { return _text; }

 private:
  std::shared_ptr<const std::string> _text;
  std::vector<std::size_t> _sizes;
  std::size_t _next = 0;
  std::size_t _pos = 0;
};

// The source, and the strings it owns, die when this returns. The returned document is still read
// and edited afterwards, so the lines it holds must be its own.
IniDocument load_lines(std::vector<std::string> lines) {
  IniDocument doc;
  ListSource source(std::move(lines));
  doc.load(source);
  return doc;
}

// The text and its buffer are shared with the document for the length of the call alone; whatever
// views the document keeps afterwards rest on its own share of the text. Uses the caller's
// document, so that a test can set its options first, load twice or look at it after a failed
// load.
void load_into(IniDocument& doc, std::string text, Source source = Source::plain) {
  auto shared = std::make_shared<const std::string>(std::move(text));
  TextBuffer buffer(shared);
  doc.load(buffer, {}, source == Source::plain ? HeaderInFront::no : HeaderInFront::added);
}

// Builds a fresh document with the given name folding and separator, leaving respacing off and
// indentation meaningful. Tests that need those two other options construct the document
// themselves and call load_into.
IniDocument load(std::string text, Source source = Source::plain,
                         NameCase name_case = NameCase::fold,
                         Delimiters delimiters = Delimiters::spaced) {
  IniDocument doc(name_case, delimiters);
  load_into(doc, std::move(text), source);
  return doc;
}

// ---------------------------------------------------------------------------------------------
// Round trip

struct RoundTrip {
  // Becomes part of the generated test's name, so it must be unique and hold just letters, digits
  // and underscores, which is what GoogleTest accepts there.
  std::string name;
  std::string text;
};

// Each text must load without a failure, which means no parameter may stand above the first
// header. The texts also feed the listing comparison and the shared-record comparison further
// down, where sections get edited and deleted, so odd line endings and blank lines here are tried
// under those edits as well.
std::vector<RoundTrip> round_trip_texts() {
  return {
      {"empty", ""},
      {"simple", "[s]\nk = v\n"},
      {"no_final_newline", "[s]\nk = v"},
      {"header_only_no_newline", "[s]"},
      {"crlf", "[s]\r\nk = v\r\n\r\n[t]\r\na=1\r\n"},
      {"lone_cr", "[s]\rk = v\r\r[t]\ra = 1"},
      {"mixed_endings", "[s]\nk = v\r\nx = y\r\r\n"},
      {"bom_header", "\xEF\xBB\xBF[s]\r\nk = v\r\n"},
      {"bom_comment", "\xEF\xBB\xBF# top\n[s]\nk = v\n"},
      {"bom_blank_line", "\xEF\xBB\xBF\n[s]\n"},
      {"bom_alone", "\xEF\xBB\xBF"},
      {"continuations", "[s]\nk = a\n  b\n\tc\n    ; d\nx = 1\n"},
      {"comments",
       "# a\n; b\n% c\n[s] ; d\n[t]   # e\n[u];f\nk = v ; g\nk2 = v;h\nk3 = v # i\n"
       "k4 = ; j\n#\n;\n%\n"},
      {"indented", "  # c\n  [s]\n  k = v\n    more\n\t\tk2: w\n"},
      {"blank_lines", "\n\n[s]\n \n\t\n\nk = v\n\n\n"},
      {"unicode_space",
       "[s]\nk\xC2\xA0=\xE3\x80\x80v\xE2\x80\x83\n\xE2\x80\xA8\n"
       "\xC2\xA0k2 = v\n"},
      {"delimiters", "[s]\nk: v\nk2:v\nk3 = a=b:c\nk4 :=x\nmy key = v\nk5 =\n"},
      {"trailing_comments",
       "[s]\nverbose = no_value\nkey = value ;  note\n"
       "[t] ;  note\n"},
      {"duplicates", "[s]\na = 1\na = 2\nA = 3\n[t]\n[s]\na = 4\n"},
      {"explicit_default", "# c\n[DEFAULT]\na = 1\n[s]\nb = 2\n[DEFAULT]\nc = 3\n"},
      {"names_with_brackets", "[a[b]\n[s s]\n[ s ]\n[x] ; ]\n"},
      {"utf8_names", "[S\xC3\xA9\xC3\xA7]\n\xC3\x84\xC3\x96\xC3\x9C = \xCE\xA3\n"},
      {"long_line", "[s]\nk = " + std::string(1 << 20, 'x') + "\nl = 1\n"},
      {"long_comment_no_newline", "[s]\n#" + std::string(1 << 20, ';')},
  };
}

class RoundTripTest : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(RoundTripTest, UneditedDocumentWritesItsTextBack) {
  // Covers endings of every sort in the table, a missing final line break and lines of a megabyte:
  // none may be normalised when nothing was edited.
  EXPECT_EQ(load(GetParam().text).serialize(), GetParam().text);
}

TEST_P(RoundTripTest, HeaderInFrontStandsOnALineOfItsOwn) {
  const std::string& text = GetParam().text;
  // Behind the added header the mark would no longer be the first thing in the text, so it would
  // read as an ordinary character of its line and the row would test something else.
  if (text.starts_with("\xEF\xBB\xBF")) GTEST_SKIP() << "a byte-order mark only counts first";
  // The header reaches the document without an ending, so the expected line break is one that the
  // document makes. The empty text gives "[DEFAULT]\n" by the same rule.
  EXPECT_EQ(load(text, Source::with_default).serialize(), "[DEFAULT]\n" + text);
}

// Every line comes from the same scratch string, so if one of them were kept as a view, it would
// show the bytes of a later line when the text is written.
TEST_P(RoundTripTest, LinesOutsideTheLoadedTextAreCopied) {
  IniDocument doc;
  ScratchSource source(std::make_shared<const std::string>(GetParam().text));
  doc.load(source);
  EXPECT_EQ(doc.serialize(), GetParam().text);
}

// GoogleTest finds this by argument type when it prints a parameter. Without it a failing row
// could be dumped with its whole content, and two rows hold over a megabyte.
void PrintTo(const RoundTrip& row, std::ostream* out) { *out << row.name; }

// The last argument names each test after its row instead of its index, so a failure says which
// text broke and a filter can pick it.
INSTANTIATE_TEST_SUITE_P(Texts, RoundTripTest, ::testing::ValuesIn(round_trip_texts()),
                         [](const ::testing::TestParamInfo<RoundTrip>& p) { return p.param.name; });

// The text mixes a byte-order mark, both two-byte and lone carriage-return endings, a continuation
// and a comment, so that damage to any neighbour shows. Just the edited line changes its ending:
// "other=2 ; c\r\n" becomes "other=3 ; c\n", and the "\r\n" after it is the untouched blank line.
TEST(RoundTrip, EditKeepsEveryOtherLineByteForByte) {
  const std::string text =
      "\xEF\xBB\xBF# head\r\n[s]\r\nk = 1\r\n  more\r\nother=2 ; c\r\n\r\n[t]\rx = 1\r";
  IniDocument doc = load(text);
  doc.set_value("s", "other", "3");
  EXPECT_EQ(doc.serialize(),
            "\xEF\xBB\xBF# head\r\n[s]\r\nk = 1\r\n  more\r\nother=3 ; c\n\r\n[t]\rx = 1\r");
}

TEST(RoundTrip, LoneCarriageReturnNeverMergesWithALineFeedBelow) {
  // Here "k = v\r" is a whole line, and deleting "x = 1\r\n" brings the blank line "\n" right
  // below it. Written as they are, the two would read as a single "\r\n" ending and the blank line
  // would be lost, so that blank line goes out as "\r\n".
  IniDocument doc = load("[s]\rk = v\rx = 1\r\n\n[t]\r\n  [u]\n");
  doc.delete_param("s", "x");
  EXPECT_EQ(doc.serialize(), "[s]\rk = v\r\r\n[t]\r\n  [u]\n");
  doc.delete_section("t");
  EXPECT_EQ(doc.serialize(), "[s]\rk = v\r\r\n  [u]\n");
  // The blank line matters for more than looks: with it lost, "  [u]" would stand directly below
  // "k = v" and be read as the second line of that value instead of as a header.
  EXPECT_EQ(load(doc.serialize()).section_names(), (std::vector<std::string>{"s", "u"}));

  // The same danger arises with a line that the document makes: the empty line above a new header
  // follows "k = v\r", so it too must be written as "\r\n".
  IniDocument created = load("[s]\rk = v\r");
  created.create_section("t");
  EXPECT_EQ(created.serialize(), "[s]\rk = v\r\r\n[t]\n");
  // As the source gave them, such lines are written as they came.
  EXPECT_EQ(load_lines({"[s]\r", "\n", "k = v\r", "\n"}).serialize(), "[s]\r\nk = v\r\n");
}

// Only the line without an ending that has another below it gets one, "[DEFAULT]" here. The last
// line stays unended, and a carriage return inside a line, in front of the comment, is kept
// because nothing edits that line.
TEST(RoundTrip, LinesAsAFilterHandsThemOver) {
  const std::vector<std::string> lines = {"[DEFAULT]", "[s] ;  note\n",
                                          "key = value\r ;  note\n",
                                          "flag = no_value\n", "last = 1"};
  EXPECT_EQ(load_lines(lines).serialize(),
            "[DEFAULT]\n[s] ;  note\nkey = value\r ;  note\n"
            "flag = no_value\nlast = 1");
}

// ---------------------------------------------------------------------------------------------
// Loading: line kinds and failures

TEST(Load, RejectsLinesOfNoKnownKind) {
  // Messages count lines from 1 and quote the line with its indentation but without its line
  // ending, as "[s] junk\r\n" and "  : v\n" show.
  struct Row {
    std::string text;
    std::string message;
  };
  for (const Row& row : std::vector<Row>{
           {"[]\n", "line 1: section header without a name: []"},
           {"[s]\n[name\n", "line 2: section header without \"]\": [name"},
           {"[s] junk\r\n", "line 1: text after a section header: [s] junk"},
           {"[s]x\n", "line 1: text after a section header: [s]x"},
           {"[s]\n= v\n", "line 2: parameter without a name: = v"},
           {"[s]\n  : v\n", "line 2: parameter without a name:   : v"},
       }) {
    SCOPED_TRACE(row.text);
    IniDocument doc;
    try {
      load_into(doc, row.text);
      ADD_FAILURE() << "loaded";
    } catch (const MissingSectionHeader& e) {
      ADD_FAILURE() << "MissingSectionHeader: " << e.what();
    } catch (const ParseError& e) {
      // One side is a std::string, so this compares the characters. Where both sides are character
      // pointers, as in the next tests, EXPECT_STREQ is needed, since EXPECT_EQ would compare
      // addresses.
      EXPECT_EQ(e.what(), row.message);
    }
  }
}

// The quoted line holds a carriage return in its middle, from a filter that put a comment behind
// the ending. The message leaves it out, so that "[]\r ;  note" is reported as "[] ;  note" and
// cannot break the output into two lines.
TEST(Load, MessageIsOneLine) {
  try {
    load_lines({"[s]\n", "[]\r ;  note\n"});
    ADD_FAILURE() << "loaded";
  } catch (const ParseError& e) {
    EXPECT_STREQ(e.what(), "line 2: section header without a name: [] ;  note");
  }
}

TEST(Load, ParameterBeforeTheFirstHeaderIsAMissingSectionHeader) {
  for (const std::string text :
       {"a = 1\n[s]\n", "# c\n\n  a = 1\n[s]\n", "\xEF\xBB\xBFk=1", "k: v"}) {
    SCOPED_TRACE(text);
    IniDocument doc;
    EXPECT_THROW(load_into(doc, text), MissingSectionHeader);
  }
  IniDocument doc;
  try {
    load_into(doc, "# c\nkey = value\r\n");
    ADD_FAILURE() << "loaded";
  } catch (const MissingSectionHeader& e) {
    EXPECT_STREQ(e.what(), "line 2: parameter before the first section header: key = value");
  }
}

TEST(Load, LineNumbersCountTheLinesOfTheTextOnly) {
  IniDocument doc;
  try {
    load_into(doc, "a = 1\n[]\n", Source::with_default);
    ADD_FAILURE() << "loaded";
  } catch (const ParseError& e) {
    EXPECT_STREQ(e.what(), "line 2: section header without a name: []");
  }
}

// Offers a text's lines a few at a time as ready lines, besides one by one through readline, as a
// file read a block at a time does; counts what it was told about the lines passed over.
class ReadySource final : public LineSource {
 public:
  // Keeps two positions in the same text: the buffer's, from which single lines come, and the rest
  // that is still to be offered. Each method that consumes lines must move both, or lines would be
  // repeated or skipped. The view stays good because the buffer holds a share of the text.
  ReadySource(const std::shared_ptr<const std::string>& text, std::size_t lines_ready)
      : _buffer(text), _rest(*text), _lines_ready(lines_ready) {}
  std::string_view readline() override {
    const std::string_view line = _buffer.readline();
    // Lines taken singly leave the rest as well, so the next offer starts below them.
    _rest.remove_prefix(line.size());
    return line;
  }
  [[nodiscard]] const std::shared_ptr<const std::string>& text() const override {
    return _buffer.text();
  }
  // Offers up to the set number of lines without consuming them; the position moves when the
  // document calls pass or readline. The result may be empty, which leaves the document to go on
  // with readline.
  std::string_view ready_lines(ReadyUse /*use*/) override {
    std::size_t size = 0;
    // Adds up whole lines from the start of the rest and stops early where the text ends, so a
    // count far above the number of lines offers as much as there is.
    for (std::size_t n = 0; n < _lines_ready && size < _rest.size(); ++n) {
      size += line_syntax::first_line_size(_rest.substr(size));
    }
    // A "\r" that ends the ready lines might yet be followed by "\n": a source holds such a line
    // back, which the last line of the text need not be.
    if (size < _rest.size() && _rest[size - 1] == '\r') --size;
    while (size > 0 && _rest[size - 1] != '\n' && _rest[size - 1] != '\r') --size;
    return _rest.substr(0, size);
  }
  // Told how many bytes of the offer were taken, which must be whole lines. The flag says whether
  // a bare name was among them, so it is gathered over all calls and not overwritten by a later
  // one.
  void pass(std::size_t size, const line_syntax::OpenValue& /*open*/, bool bare) override {
    _rest.remove_prefix(size);
    // The buffer hands out lines from where the ready lines end.
    for (std::size_t skipped = 0; skipped < size;) skipped += _buffer.readline().size();
    bare_name = bare_name || bare;
  }
  bool bare_name = false;

 private:
  TextBuffer _buffer;
  std::string_view _rest;
  std::size_t _lines_ready;
};

// Hands out a text's lines through readline alone, as a source that has no lines ready does: the
// reading that a load from ready lines must match.
class OneLineAtATime final : public LineSource {
 public:
  // Leaves ready_lines and pass as the base class has them, which makes it the plain counterpart
  // of the source above.
  explicit OneLineAtATime(const std::shared_ptr<const std::string>& text) : _buffer(text) {}
  std::string_view readline() override { return _buffer.readline(); }
  [[nodiscard]] const std::shared_ptr<const std::string>& text() const override {
    return _buffer.text();
  }

 private:
  TextBuffer _buffer;
};

// A load takes the lines that the source has ready in one step: it passes over those of sections it
// does not keep, and joins those of sections it keeps into the segment below their header. Either
// way it must read every line as a load that takes them one by one, to the kinds (a line that looks
// like a header but continues a value), the failures with their line numbers, the text it writes
// back, the lines that an edit of a joined section splits out again, and the bare names it tells
// the source about. A load that knows nothing of the sections it does not keep still checks their
// headers.
TEST(Load, ReadsTheLinesASourceHasReadyAsItReadsThemOneByOne) {
  // A row that loads must have a section "t", since the partial loads below keep that one and list
  // it. Rows that fail must fail for each way of loading with the same message.
  struct Row {
    const char* name;
    std::string text;
    bool bare_names = false;  // a line that the document reads as a bare name follows a header
  };
  // Two rows look alike but read differently. After "k = 1" the deeper "  [t]" continues the
  // value. After "  k = 1" the line "  [t]" is no deeper than the parameter, so it is a header,
  // and "    more" below it is a bare name, which is why that row expects one.
  const std::vector<Row> rows = {
      {"plain", "[a]\nk = 1\n; c\n\nm = 2\n[t]\nk = 3\n"},
      {"indented header continues a value", "[a]\nk = 1\n  [t]\n  x = 2\n[t]\nk = 3\n"},
      {"indented header after a blank line", "[a]\nk = 1\n\n  [t]\nk = 3\n"},
      {"indented parameters", "[a]\n  k = 1\n  [t]\n    more\n[t]\nk = 3\n", true},
      {"windows endings", "[a]\r\nk = 1\r\n\r\n[t]\r\nk = 3\r\n"},
      {"lone carriage returns", "[a]\rk = 1\r\r[t]\rk = 3\r"},
      {"bare name", "[a]\nflag\n[t]\nk = 3\n", true},
      {"nameless parameter", "[a]\nk = 1\n\n = 2\n[t]\nk = 3\n"},
      {"colon without a name", "[a]\n  : 2\n[t]\n"},
      {"bad header after lines read at once", "[a]\nk = 1\nm = 2\n[t\n"},
      {"text ends in a section", "[t]\nk = 3\n[a]\nk = 1\nm = last"},
      {"carriage return at the end", "[t]\nk = 3\n[a]\nk = 1\r"},
      {"long value", "[a]\nk = " + std::string(100, '=') + "\n[t]\nk = 3\n"},
      {"continued value", "[t]\nk = 3\n  more\n\tand more\n[a]\nk = 1\n  [x]\n"},
      {"blank line at the end", "[t]\nk = 3\n\n"},
      {"globals and a repeated section", "g = 1\n[t]\nk = 3\n[a]\nk = 1\n[t]\nk = 4\nn = 5\n"},
  };
  // Lists the inherited parameters with each section's own, so a global parameter that went
  // missing or was read wrongly shows up in every section that does not override it.
  const auto section_names_and_items = [](const IniDocument& document) {
    std::vector<std::pair<std::string, Items>> all;
    for (const std::string& name : document.section_names()) {
      all.emplace_back(name, document.section_items(name));
    }
    return all;
  };
  for (const Row& row : rows) {
    const auto text = std::make_shared<const std::string>(row.text);
    // Stays empty when the reference load succeeds, and so also serves as the mark of success for
    // the checks below.
    std::string expected_failure;
    IniDocument whole;
    OneLineAtATime one_by_one(text);
    try {
      // The one-by-one load gives the expected result for all the combinations below, so it must
      // not be edited later in the loop.
      whole.load(one_by_one, {}, HeaderInFront::added);
    } catch (const ParseError& failure) {
      expected_failure = failure.what();
    }
    enum class Kept { one_section, one_section_alone, all };
    // One and two lines make offers that end in the middle of sections and next to held-back
    // lines. A hundred is more than any row has, so the load gets everything at once, apart from
    // an unended last line.
    for (const std::size_t lines_ready : {std::size_t{1}, std::size_t{2}, std::size_t{100}}) {
      for (const Kept kept : {Kept::one_section, Kept::one_section_alone, Kept::all}) {
        SCOPED_TRACE(std::string(row.name) + ", " + std::to_string(lines_ready) + " lines ready, " +
                     std::to_string(static_cast<int>(kept)));
        IniDocument document;
        ReadySource source(text, lines_ready);
        // The two partial loads keep the lines of "t" and differ in whether the names of other
        // sections are remembered. Checking must be as strict in both: a bad header in a section
        // that is passed over still has to stop the load.
        const KeptLines kept_lines =
            kept == Kept::all ? KeptLines{}
                              : KeptLines{.all = false,
                                          .sections = {"t"},
                                          .other_sections = kept == Kept::one_section};
        try {
          document.load(source, kept_lines, HeaderInFront::added);
          // Reached when the load succeeded, so it reports a load that should have failed. The
          // check after the try block then leaves the row, because the reference document holds
          // nothing to compare with.
          EXPECT_EQ(expected_failure, "");
        } catch (const ParseError& failure) {
          EXPECT_EQ(failure.what(), expected_failure);
          continue;
        }
        if (!expected_failure.empty()) continue;
        // Asked of the source, not of the document: a bare name in a section whose lines were
        // dropped can be known in no other way.
        EXPECT_EQ(source.bare_name, row.bare_names);
        if (kept != Kept::all) {
          std::vector<std::string> names = whole.section_names();
          // With the other headers passed over like their lines, "t" is the single name that the
          // document can list.
          if (kept == Kept::one_section_alone) {
            std::erase_if(names, [](const std::string& name) { return name != "t"; });
          }
          EXPECT_EQ(document.section_names(), names);
          EXPECT_EQ(document.section_items("t"), whole.section_items("t"));
          // The global section is not among the kept names and must be readable all the same. In
          // rows without "g" both sides are empty.
          EXPECT_EQ(document.find_value(default_section, "g"),
                    whole.find_value(default_section, "g"));
          continue;
        }
        EXPECT_EQ(section_names_and_items(document), section_names_and_items(whole));
        EXPECT_EQ(document.serialize(), whole.serialize());
        // An edit splits the joined lines again; a section created at the end stands one blank
        // line below them, which takes how the last of them reads.
        IniDocument edited_whole;
        // Loaded anew for each combination, because the reference document is still needed
        // unedited by the ones that follow.
        OneLineAtATime again(text);
        edited_whole.load(again, {}, HeaderInFront::added);
        for (IniDocument* edited : {&document, &edited_whole}) {
          // The edit changes the last "k" of "t" where it has one and adds a line where it has
          // none, so both kinds of change are made in the middle of lines that were joined at
          // load.
          if (edited->section_exists("t")) edited->set_value("t", "k", "edited");
          edited->create_section("new");
          edited->set_value("new", "n", "1");
        }
        EXPECT_EQ(document.serialize(), edited_whole.serialize());
      }
    }
  }
}

// The new text is good up to its second line, so a load that replaced things as it read would
// leave "t" or an empty document behind. Text, values and section names must all still be the old
// ones.
TEST(Load, FailedLoadLeavesTheDocumentAsItWas) {
  IniDocument doc = load("[s]\nk = v\n");
  EXPECT_THROW(load_into(doc, "[t]\n[\n"), ParseError);
  EXPECT_EQ(doc.serialize(), "[s]\nk = v\n");
  EXPECT_EQ(doc.get_value("s", "k"), "v");
  EXPECT_FALSE(doc.section_exists("t"));
}

// A second load starts over instead of adding to what is there: neither the lines nor the indexed
// names of the first text may remain.
TEST(Load, LoadReplacesThePreviousText) {
  IniDocument doc = load("[s]\nk = v\n");
  load_into(doc, "[t]\nx = 1\n");
  EXPECT_FALSE(doc.section_exists("s"));
  EXPECT_EQ(doc.section_names(), std::vector<std::string>{"t"});
  EXPECT_EQ(doc.serialize(), "[t]\nx = 1\n");
}

// An indented line continues a value only if there is one above it. "  [s]" opens the text and
// "\t[t]" follows a blank line, so both are headers. "    more" is deeper than "  k = v" and joins
// it, stripped and after a line break, which gives "v\nmore".
TEST(Load, IndentedLineWithNothingToContinueReadsAsIfInTheFirstColumn) {
  const IniDocument doc = load("  [s]\n  # c\n  k = v\n    more\n\n\t[t]\n\tx = 1\n");
  EXPECT_EQ(doc.section_names(), (std::vector<std::string>{"s", "t"}));
  EXPECT_EQ(doc.get_value("s", "k"), "v\nmore");
  EXPECT_EQ(doc.get_value("t", "x"), "1");
}

TEST(Load, ContinuationBeginsWithSpaceOrTabOnly) {
  // U+00A0 is white space, but not an indentation that continues a value.
  const IniDocument doc = load("[s]\nk = v\n\xC2\xA0x = 1\n");
  EXPECT_EQ(doc.get_value("s", "k"), "v");
  // The no-break space is still white space around the name, so it is trimmed and the parameter is
  // found as plain "x".
  EXPECT_EQ(doc.get_value("s", "x"), "1");
}

TEST(Load, ByteOrderMarkCountsOnlyAtTheStartOfTheText) {
  const IniDocument doc = load("\xEF\xBB\xBF[s]\nk = v\n");
  EXPECT_EQ(doc.section_names(), std::vector<std::string>{"s"});
  // Later on, U+FEFF is a character of the line: here a bare name's.
  const IniDocument later = load("[s]\n\xEF\xBB\xBF[t]\n");
  EXPECT_EQ(later.section_items("s"), (Items{{"\xEF\xBB\xBF[t]", std::string(bare_name_value)}}));
}

// Hands out a text's lines as a text buffer does, but takes no byte-order mark for one, as the
// input filter, which takes the mark out itself, does not.
class MarkTakenOutBefore final : public LineSource {
 public:
  // The buffer does hand out the three bytes as part of the first line. The answer below tells the
  // document to take them as text and not as a mark.
  explicit MarkTakenOutBefore(std::shared_ptr<const std::string> text) : _buffer(std::move(text)) {}
  std::string_view readline() override { return _buffer.readline(); }
  [[nodiscard]] const std::shared_ptr<const std::string>& text() const override {
    return _buffer.text();
  }
  [[nodiscard]] bool hands_out_byte_order_mark() const override { return false; }

 private:
  TextBuffer _buffer;
};

TEST(Load, ByteOrderMarkComesOnlyFromASourceThatHandsItOut) {
  const std::string text = "\xEF\xBB\xBF[s]\nk = v\n";
  EXPECT_EQ(load(text).section_names(), std::vector<std::string>{"s"});
  MarkTakenOutBefore source(std::make_shared<const std::string>(text));
  IniDocument doc;
  try {
    doc.load(source);
    ADD_FAILURE() << "loaded";
  } catch (const ParseError& e) {
    // With the mark taken as characters, the line no longer begins with "[" and reads as a
    // parameter, which is not allowed above the first header.
    EXPECT_STREQ(e.what(), "line 1: parameter before the first section header: \xEF\xBB\xBF[s]");
  }
}

// The mark came in on the line "[s]", yet it belongs to the text and not to that line. A
// "[DEFAULT]" header made above it must go between the two, and deleting "s" must not take the
// mark along. A text that is a mark alone counts as empty, so the new section gets no blank line
// above.
TEST(Load, ByteOrderMarkStaysFirstWhateverHappensToTheFirstLine) {
  IniDocument doc = load("\xEF\xBB\xBF[s]\nk = v\n[t]\n");
  doc.set_value("DEFAULT", "a", "1");
  EXPECT_EQ(doc.serialize(), "\xEF\xBB\xBF[DEFAULT]\na = 1\n[s]\nk = v\n[t]\n");
  doc.delete_param("DEFAULT", "a");
  doc.delete_section("s");
  EXPECT_EQ(doc.serialize(), "\xEF\xBB\xBF[DEFAULT]\n[t]\n");
  IniDocument alone = load("\xEF\xBB\xBF");
  alone.create_section("s");
  EXPECT_EQ(alone.serialize(), "\xEF\xBB\xBF[s]\n");
}

// ---------------------------------------------------------------------------------------------
// get_value

TEST(GetValue, ReadsTheValueOfEveryLineForm) {
  struct Row {
    std::string lines;  // after "[s]\n"
    std::string value;
  };
  // A ";" starts a comment only after white space, and the space behind the delimiter is enough:
  // "k = ;c" is empty while "k =;c" holds ";c". A "#" behind a value is part of it. On
  // continuation lines a comment after white space is cut too, but "  ;b" is text because the ";"
  // begins it. An empty first line is kept, so "k =\n  b" reads as "\nb".
  for (const Row& row : std::vector<Row>{
           {"k = v\n", "v"},
           {"k=v", "v"},
           {"k : v\n", "v"},
           {"k = a = b\n", "a = b"},
           {"k: a=b\n", "a=b"},
           {"k = v ; c\n", "v"},
           {"k = v\t;c\n", "v"},
           {"k = v;c\n", "v;c"},
           {"k = v # c\n", "v # c"},
           {"k = #v\n", "#v"},
           {"k = ;c\n", ""},
           {"k =;c\n", ";c"},
           {"k = v   \n", "v"},
           {"k =\n", ""},
           {"k = v\r\n", "v"},
           {"k = v\r", "v"},
           {"k = value ;  note\n", "value"},
           {"k = no_value\n", "no_value"},
           {"k = \xC2\xA0v\xE3\x80\x80\n", "v"},
           {"k = a\n  b\n\tc\n", "a\nb\nc"},
           {"k =\n  b\n", "\nb"},
           {"k = a\r\n  b  \r\n", "a\nb"},
           {"k = a\n  b ; c\n", "a\nb"},
           {"k = a\n  ;b\n", "a\n;b"},
           {"k = a\n  [x]\n  y = z\n", "a\n[x]\ny = z"},
       }) {
    SCOPED_TRACE(row.lines);
    EXPECT_EQ(load("[s]\n" + row.lines).get_value("s", "k"), row.value);
  }
}

// A filter may put the comment behind the line's carriage return. That character is white space
// after the value, so it must go with the spaces and not stay at the end of "value".
TEST(GetValue, CarriageReturnBeforeACommentIsNotPartOfTheValue) {
  const IniDocument doc = load_lines({"[s]\n", "k = value\r ;  note\n"});
  EXPECT_EQ(doc.get_value("s", "k"), "value");
}

// The name runs up to the delimiter and loses just the spaces at its ends, so "my" does not find
// "my key".
TEST(GetValue, NameMayHoldInnerSpaces) {
  const IniDocument doc = load("[s]\nmy key  =  v\n");
  EXPECT_EQ(doc.get_value("s", "my key"), "v");
  EXPECT_THROW(static_cast<void>(doc.get_value("s", "my")), ParamNotFound);
}

// Folding reaches beyond ASCII: the capital umlauts in the text are found through their lower-case
// forms, whose second bytes differ.
TEST(GetValue, FoldingDocumentIgnoresLetterCase) {
  const IniDocument doc = load("[s]\nName = 1\n\xC3\x84\xC3\x96\xC3\x9C = 2\n");
  EXPECT_EQ(doc.get_value("s", "name"), "1");
  EXPECT_EQ(doc.get_value("s", "NAME"), "1");
  EXPECT_EQ(doc.get_value("s", "\xC3\xA4\xC3\xB6\xC3\xBC"), "2");
}

// Names are checked for capitals eight bytes at a time: "@" and "[" stand right next to the
// capitals and must not fold, nor a capital be missed in any byte of a long name.
TEST(GetValue, FoldingTakesCapitalsOnlyWhereverTheyStand) {
  // The first two names would become one if folding took its neighbours for capitals: adding 32
  // turns "@" into "`" and "[" into "{". The third name has 17 letters, two steps of eight and one
  // byte over, and the fourth has its capital in its last byte, behind three full steps. The fifth
  // mixes capitals with a letter of two bytes.
  const IniDocument doc = load(
      "[s]\nx@[ = 1\nx`{ = 2\nABCDEFGHIJKLMNOPQ = 3\nlong_name_with_a_capital_Z = 4\n"
      "mixed_\xC3\x84_Name = 5\n");
  EXPECT_EQ(doc.get_value("s", "x@["), "1");
  EXPECT_EQ(doc.get_value("s", "x`{"), "2");
  EXPECT_EQ(doc.get_value("s", "abcdefghijklmnopq"), "3");
  EXPECT_EQ(doc.get_value("s", "LONG_NAME_WITH_A_CAPITAL_z"), "4");
  EXPECT_EQ(doc.get_value("s", "MIXED_\xC3\xA4_NAME"), "5");
  EXPECT_EQ(doc.section_items("s"), (Items{{"x@[", "1"},
                                           {"x`{", "2"},
                                           {"abcdefghijklmnopq", "3"},
                                           {"long_name_with_a_capital_z", "4"},
                                           {"mixed_\xC3\xA4_name", "5"}}));
}

// Two spellings are two parameters here, each with its own value, and a third spelling finds
// neither. A folding document would read both lines as one parameter with the value "2".
TEST(GetValue, CaseKeepingDocumentComparesExactly) {
  const IniDocument doc =
      load("[s]\nName = 1\nname = 2\n", Source::plain, NameCase::preserve);
  EXPECT_EQ(doc.get_value("s", "Name"), "1");
  EXPECT_EQ(doc.get_value("s", "name"), "2");
  EXPECT_THROW(static_cast<void>(doc.get_value("s", "NAME")), ParamNotFound);
}

// Folding applies to parameter names alone, so "S" and "s" are different sections. The name must
// match in full too: "DEFAULT" with a space behind it is not the global section.
TEST(GetValue, SectionNamesAreNeverFolded) {
  const IniDocument doc = load("[S]\nk = 1\n");
  EXPECT_THROW(static_cast<void>(doc.get_value("s", "k")), SectionNotFound);
  EXPECT_FALSE(doc.section_exists("DEFAULT ") || doc.section_exists("s"));
}

TEST(GetValue, FallsBackToDefault) {
  const IniDocument doc = load("[DEFAULT]\na = 1\nb = 2\n[s]\nb = 3\n");
  EXPECT_EQ(doc.get_value("s", "a"), "1");
  EXPECT_EQ(doc.get_value("s", "b"), "3");
  EXPECT_EQ(doc.get_value("DEFAULT", "b"), "2");
}

// Nothing is returned when neither the section nor DEFAULT has the name. A missing section is
// still a failure, so a caller cannot use this to probe for sections.
TEST(FindValue, ProbesWithoutThrowingForAMissingParameter) {
  const IniDocument doc = load("[DEFAULT]\na = 1\n[s]\nB = 3\n");
  EXPECT_EQ(doc.find_value("s", "b"), "3");
  EXPECT_EQ(doc.find_value("s", "a"), "1");
  EXPECT_EQ(doc.find_value("s", "c"), std::nullopt);
  EXPECT_THROW(static_cast<void>(doc.find_value("missing", "a")), SectionNotFound);
}

TEST(HasParam, CountsOnlyTheSectionsOwnParameters) {
  const IniDocument doc = load("[DEFAULT]\na = 1\n[s]\nB = 3\n");
  EXPECT_TRUE(doc.has_param("s", "b"));
  EXPECT_FALSE(doc.has_param("s", "a"));  // inherited, not its own
  EXPECT_TRUE(doc.has_param("DEFAULT", "a"));
  EXPECT_THROW(static_cast<void>(doc.has_param("missing", "a")), SectionNotFound);
}

// The exception gives back "Other" and not the folded "other", so that a message can show the
// user's own spelling. The last check shows that lookup goes from a section up to DEFAULT and not
// the other way.
TEST(GetValue, FailuresCarryTheNamesAsPassed) {
  const IniDocument doc = load("[s]\nk = 1\n", Source::with_default);
  try {
    static_cast<void>(doc.get_value("missing", "k"));
    ADD_FAILURE() << "found";
  } catch (const SectionNotFound& e) {
    EXPECT_EQ(e.section, "missing");
  }
  try {
    static_cast<void>(doc.get_value("s", "Other"));
    ADD_FAILURE() << "found";
  } catch (const ParamNotFound& e) {
    EXPECT_EQ(e.section, "s");
    EXPECT_EQ(e.param, "Other");
  }
  EXPECT_THROW(static_cast<void>(doc.get_value("DEFAULT", "k")), ParamNotFound);
}

// The global section counts as existing even in a text that has no header for it. Asking it for a
// parameter therefore fails on the parameter, and listing it gives an empty list instead of a
// failure.
TEST(GetValue, DefaultExistsWithoutAHeader) {
  const IniDocument doc = load("[s]\nk = 1\n");
  EXPECT_TRUE(doc.section_exists("DEFAULT"));
  EXPECT_THROW(static_cast<void>(doc.get_value("DEFAULT", "k")), ParamNotFound);
  EXPECT_TRUE(doc.default_items().empty());
}

// All blocks of a repeated section are read as one, and the line that comes last in the text gives
// the value: 3 beats 1 and 2. An empty block at the end hides nothing, and the section is named
// once, where it first stands.
TEST(GetValue, DuplicatesReadTheLastOccurrence) {
  const IniDocument doc = load("[s]\na = 1\nA = 2\n[t]\n[s]\na = 3\nb = 4\n[s]\n");
  EXPECT_EQ(doc.get_value("s", "a"), "3");
  EXPECT_EQ(doc.get_value("s", "b"), "4");
  EXPECT_EQ(doc.section_names(), (std::vector<std::string>{"s", "t"}));
}

// ---------------------------------------------------------------------------------------------
// set_value

TEST(SetValue, ExistingLineKeepsNameSeparatorAndComment) {
  struct Row {
    std::string line;
    std::string value;
    std::string after;
  };
  // The line is edited in place, so spelling, spacing and a comment survive, while a carriage
  // return does not. "1;c" is all value and goes, but a comment behind an empty value gains a
  // space to stay one: "k = ;c" becomes "k = 2 ;c". White space in front of the new value is
  // dropped. Each further line of a value is written with one space, and old continuation lines go
  // with their comments.
  for (const Row& row : std::vector<Row>{
           {"K = 1\n", "2", "K = 2\n"},
           {"k=1\n", "2", "k=2\n"},
           {"k :  1\n", "2", "k :  2\n"},
           {"k\t=\t1", "2", "k\t=\t2\n"},
           {"k = 1 ; c\n", "2", "k = 2 ; c\n"},
           {"k = 1\t\t; c\n", "22", "k = 22\t\t; c\n"},
           {"k = ;c\n", "2", "k = 2 ;c\n"},
           {"k = 1;c\n", "2", "k = 2\n"},
           {"k = 1 ;  note\n", "other", "k = other ;  note\n"},
           {"k = 1\r\n", "2", "k = 2\n"},
           {"k = 1\r", "2", "k = 2\n"},
           {"k = 1\n", "", "k = \n"},
           {"k = 1\n", "  x  ", "k = x  \n"},
           {"k = 1 ; c\n", " \tx  ", "k = x ; c\n"},
           {"k = a\n  b\n\tc\n", "x", "k = x\n"},
           {"k = a\n", "x\ny", "k = x\n y\n"},
           {"k = a\n  b ; c\n", "x\ny\r\nz\rw", "k = x\n y\n z\n w\n"},
           {"k = no_value\n", "1", "k = 1\n"},
       }) {
    SCOPED_TRACE(row.line + " <- " + row.value);
    IniDocument doc = load("[s]\n" + row.line);
    // Asks for "K" in rows that mostly spell it "k", which shows that the line keeps its own
    // spelling and not the caller's.
    doc.set_value("s", "K", row.value);
    EXPECT_EQ(doc.serialize(), "[s]\n" + row.after);
  }
}

// The carriage return sits in the middle of these lines, before the comment, and has to go once
// the value changes. Left there it would cut the new line in two. The untouched header keeps its
// "\r\n".
TEST(SetValue, ChangedLineHoldsNoCarriageReturn) {
  IniDocument doc =
      load_lines({"[s]\r\n", "k = 1\r ;  note\n", "e = \r ;\tnote\n"});
  doc.set_value("s", "k", "2");
  doc.set_value("s", "e", "3");
  EXPECT_EQ(doc.serialize(), "[s]\r\nk = 2 ;  note\ne = 3 ;\tnote\n");
}

// The comparison is made on the value as it would read back, so " v " equals "v" and "a\n\n  b  "
// equals "a\nb". Writing them would lose the comment and the old line endings for no gain. The
// real change at the end touches its own line alone.
TEST(SetValue, ValueAlreadyThereLeavesTheLinesAsTheyWere) {
  const std::string text = "[s]\rk = v\rm = a ; c\r\n  b\r\nx = 1\n";
  IniDocument doc = load(text);
  doc.set_value("s", "k", "v");
  doc.set_value("s", "M", "a\nb");
  // What would read back the same is the value that is there.
  doc.set_value("s", "k", " v ");
  doc.set_value("s", "m", "a\n\n  b  ");
  EXPECT_EQ(doc.serialize(), text);
  doc.set_value("s", "k", "w");
  EXPECT_EQ(doc.serialize(), "[s]\rk = w\nm = a ; c\r\n  b\r\nx = 1\n");
}

// The white space between the delimiter and the comment of an empty value holds the separator's
// and the comment's spacing at once: emptying a value and setting it again gives the line back, and
// no spacing grows however often it is done.
TEST(SetValue, EmptiedValueAndItsCommentKeepTheLinesSpacing) {
  struct Row {
    std::string line;
    std::string emptied;  // after set_value(.., "")
    std::string set;      // after set_value(.., "v") on the emptied line
  };
  // In "k = v ; c" one space belongs to the separator and one to the comment, so emptying leaves
  // both: "k =  ; c". Setting a value again shares them out, one to each side. Where just one
  // character is left, it goes to one side, and the other gets a space if the comment needs it: "k
  // = ; c" becomes "k = v ; c".
  for (const Row& row : std::vector<Row>{
           {"k = v ; c\n", "k =  ; c\n", "k = v ; c\n"},
           {"k=v ; c\n", "k= ; c\n", "k=v ; c\n"},
           {"k: v ; c\n", "k:  ; c\n", "k: v ; c\n"},
           {"k = v\t; c\n", "k = \t; c\n", "k = v\t; c\n"},
           // Wider spacing before the comment narrows to one character once, then stays.
           {"k = v   ; c\n", "k =  ; c\n", "k = v ; c\n"},
           {"k =  v ; c\n", "k =   ; c\n", "k =  v ; c\n"},
           // One character between delimiter and comment: the separator's where it has white
           // space before the delimiter, the comment's where it has none.
           {"k = ; c\n", "k = ; c\n", "k = v ; c\n"},
           {"k= ; c\n", "k= ; c\n", "k=v ; c\n"},
           {"k = \xE3\x80\x80; c\n", "k = \xE3\x80\x80; c\n", "k = v\xE3\x80\x80; c\n"},
           {"k = v ;  note\n", "k =  ;  note\n",
            "k = v ;  note\n"},
       }) {
    SCOPED_TRACE(row.line);
    IniDocument doc = load("[s]\n" + row.line);
    doc.set_value("s", "k", "");
    EXPECT_EQ(doc.serialize(), "[s]\n" + row.emptied);
    // Loaded from the text just written, so that the spacing has to be recovered from the bytes
    // and cannot come from what the first document remembers of the line.
    IniDocument emptied = load(doc.serialize());
    emptied.set_value("s", "k", "v");
    EXPECT_EQ(emptied.serialize(), "[s]\n" + row.set);
    // A second round must give the same line again: if each round added or lost a character, it
    // would show here.
    emptied.set_value("s", "k", "");
    emptied.set_value("s", "k", "v");
    EXPECT_EQ(emptied.serialize(), "[s]\n" + row.set);
    EXPECT_EQ(emptied.get_value("s", "k"), "v");
  }
}

// Under the spacing options every line read has the standard separator except one whose value
// begins with ";": once its value changes it takes the separator too, unless the value is empty
// before a comment, which the separator would join. The lines are given as the filter hands them
// over.
TEST(SetValue, RespacedDocumentGivesAChangedLineTheStandardSeparator) {
  struct Row {
    std::string line;  // of the parameter "k"
    Delimiters delimiters;
    std::string value;
    std::string after;
  };
  // With the tight separator, "k = ;not set" has an empty value and a comment. Setting "x" gives
  // "k=x ;not set", with a space so that the comment stays one. Emptying it leaves a space too,
  // since "k=;not set" would turn the comment into the value. In "k=;x" the ";x" is itself the
  // value and is replaced whole.
  for (const Row& row : std::vector<Row>{
           {"k = ;not set\n", Delimiters::tight, "x", "k=x ;not set\n"},
           {"k\t: ;not set\n", Delimiters::tight, "x", "k:x ;not set\n"},
           {"k=x ;not set\n", Delimiters::tight, "", "k= ;not set\n"},
           {"k = ;not set\n", Delimiters::tight, "", "k = ;not set\n"},
           {"k=;x\n", Delimiters::spaced, "y", "k = y\n"},
           {"k=;x\n", Delimiters::spaced, "", "k = \n"},
           {"k  =  ;x\n", Delimiters::spaced, "y", "k = y ;x\n"},
           {"k=b ;  note\n", Delimiters::spaced, "c", "k = c ;  note\n"},
           // Indented lines are left alone by the spacing options.
           {"  k=b\n", Delimiters::spaced, "c", "  k=c\n"},
       }) {
    SCOPED_TRACE(row.line + " <- " + row.value);
    IniDocument doc(NameCase::fold, row.delimiters, Respace::yes);
    load_into(doc, "[s]\n" + row.line, Source::plain);
    doc.set_value("s", "k", row.value);
    EXPECT_EQ(doc.serialize(), "[s]\n" + row.after);
  }
  // Without the respacing option the same line keeps its own "=", although new lines in this
  // document would get " = ".
  IniDocument kept = load("[s]\nk=;x\n");
  kept.set_value("s", "k", "y");
  EXPECT_EQ(kept.serialize(), "[s]\nk=y\n");
}

TEST(ResetParam, WritesTheLineAfreshInItsPlace) {
  struct Row {
    std::string line;
    std::string after;  // after reset_param(.., "K", "x")
  };
  // Unlike an ordinary change, this drops the comment, the old separator and the continuation
  // lines. What stays is the name as the line spells it, and its place.
  for (const Row& row : std::vector<Row>{
           {"KEY: 1 ; c\n", "KEY = x\n"},
           // The indentation stays: the lines below may be parameters indented as far.
           {"  Key\t=1\n   more\n", "  Key = x\n"},
           {"key = 1\r\n", "key = x\n"},
       }) {
    SCOPED_TRACE(row.line);
    IniDocument doc = load("[s]\n# above\n" + row.line + "b = 2\n");
    doc.reset_param("s", "key", "x");
    EXPECT_EQ(doc.serialize(), "[s]\n# above\n" + row.after + "b = 2\n");
    // Adding a parameter after the reset checks that the document still knows where its lines are
    // and that the reset line still reads correctly afterwards.
    doc.set_value("s", "n", "3");
    EXPECT_EQ(doc.get_value("s", "key"), "x");
  }
  IniDocument tight =
      load("[s]\nk : 1\n", Source::plain, NameCase::fold, Delimiters::tight);
  tight.reset_param("s", "k", "x");
  EXPECT_EQ(tight.serialize(), "[s]\nk=x\n");
  // There is no line to write afresh, and this operation does not add one, where setting a value
  // would.
  EXPECT_THROW(tight.reset_param("s", "missing", "x"), ParamNotFound);
  EXPECT_THROW(tight.reset_param("t", "k", "x"), SectionNotFound);
}

// ---------------------------------------------------------------------------------------------
// edit_param

TEST(EditParam, DecidesOnWhatOneLookupFoundAndWritesIt) {
  struct Row {
    std::string name;
    std::string before;
    std::string param;
    ParamWrite write;
    std::string value;
    std::optional<std::string> found;  // the value the edit is shown
    bool own;
    ParamOutcome outcome;
    std::string after;
  };
  // An inherited value is shown to the edit but marked as not the section's own, and writing it
  // adds a line to the section and leaves DEFAULT alone. "# k" and "#k" assign nothing, so no line
  // can be uncommented and a new one goes right below the header. Where the section already has
  // the parameter, its live line is changed and the comment stays.
  for (const Row& row : std::vector<Row>{
           {"own_value_set_anew", "[s]\nk = 1 ; c\n", "k", ParamWrite::value, "2", "1", true,
            ParamOutcome::rewritten, "[s]\nk = 2 ; c\n"},
           {"own_value_already_there", "[s]\nk = 1\r\n", "k", ParamWrite::value, " 1 ", "1", true,
            ParamOutcome::untouched, "[s]\nk = 1\r\n"},
           {"folded_name", "[s]\nKey = 1\n", "KEY", ParamWrite::value, "2", "1", true,
            ParamOutcome::rewritten, "[s]\nKey = 2\n"},
           {"inherited_value", "[DEFAULT]\nk = 1\n[s]\na = 0\n", "k", ParamWrite::value, "2", "1",
            false, ParamOutcome::added, "[DEFAULT]\nk = 1\n[s]\na = 0\nk = 2\n"},
           {"missing", "[s]\na = 0\n", "k", ParamWrite::value, "x\ny", std::nullopt, false,
            ParamOutcome::added, "[s]\na = 0\nk = x\n y\n"},
           {"nothing_to_write", "[s]\nk = 1\n", "k", ParamWrite::none, "2", "1", true,
            ParamOutcome::untouched, "[s]\nk = 1\n"},
           {"fresh_line", "[s]\nK: 1 ; c\n  more\n", "k", ParamWrite::fresh_line, "x", "1\nmore",
            true, ParamOutcome::rewritten, "[s]\nK = x\n"},
           {"uncommented", "[s]\na = 0\n#k: 1\n", "k", ParamWrite::uncommented, "x", std::nullopt,
            false, ParamOutcome::uncommented, "[s]\na = 0\nk = x\n"},
           {"uncommented_without_a_comment_line", "[s]\n# k\n#k\n", "k",
            ParamWrite::uncommented, "x", std::nullopt, false, ParamOutcome::added,
            "[s]\nk = x\n# k\n#k\n"},
           {"uncommented_where_the_section_has_it", "[s]\n#k = 0\nk = 1\n", "k",
            ParamWrite::uncommented, "x", "1", true, ParamOutcome::rewritten,
            "[s]\n#k = 0\nk = x\n"},
       }) {
    SCOPED_TRACE(row.name);
    IniDocument doc = load(row.before);
    std::optional<std::string> found;
    bool own = false;
    const ParamOutcome outcome = doc.edit_param("s", row.param, [&](const ParamState& state) {
      // Copied here because the view is promised only while the edit decides. The value handed
      // back is a view into the row, which outlives the call, as the edit needs.
      if (state.value) found = std::string(*state.value);
      own = state.own;
      return ParamEdit{.write = row.write, .value = row.value};
    });
    EXPECT_EQ(found, row.found);
    EXPECT_EQ(own, row.own);
    EXPECT_EQ(outcome, row.outcome);
    EXPECT_EQ(doc.serialize(), row.after);
  }
}

TEST(EditParam, FailureChangesNothing) {
  const std::string text = "[s]\na = 1\n";
  IniDocument doc = load(text);
  bool asked = false;
  const auto ask = [&](const ParamState&) {
    asked = true;
    return ParamEdit{.write = ParamWrite::value, .value = "x"};
  };
  // The section is looked up before the editor is asked, so a missing one fails without the editor
  // being run at all.
  EXPECT_THROW(doc.edit_param("t", "a", ask), SectionNotFound);
  EXPECT_FALSE(asked);
  EXPECT_THROW(doc.edit_param("s", "k",
                              [](const ParamState&) {
                                return ParamEdit{.write = ParamWrite::fresh_line, .value = "x"};
                              }),
               ParamNotFound);
  // The editor may refuse by throwing. Its exception comes out unchanged, and since nothing has
  // been written by then, the text compared at the end is still the original after all three
  // failures.
  EXPECT_THROW(doc.edit_param("s", "a",
                              [](const ParamState&) -> ParamEdit {
                                throw UnwritableValue(ValueProblem::comment, ";x");
                              }),
               UnwritableValue);
  EXPECT_EQ(doc.serialize(), text);
}

TEST(UncommentParam, TurnsTheFirstCommentedOutAssignmentIntoTheLine) {
  struct Row {
    std::string name;
    std::string before;
    std::string after;  // after uncomment_param("s", "k", "x\ny") and set_value of "n"
  };
  // The comment's spelling of the name is kept, so ";K=1" gives "K = x", but its separator,
  // indentation and trailing comment are not. A matching comment in "t" is passed over for one in
  // the second block of "s". The parameter added next shows that the new line counts as a
  // parameter: "n" goes below it, or below a later one if there is one.
  for (const Row& row : std::vector<Row>{
           {"below_the_parameters", "[s]\na = 1\n# k: 1 ; c\n\n[t]\n",
            "[s]\na = 1\nk = x\n y\nn = 2\n\n[t]\n"},
           {"above_a_parameter", "[s]\n;K=1\na = 1\n", "[s]\nK = x\n y\na = 1\nn = 2\n"},
           {"first_of_several", "[s]\n%k = 1\n#k = 2\n", "[s]\nk = x\n y\nn = 2\n#k = 2\n"},
           {"indented_after_a_blank", "[s]\n\n  #k = 1\n", "[s]\n\nk = x\n y\nn = 2\n"},
           {"second_block_of_the_section", "[s]\n[t]\n#k = 1\n[s]\n# c\n#k = 1\n",
            "[s]\n[t]\n#k = 1\n[s]\n# c\nk = x\n y\nn = 2\n"},
       }) {
    SCOPED_TRACE(row.name);
    IniDocument doc = load(row.before);
    EXPECT_TRUE(doc.uncomment_param("s", "k", "x\ny"));
    doc.set_value("s", "n", "2");
    EXPECT_EQ(doc.serialize(), row.after);
    EXPECT_EQ(doc.get_value("s", "k"), "x\ny");
    // Reading the written text again shows that the two-line value is really joined to the line
    // and not to something near it.
    EXPECT_EQ(load(doc.serialize()).get_value("s", "k"), "x\ny");
  }
}

TEST(UncommentParam, LeavesEveryOtherCommentAlone) {
  // In the first text a longer name, a mark without an assignment, two marks, a missing name and
  // another section's comment all fail to match. In the second the section already has the
  // parameter. In the third the indented line stands below a value, so it continues "a" and is no
  // comment at all.
  for (const std::string& text : std::vector<std::string>{
           "[s]\n# see k above\n#k_other = 1\n# ks = 1\n#k\n##k = 1\n# = 1\n[t]\n#k = 1\n",
           "[s]\n#k = 1\nk = 2\n",
           "[s]\na = 1\n  #k = 1\n",
       }) {
    SCOPED_TRACE(text);
    IniDocument doc = load(text);
    EXPECT_FALSE(doc.uncomment_param("s", "k", "x"));
    EXPECT_EQ(doc.serialize(), text);
  }
  IniDocument doc = load("[s]\n#k = 1\n");
  EXPECT_THROW(doc.uncomment_param("t", "k", "x"), SectionNotFound);
}

// The comment stands below the added global header, so it belongs to DEFAULT even though the text
// has no such header itself. The line is written with the tight separator whatever the comment
// used.
TEST(UncommentParam, GlobalSectionAndTightSeparator) {
  IniDocument global =
      load("# top\n#k = 1\n[s]\n", Source::with_default, NameCase::fold, Delimiters::tight);
  EXPECT_TRUE(global.uncomment_param("DEFAULT", "k", "x"));
  global.set_value("DEFAULT", "n", "2");
  EXPECT_EQ(global.serialize(), "[DEFAULT]\n# top\nk=x\nn=2\n[s]\n");
  EXPECT_EQ(global.default_items(), (Items{{"k", "x"}, {"n", "2"}}));
}

TEST(SetValue, IndentedLineKeepsItsIndentation) {
  IniDocument doc = load("[s]\n  k = 1\n");
  doc.set_value("s", "k", "2");
  EXPECT_EQ(doc.serialize(), "[s]\n  k = 2\n");
}

TEST(SetValue, NewParameterFollowsTheLastParameterOfItsSection) {
  struct Row {
    std::string name;
    std::string before;
    std::string after;  // after set_value("s", "b", "2")
  };
  // The place is below the last parameter with its continuation lines, in the last block that has
  // one. That keeps the comments and blank lines that lead to the next header where they are.
  // Without parameters it is right below the section's last header. A line above without an ending
  // is given one, and the new line ends in "\n" even among "\r\n" lines.
  for (const Row& row : std::vector<Row>{
           {"comments_stay_below", "[s]\na = 1\n\n# c\n[t]\nx = 1\n",
            "[s]\na = 1\nb = 2\n\n# c\n[t]\nx = 1\n"},
           {"after_continuation", "[s]\na = x\n  y\n\n[t]\n", "[s]\na = x\n  y\nb = 2\n\n[t]\n"},
           {"no_parameters", "[s]\n# c\n\n[t]\n", "[s]\nb = 2\n# c\n\n[t]\n"},
           {"no_final_newline", "[s]\na = 1", "[s]\na = 1\nb = 2\n"},
           {"header_alone", "[s]", "[s]\nb = 2\n"},
           {"last_section", "[t]\n[s]\na = 1\n\n", "[t]\n[s]\na = 1\nb = 2\n\n"},
           {"repeated_header", "[s]\na = 1\n[t]\n[s]\n# c\n", "[s]\na = 1\nb = 2\n[t]\n[s]\n# c\n"},
           {"repeated_header_no_parameters", "[s]\n[t]\n[s]\n# c\n", "[s]\n[t]\n[s]\nb = 2\n# c\n"},
           {"crlf", "[s]\r\na = 1\r\n\r\n", "[s]\r\na = 1\r\nb = 2\n\r\n"},
       }) {
    SCOPED_TRACE(row.name);
    IniDocument doc = load(row.before);
    doc.set_value("s", "b", "2");
    EXPECT_EQ(doc.serialize(), row.after);
    EXPECT_EQ(doc.get_value("s", "b"), "2");
  }
}

// Each new line goes below the one added before it. Giving "a" a second line in between must not
// let that line slip below "b" or change where "d" goes.
TEST(SetValue, NewParametersKeepTheOrderOfSetting) {
  IniDocument doc = load("[s]\na = 1\n\n[t]\n");
  doc.set_value("s", "b", "x\ny");
  doc.set_value("s", "c", "3");
  doc.set_value("s", "a", "p\nq");
  doc.set_value("s", "d", "4");
  EXPECT_EQ(doc.serialize(), "[s]\na = p\n q\nb = x\n y\nc = 3\nd = 4\n\n[t]\n");
}

// The new parameter is placed below the last line of "a" while that value has three lines. When
// the value shrinks to one line, "b" must stay and later lines must still go below it.
TEST(SetValue, ChangedLastParameterStaysAboveTheNextNewOne) {
  IniDocument doc = load("[s]\na = 1\n  more\n");
  doc.set_value("s", "a", "x\ny\nz");
  doc.set_value("s", "b", "2");
  doc.set_value("s", "a", "w");
  doc.set_value("s", "c", "3");
  EXPECT_EQ(doc.serialize(), "[s]\na = w\nb = 2\nc = 3\n");
  EXPECT_EQ(doc.get_value("s", "b"), "2");
}

// The name is written as the caller spells it and folded just for lookup and listing. The value
// goes out as given, even where it will read back differently: "v ;\tnote" turns into "v" and a
// comment. The document's separator is for lines it creates; the line "a = 1" keeps its own.
TEST(SetValue, NewParameterTakesTheDocumentsSeparatorAndTheValueVerbatim) {
  IniDocument spaced = load("[s]\n");
  spaced.set_value("s", "Flag", "no_value");
  spaced.set_value("s", "e", "");
  spaced.set_value("s", "k", "v ;\tnote");
  EXPECT_EQ(spaced.serialize(), "[s]\nFlag = no_value\ne = \nk = v ;\tnote\n");
  EXPECT_EQ(spaced.get_value("s", "k"), "v");
  EXPECT_EQ(spaced.section_items("s").front().first, "flag");

  IniDocument tight =
      load("[s]\na = 1\n", Source::plain, NameCase::fold, Delimiters::tight);
  tight.set_value("s", "b", "2");
  tight.set_value("s", "a", "3");
  EXPECT_EQ(tight.serialize(), "[s]\na = 3\nb=2\n");
}

TEST(SetValue, DefaultNeedsNoHeaderToBeSet) {
  struct Row {
    std::string before;
    std::string after;
  };
  // A header is made when there is none: right above the first section, below comments that open
  // the text, or at the end if there is no section. An existing one is used wherever it stands,
  // even below other sections.
  for (const Row& row : std::vector<Row>{
           {"", "[DEFAULT]\nk = v\n"},
           {"[s]\nx = 1\n", "[DEFAULT]\nk = v\n[s]\nx = 1\n"},
           {"# c\n\n[s]\n", "# c\n\n[DEFAULT]\nk = v\n[s]\n"},
           {"# c\n", "# c\n[DEFAULT]\nk = v\n"},
           {"[s]\n[DEFAULT]\n# g\n", "[s]\n[DEFAULT]\nk = v\n# g\n"},
       }) {
    SCOPED_TRACE(row.before);
    IniDocument doc = load(row.before);
    doc.set_value("DEFAULT", "k", "v");
    EXPECT_EQ(doc.serialize(), row.after);
    EXPECT_EQ(doc.default_items(), (Items{{"k", "v"}}));
  }
  IniDocument added = load("[s]\n", Source::with_default);
  added.set_value("DEFAULT", "k", "v");
  EXPECT_EQ(added.serialize(), "[DEFAULT]\nk = v\n[s]\n");
}

// "  [s]" was a header because nothing stood above it to continue. Directly below "l = w" it would
// become part of that value, so one blank line is written between them, and it stays a single one
// although two parameters were added. The same holds for the indented comment.
TEST(SetValue, IndentedLineBelowANewParameterDoesNotJoinItsValue) {
  IniDocument doc = load("  [s]\n  a = 1\n", Source::with_default);
  doc.set_value("DEFAULT", "k", "v");
  doc.set_value("DEFAULT", "l", "w");
  EXPECT_EQ(doc.serialize(), "[DEFAULT]\nk = v\nl = w\n\n  [s]\n  a = 1\n");
  IniDocument comment = load("[s]\n  # note\n");
  comment.set_value("s", "k", "v");
  EXPECT_EQ(comment.serialize(), "[s]\nk = v\n\n  # note\n");
  const IniDocument again = load(comment.serialize());
  EXPECT_EQ(again.get_value("s", "k"), "v");
}

// The last line is the one that reading takes its value from. Changing the first instead would
// leave the value as read at 2.
TEST(SetValue, ChangesTheLastOfRepeatedNames) {
  IniDocument doc = load("[s]\na = 1\nA = 2\n");
  doc.set_value("s", "a", "3");
  EXPECT_EQ(doc.serialize(), "[s]\na = 1\nA = 3\n");
  EXPECT_EQ(doc.get_value("s", "a"), "3");
}

TEST(SetValue, MissingSectionFails) {
  IniDocument doc = load("[s]\n");
  EXPECT_THROW(doc.set_value("t", "k", "v"), SectionNotFound);
  EXPECT_EQ(doc.serialize(), "[s]\n");
}

TEST(SetValue, ValuesReadBackAfterReloading) {
  struct Row {
    std::string value;
    std::string read_back;  // what a value that cannot be written as it is comes back as
  };
  // The lower rows list what the format cannot hold: outer spaces, a comment mark after white
  // space, blank lines inside a value and indentation beyond what marks a continuation. Such
  // values are written without complaint and come back changed.
  for (const Row& row : std::vector<Row>{
           {"plain", "plain"},
           {"", ""},
           {"a;b # c = d: e", "a;b # c = d: e"},
           {"x\ny\nz", "x\ny\nz"},
           {"\nfirst line empty", "\nfirst line empty"},
           {"\xCE\xA3 \xE2\x80\x83 x", "\xCE\xA3 \xE2\x80\x83 x"},
           {"x\r\ny", "x\ny"},
           // These cannot be written so that they read back the same.
           {"  lead", "lead"},
           {"trail  ", "trail"},
           {"v ; not a comment", "v"},
           {"x\n\ny", "x\ny"},
           {"x\n  indented", "x\nindented"},
           {"x\n", "x"},
       }) {
    SCOPED_TRACE(row.value);
    // The same value goes into a line with a continuation, a line with a comment and a new line,
    // as each is written in a different way and all must read back alike.
    IniDocument doc = load("[s]\nold = 1\n  more\ncommented = 1 ; c\n");
    doc.set_value("s", "old", row.value);
    doc.set_value("s", "commented", row.value);
    doc.set_value("s", "new", row.value);
    const std::string written = doc.serialize();
    IniDocument again = load(written);
    EXPECT_EQ(again.get_value("s", "old"), row.read_back);
    EXPECT_EQ(again.get_value("s", "commented"), row.read_back);
    EXPECT_EQ(again.get_value("s", "new"), row.read_back);
    // The edited document has to answer what a reader of its text would get, not what it was
    // handed: for "trail  " that is "trail".
    EXPECT_EQ(doc.get_value("s", "new"), row.read_back);
    // Setting the same values again is no change.
    again.set_value("s", "old", row.value);
    // Setting the original value, not the one read back, must count as no change. Otherwise
    // running the same edit twice would keep altering the file.
    again.set_value("s", "commented", row.value);
    again.set_value("s", "new", row.value);
    EXPECT_EQ(again.serialize(), written);
  }
}

// ---------------------------------------------------------------------------------------------
// create_section

TEST(CreateSection, AppendsAfterEveryLineWithAnEmptyLineBefore) {
  struct Row {
    std::string name;
    std::string text;
    Source source;
    std::string after;  // after create_section("s") and set_value("s", "k", "v")
  };
  // Exactly one blank line is added above the header unless the text is empty or already ends in
  // blank lines, which are then left at their number. A last line without an ending, even one of
  // spaces, is given one first.
  for (const Row& row : std::vector<Row>{
           {"added_default_over_nothing", "", Source::with_default, "[DEFAULT]\n\n[s]\nk = v\n"},
           {"added_default_over_text", "a = 1\n", Source::with_default,
            "[DEFAULT]\na = 1\n\n[s]\nk = v\n"},
           {"no_final_newline", "[x]\nk = v", Source::plain, "[x]\nk = v\n\n[s]\nk = v\n"},
           {"final_newline", "[x]\nk = v\n", Source::plain, "[x]\nk = v\n\n[s]\nk = v\n"},
           {"final_crlf", "[x]\r\n", Source::plain, "[x]\r\n\n[s]\nk = v\n"},
           // Blank lines at the end stand for the one that a new section stands below.
           {"final_blank_line", "[x]\n\n", Source::plain, "[x]\n\n[s]\nk = v\n"},
           {"final_blank_lines", "[x]\n\n\n", Source::plain, "[x]\n\n\n[s]\nk = v\n"},
           {"final_blank_line_without_ending", "[x]\n \t", Source::plain,
            "[x]\n \t\n[s]\nk = v\n"},
           {"final_blank_line_of_a_parameter_block", "[x]\na = 1\n\n", Source::plain,
            "[x]\na = 1\n\n[s]\nk = v\n"},
           {"empty_document", "", Source::plain, "[s]\nk = v\n"},
       }) {
    SCOPED_TRACE(row.name);
    IniDocument doc = load(row.text, row.source);
    doc.create_section("s");
    EXPECT_TRUE(doc.section_exists("s"));
    doc.set_value("s", "k", "v");
    EXPECT_EQ(doc.serialize(), row.after);
  }
}

// Edits are made out of text order on purpose. A line added to "x" must go above the blank line
// that was made for "[s]", and one added to "s" above the one for "[t]".
TEST(CreateSection, LaterSectionsAndParametersKeepTheirPlaces) {
  IniDocument doc = load("[x]\na = 1\n");
  doc.create_section("s");
  doc.create_section("t");
  doc.set_value("s", "k", "1");
  doc.set_value("x", "b", "2");
  doc.set_value("t", "k", "3");
  doc.set_value("s", "l", "4");
  EXPECT_EQ(doc.serialize(), "[x]\na = 1\nb = 2\n\n[s]\nk = 1\nl = 4\n\n[t]\nk = 3\n");
  EXPECT_EQ(doc.section_names(), (std::vector<std::string>{"x", "s", "t"}));
}

// Asking for a section that is there does nothing, and for DEFAULT too, which counts as existing:
// no header appears for it.
TEST(CreateSection, ExistingSectionIsLeftAlone) {
  IniDocument doc = load("[s]\nk = v\n");
  doc.create_section("s");
  doc.create_section("DEFAULT");
  EXPECT_EQ(doc.serialize(), "[s]\nk = v\n");
}

// "Default" is an ordinary section and not the global one, because section names compare exactly.
// The first section of an empty document has no blank line above it.
TEST(CreateSection, NameIsWrittenAndFoundExactly) {
  IniDocument doc;
  doc.create_section("Default");
  doc.create_section("a b");
  EXPECT_TRUE(doc.section_exists("a b"));
  EXPECT_FALSE(doc.section_exists("A B"));
  EXPECT_FALSE(doc.section_exists("default"));
  EXPECT_EQ(doc.serialize(), "[Default]\n\n[a b]\n");
}

// ---------------------------------------------------------------------------------------------
// Listings

TEST(Listings, SectionItemsListOwnThenInheritedParameters) {
  // A repeated parameter is listed once, at the place of its last line: "b = 2" comes before "a"
  // in the text, but "B = 3" comes after it, so the list runs a, b, c. Then follow the global
  // parameters that the section does not define, which leaves out DEFAULT's "b".
  const IniDocument doc =
      load("[DEFAULT]\nz = 0\nb = d\nY = 9\n[s]\nb = 2\na = x\n  y\n# c\nB = 3\n[t]\n[s]\nc = 4\n");
  EXPECT_EQ(doc.section_items("s"),
            (Items{{"a", "x\ny"}, {"b", "3"}, {"c", "4"}, {"z", "0"}, {"y", "9"}}));
  EXPECT_EQ(doc.section_items("t"), (Items{{"z", "0"}, {"b", "d"}, {"y", "9"}}));
  EXPECT_EQ(doc.section_items("DEFAULT"), (Items{{"z", "0"}, {"b", "d"}, {"y", "9"}}));
  EXPECT_EQ(doc.default_items(), (Items{{"z", "0"}, {"b", "d"}, {"y", "9"}}));
}

// The views of one call must hold what section_items copies, also for a value put together from
// continuation lines (a removed one among them) and for a name folded to lower case.
TEST(Listings, OwnItemsAreTheSectionItemsWithoutTheInheritedOnes) {
  IniDocument doc = load(
      "[DEFAULT]\nz = 0\nb = d\n[s]\nb = 2\na = x\n  y\n  gone\n  w\n# c\nB = 3\n[t]\n[s]\nc = 4\n"
      "[u]\n");
  // Dropping one of four value lines makes the document put the value together from what remains,
  // so the listing must not show "gone".
  doc.set_value("s", "a", "x\ny\nw");
  for (const std::string section : {"s", "t", "u", "DEFAULT"}) {
    SCOPED_TRACE(section);
    Items own;
    doc.for_each_own_item(section, [&](std::string_view name, std::string_view value) {
      own.emplace_back(name, value);
    });
    Items expected = doc.section_items(section);
    // Removes inherited entries by asking whether the section holds the name itself. An overridden
    // name stays, because the section's own value is what is listed for it.
    if (section != "DEFAULT") {
      std::erase_if(expected,
                    [&](const Item& item) { return !doc.has_param(section, item.first); });
    }
    EXPECT_EQ(own, expected);
  }
  EXPECT_THROW(doc.for_each_own_item("missing", [](std::string_view, std::string_view) {}),
               SectionNotFound);
}

// A section that nothing has indexed is listed from its lines as loaded; once an edit or a lookup
// has indexed it, from its index. Both must list the same, whether the lines share records or
// came as copies of their own.
TEST(Listings, SectionListsTheSameBeforeAndAfterItIsIndexed) {
  std::vector<std::string> texts;
  for (const RoundTrip& row : round_trip_texts()) texts.push_back(row.text);
  // These two texts add what the round trip lacks in one place: names repeated across blocks,
  // comments between and inside values, an indented parameter after a blank line, and several
  // sorts of line ending with continuations.
  texts.insert(texts.end(),
               {"[DEFAULT]\nG = 1\n[s]\nA = 1\nb = 2\n  cont\n\tmore ; c\n  ; not a comment\n"
                "a = 3\n; note\nk: v ; c\n[t]\nx = 1\n[s]\nB = 9\n\n  indented = 1\n[u]\n",
                "[s]\r\nk = 1\r\n  two\r\n\r\nk = 2\r\n[s]\rK = 3\r  four\r"});
  const auto listing = [](const IniDocument& doc) {
    std::vector<Items> all{doc.default_items()};
    for (const std::string& section : doc.section_names()) {
      Items own;
      doc.for_each_own_item(section, [&](std::string_view name, std::string_view value) {
        own.emplace_back(name, value);
      });
      all.push_back(own);
      all.push_back(doc.section_items(section));
    }
    return all;
  };
  for (const NameCase name_case : {NameCase::fold, NameCase::preserve}) {
    for (const std::string& text : texts) {
      SCOPED_TRACE(text.substr(0, 60));
      for (const bool copies : {false, true}) {
        IniDocument loaded(name_case);
        IniDocument indexed(name_case);
        for (IniDocument* doc : {&loaded, &indexed}) {
          // Copied lines cannot share a record of the loaded text, so both ways of storing lines
          // are compared before and after indexing.
          if (copies) {
            ScratchSource source(std::make_shared<const std::string>(text));
            doc->load(source);
          } else {
            load_into(*doc, text);
          }
        }
        // The answer does not matter and "x" need not exist; asking is what gets the section
        // indexed. DEFAULT is done by itself, since section_names leaves it out.
        static_cast<void>(indexed.has_param("DEFAULT", "x"));
        for (const std::string& section : indexed.section_names()) {
          static_cast<void>(indexed.has_param(section, "x"));
        }
        EXPECT_EQ(listing(loaded), listing(indexed)) << (copies ? "copies" : "shared");
      }
    }
  }
}

TEST(Listings, CaseKeepingDocumentListsNamesAsWritten) {
  const IniDocument doc =
      load("[DEFAULT]\nName = 1\nname = 2\n[s]\nNAME = 3\n", Source::plain, NameCase::preserve);
  EXPECT_EQ(doc.section_items("s"), (Items{{"NAME", "3"}, {"Name", "1"}, {"name", "2"}}));
}

TEST(Listings, MissingSectionFails) {
  const IniDocument doc = load("[s]\n");
  EXPECT_THROW(static_cast<void>(doc.section_items("t")), SectionNotFound);
  EXPECT_TRUE(doc.section_items("DEFAULT").empty());
}

// The text gets a global header in front and has one of its own, and neither is named. "b" keeps
// its first place although it occurs twice, and creating "a" again does not move it to the end.
TEST(Listings, SectionNamesInTextOrderThenCreated) {
  IniDocument doc = load("[b]\n[DEFAULT]\n[a]\n[b]\n[c]\n", Source::with_default);
  doc.create_section("0");
  doc.create_section("a");
  EXPECT_EQ(doc.section_names(), (std::vector<std::string>{"b", "a", "c", "0"}));
}

// ---------------------------------------------------------------------------------------------
// delete_param and delete_section

TEST(DeleteParam, RemovesTheLineAndItsContinuationLines) {
  IniDocument doc = load("[s]\na = 1\nk = x\n  y\n\tz\n# c\nb = 2\n[t]\nk = 3\n");
  EXPECT_TRUE(doc.delete_param("s", "K"));
  EXPECT_EQ(doc.serialize(), "[s]\na = 1\n# c\nb = 2\n[t]\nk = 3\n");
  EXPECT_FALSE(doc.delete_param("s", "k"));
  EXPECT_THROW(static_cast<void>(doc.get_value("s", "k")), ParamNotFound);
  EXPECT_EQ(doc.get_value("t", "k"), "3");
}

// Reading takes the last line, so removing just that one would make "2" the value again, and then
// "1". Every block is therefore searched, and the headers stay even where their block is left
// empty.
TEST(DeleteParam, RemovesEveryOccurrenceSoNoOlderValueComesBack) {
  IniDocument doc = load("[s]\na = 1\n  more\n[t]\n[s]\nA = 2\nb = 3\n[s]\na = 4\n");
  EXPECT_TRUE(doc.delete_param("s", "a"));
  EXPECT_EQ(doc.serialize(), "[s]\n[t]\n[s]\nb = 3\n[s]\n");
  EXPECT_THROW(static_cast<void>(doc.get_value("s", "a")), ParamNotFound);
  EXPECT_EQ(doc.section_items("s"), (Items{{"b", "3"}}));
  doc.set_value("s", "a", "5");
  EXPECT_EQ(doc.get_value("s", "a"), "5");
}

// The place for a new line has to move back when the last parameter goes: to below "a", not to
// where "b" was, and to below the header once no parameter is left. The comments stay below it in
// both cases.
TEST(DeleteParam, NewParameterThenFollowsTheLastRemainingOne) {
  IniDocument doc = load("[s]\na = 1\n# about b\nb = 2\n  more\n# tail\n");
  doc.delete_param("s", "b");
  doc.set_value("s", "c", "3");
  EXPECT_EQ(doc.serialize(), "[s]\na = 1\nc = 3\n# about b\n# tail\n");
  doc.delete_param("s", "a");
  doc.delete_param("s", "c");
  doc.set_value("s", "d", "4");
  EXPECT_EQ(doc.serialize(), "[s]\nd = 4\n# about b\n# tail\n");
}

// The answer is false because "s" has no line of its own, and the global line must not be removed
// on its behalf. Deleting it from DEFAULT leaves the empty header standing.
TEST(DeleteParam, InheritedParameterIsNotTheSections) {
  IniDocument doc = load("[DEFAULT]\na = 1\n[s]\n");
  EXPECT_FALSE(doc.delete_param("s", "a"));
  EXPECT_TRUE(doc.delete_param("DEFAULT", "a"));
  EXPECT_FALSE(doc.delete_param("DEFAULT", "a"));
  EXPECT_EQ(doc.serialize(), "[DEFAULT]\n[s]\n");
}

// A missing section is a failure and a missing parameter is not. DEFAULT falls under the second
// case even without a header, because it counts as existing.
TEST(DeleteParam, MissingSectionFails) {
  IniDocument doc = load("[s]\n");
  try {
    doc.delete_param("t", "k");
    ADD_FAILURE() << "deleted";
  } catch (const SectionNotFound& e) {
    EXPECT_EQ(e.section, "t");
  }
  EXPECT_FALSE(doc.delete_param("DEFAULT", "k"));
}

// Both blocks go, with their comments and blank lines up to the next header. Unlike deleting a
// parameter, a section that is missing or already gone gives false and no failure.
TEST(DeleteSection, RemovesHeaderAndEveryLineWithin) {
  IniDocument doc = load("[a]\nx = 1\n[s]\n; c\nk = v\n  more\n\n[b]\ny = 2\n[s]\nl = 1\n");
  EXPECT_TRUE(doc.delete_section("s"));
  EXPECT_EQ(doc.serialize(), "[a]\nx = 1\n[b]\ny = 2\n");
  EXPECT_FALSE(doc.section_exists("s"));
  EXPECT_EQ(doc.section_names(), (std::vector<std::string>{"a", "b"}));
  EXPECT_THROW(static_cast<void>(doc.get_value("s", "k")), SectionNotFound);
  EXPECT_FALSE(doc.delete_section("s"));
  EXPECT_FALSE(doc.delete_section("missing"));
}

// The blank line in front of "  [c]" belonged to "b" and goes with it. Below "x = 1" the indented
// header would then read as a second line of that value, so a blank line is kept there, even by
// the tidying, and reading again still finds both sections.
TEST(DeleteSection, IndentedHeaderBelowDoesNotJoinTheValueAbove) {
  IniDocument doc = load("[a]\nx = 1\n[b]\n\n  [c]\n  z = 3\n");
  doc.delete_section("b");
  doc.tidy_layout();
  EXPECT_EQ(doc.serialize(), "[a]\nx = 1\n\n  [c]\n  z = 3\n");
  EXPECT_EQ(load(doc.serialize()).section_names(), (std::vector<std::string>{"a", "c"}));
}

// The new section is a different one at the end of the text: it takes neither the old place nor
// the old parameters, and gets a blank line above although the text had no final line break.
TEST(DeleteSection, RecreatedSectionStartsEmptyAtTheEnd) {
  IniDocument doc = load("[s]\nk = v\n[t]\nx = 1");
  doc.delete_section("s");
  doc.create_section("s");
  EXPECT_EQ(doc.section_names(), (std::vector<std::string>{"t", "s"}));
  EXPECT_THROW(static_cast<void>(doc.get_value("s", "k")), ParamNotFound);
  doc.set_value("s", "k", "w");
  EXPECT_EQ(doc.serialize(), "[t]\nx = 1\n\n[s]\nk = w\n");
}

// A lookup by name tries the section after the last one found first: a removed section there is
// not found, and the one created in its place later is.
TEST(DeleteSection, SectionAfterTheLastFoundIsFoundOnlyWhileThere) {
  IniDocument doc = load("[a]\nk = 1\n[b]\nk = 2\n[c]\nk = 3\n");
  // Finding "a" first makes "b" the next section to be tried, which is the one removed in the
  // following step.
  EXPECT_EQ(doc.get_value("a", "k"), "1");
  doc.delete_section("b");
  EXPECT_EQ(doc.get_value("a", "k"), "1");
  EXPECT_FALSE(doc.section_exists("b"));
  doc.create_section("b");
  EXPECT_EQ(doc.get_value("a", "k"), "1");
  EXPECT_TRUE(doc.section_exists("b"));
  // The new "b" has no lines, so finding the removed section's record instead would show here as
  // the old value 2.
  EXPECT_THROW(static_cast<void>(doc.get_value("b", "k")), ParamNotFound);
  EXPECT_EQ(doc.get_value("c", "k"), "3");
}

// The blank line made for the new header has to go as well, which takes the tidying: after it the
// text is as it was loaded.
TEST(DeleteSection, CreatedSectionCanBeRemoved) {
  IniDocument doc = load("[a]\n");
  doc.create_section("s");
  doc.set_value("s", "k", "v");
  EXPECT_TRUE(doc.delete_section("s"));
  EXPECT_FALSE(doc.section_exists("s"));
  doc.tidy_layout();
  EXPECT_EQ(doc.serialize(), "[a]\n");
}

TEST(DeleteSection, DefaultIsNeverRemoved) {
  IniDocument doc = load("[DEFAULT]\na = 1\n");
  EXPECT_FALSE(doc.delete_section("DEFAULT"));
  EXPECT_EQ(doc.get_value("DEFAULT", "a"), "1");
}

// ---------------------------------------------------------------------------------------------
// tidy_layout

TEST(TidyLayout, RemovedSectionLeavesNoBlankRunOrEdgeBehind) {
  struct Row {
    std::string name;
    std::string text;
    std::vector<std::string> removed;
    std::string after;
  };
  // Only blank lines beside a removed section are touched. With "b" gone from between two blank
  // lines, one remains; at either end of the text none does. A run that was there before and that
  // the removal did not lengthen keeps its length, and so does a blank line at the start. A
  // comment above a removed header stays, since it belongs to the section before.
  for (const Row& row : std::vector<Row>{
           {"middle",
            "[a]\nx = 1\n\n[b]\ny = 2\n\n[c]\nz = 3\n",
            {"b"},
            "[a]\nx = 1\n\n[c]\nz = 3\n"},
           {"last", "[a]\nx = 1\n\n[b]\ny = 2\n", {"b"}, "[a]\nx = 1\n"},
           {"last_with_blank_lines", "[a]\nx = 1\n\n\n[b]\ny = 2\n\n", {"b"}, "[a]\nx = 1\n"},
           {"first", "[a]\nx = 1\n\n[b]\ny = 2\n", {"a"}, "[b]\ny = 2\n"},
           {"first_after_blank_start", "\n[a]\nx = 1\n[b]\n", {"a"}, "\n[b]\n"},
           {"after_prelude", "# c\n\n[a]\nx = 1\n\n[b]\n", {"a"}, "# c\n\n[b]\n"},
           {"comment_above_stays",
            "[a]\nx = 1\n\n# about b\n[b]\ny = 2\n\n[c]\n",
            {"b"},
            "[a]\nx = 1\n\n# about b\n[c]\n"},
           {"older_runs_stay",
            "[a]\n\n\n\nx = 1\n\n\n[b]\n[c]\n",
            {"b"},
            "[a]\n\n\n\nx = 1\n\n\n[c]\n"},
           {"two_sections", "[a]\n\n[b]\n\n[c]\n\n[d]\n\n", {"b", "d"}, "[a]\n\n[c]\n"},
           {"every_section", "\n[a]\nx = 1\n\n[b]\n", {"a", "b"}, ""},
           {"repeated_header", "[a]\n\n[b]\n\n[c]\n\n[b]\nk = 1\n", {"b"}, "[a]\n\n[c]\n"},
           {"no_final_newline", "[a]\nx = 1\n\n[b]\ny = 2", {"b"}, "[a]\nx = 1\n"},
       }) {
    SCOPED_TRACE(row.name);
    IniDocument doc = load(row.text);
    for (const std::string& section : row.removed) EXPECT_TRUE(doc.delete_section(section));
    doc.tidy_layout();
    EXPECT_EQ(doc.serialize(), row.after);
    // Tidying must settle at once. A second pass finds no removal left to act on.
    doc.tidy_layout();
    EXPECT_EQ(doc.serialize(), row.after) << "a second tidy changed the text";
  }
}

// The header that the load put in front is not a section that can be removed, so it stays when the
// rest is gone, and the blank line that followed "a" does not remain below it.
TEST(TidyLayout, AddedDefaultHeaderStaysFirst) {
  IniDocument doc = load("[a]\nx = 1\n\n[b]\ny = 2\n", Source::with_default);
  doc.delete_section("a");
  doc.tidy_layout();
  EXPECT_EQ(doc.serialize(), "[DEFAULT]\n[b]\ny = 2\n");
  doc.delete_section("b");
  doc.tidy_layout();
  EXPECT_EQ(doc.serialize(), "[DEFAULT]\n");
}

TEST(TidyLayout, CreatedSectionKeepsTheLinesBeforeItsHeader) {
  // Tidying after a removal leaves the lines that the new header would have had, had the removed
  // section never been.
  struct Row {
    std::string name;
    std::string text;
    std::string removed;
    std::string after;  // after create_section("n"), delete_section(removed), tidy_layout()
  };
  // The new header brings its own blank line, and the removed section may leave another one above
  // it. Together they shrink to one, or to none where the new section ends up first in the text.
  for (const Row& row : std::vector<Row>{
           {"removed_last", "[a]\nx = 1\n\n[b]\ny = 2\n", "b", "[a]\nx = 1\n\n[n]\n"},
           {"removed_last_no_final_newline", "[a]\nx = 1\n\n[b]\ny = 2", "b",
            "[a]\nx = 1\n\n[n]\n"},
           {"removed_only", "[a]\nx = 1\n", "a", "[n]\n"},
           {"removed_created", "[a]\nx = 1\n", "n", "[a]\nx = 1\n"},
       }) {
    SCOPED_TRACE(row.name);
    IniDocument doc = load(row.text);
    doc.create_section("n");
    doc.delete_section(row.removed);
    doc.tidy_layout();
    EXPECT_EQ(doc.serialize(), row.after);
  }
}

// Deleting a parameter does not count as removing a section, so its neighbours stay apart: the
// three blank lines above "x" and the one below it stand together as four.
TEST(TidyLayout, ChangesNothingWithoutARemovedSection) {
  const std::string text = "\n\n[a]\n\n\n\nx = 1\n\n[b]\n\n";
  IniDocument doc = load(text);
  doc.delete_param("a", "x");
  doc.tidy_layout();
  EXPECT_EQ(doc.serialize(), "\n\n[a]\n\n\n\n\n[b]\n\n");
}

// ---------------------------------------------------------------------------------------------
// Indexing on first use and the loaded lines that share a record

// A section is indexed when it is first used, whatever the run did to other sections before:
// repeated names mean the same either way.
TEST(FirstUse, RepeatedNamesMeanTheSameWhateverCameFirst) {
  const std::string text =
      "[DEFAULT]\ng = 0\n[s]\na = 1\n  more\n[t]\nb = 1\n[s]\nA = 2\nc = 3\n[s]\na = 4\n";
  struct Row {
    std::string name;
    std::function<void(IniDocument&)> before;
  };
  // Each step leaves "s" alone but uses or moves something else first: the other section's index,
  // the lines between the blocks, the end of the text or the global parameters.
  for (const Row& row : std::vector<Row>{
           {"nothing", [](IniDocument&) {}},
           {"other_section_edited", [](IniDocument& doc) { doc.set_value("t", "a", "9"); }},
           {"other_section_removed",
            [](IniDocument& doc) {
              doc.delete_section("t");
              doc.tidy_layout();
            }},
           {"section_created",
            [](IniDocument& doc) {
              doc.create_section("u");
              doc.set_value("u", "a", "9");
            }},
           {"default_listed",
            [](IniDocument& doc) { EXPECT_EQ(doc.get_value("t", "g"), "0"); }},
       }) {
    SCOPED_TRACE(row.name);
    IniDocument doc = load(text);
    row.before(doc);
    EXPECT_EQ(doc.get_value("s", "a"), "4");
    // The last "a" stands below "c", which puts it second in the list, and the global parameter
    // comes last.
    EXPECT_EQ(doc.section_items("s"), (Items{{"c", "3"}, {"a", "4"}, {"g", "0"}}));
    doc.set_value("s", "a", "5");
    EXPECT_EQ(doc.get_value("s", "a"), "5");
    doc.set_value("s", "d", "6");
    // By now the name stands on three lines in three blocks, the last one edited and the first
    // with a continuation. All have to go, the "more" line included.
    EXPECT_TRUE(doc.delete_param("s", "a"));
    EXPECT_THROW(static_cast<void>(doc.get_value("s", "a")), ParamNotFound);
    const std::string written = doc.serialize();
    for (const char* gone : {"a = 1\n", "more", "A = 2", "a = 4", "a = 5"}) {
      EXPECT_EQ(written.find(gone), std::string::npos) << gone << " in " << written;
    }
    // "d" was added below "a = 5" in the third block, so when that line goes it must stay there,
    // directly below the header, and not move up to "c".
    EXPECT_NE(written.find("c = 3\n[s]\nd = 6\n"), std::string::npos) << written;
  }
}

// Lines that come from the text share records until they are needed one by one; a source that
// hands out copies gives every line a record of its own from the start. Both must behave alike
// under every edit.
TEST(FirstUse, SharedRecordsBehaveAsLinesOfTheirOwn) {
  using Edit = std::function<void(IniDocument&)>;
  // Each edit names sections and parameters through the document's own lists, so that it runs on
  // any text, even one without a section. The lists are copies and stay good while the loop
  // changes the document.
  const std::vector<std::pair<std::string, Edit>> edits = {
      {"get_and_list",
       [](IniDocument& doc) {
         for (const std::string& name : doc.section_names()) {
           for (const Item& item : doc.section_items(name)) {
             EXPECT_EQ(doc.get_value(name, item.first), item.second);
           }
         }
       }},
      {"set_existing_and_new",
       [](IniDocument& doc) {
         for (const std::string& name : doc.section_names()) {
           doc.set_value(name, "k", "new");
           doc.set_value(name, "added", "x\ny");
         }
       }},
      {"delete_params",
       [](IniDocument& doc) {
         for (const std::string& name : doc.section_names()) {
           for (const Item& item : doc.section_items(name)) doc.delete_param(name, item.first);
         }
       }},
      {"delete_first_section_and_tidy",
       [](IniDocument& doc) {
         const std::vector<std::string> names = doc.section_names();
         if (!names.empty()) doc.delete_section(names.front());
         doc.tidy_layout();
       }},
      {"delete_unused_section_then_set",
       [](IniDocument& doc) {
         const std::vector<std::string> names = doc.section_names();
         if (names.size() > 1) doc.delete_section(names[1]);
         if (!names.empty()) doc.set_value(names.front(), "k", "v2");
         doc.tidy_layout();
       }},
      {"create_and_set",
       [](IniDocument& doc) {
         doc.create_section("new");
         doc.set_value("new", "k", "v");
         // Most texts have no global header, so this also makes one above the first section, whose
         // lines are still shared at that point.
         doc.set_value("DEFAULT", "g", "1");
       }},
  };
  std::vector<std::string> texts;
  for (const RoundTrip& row : round_trip_texts()) texts.push_back(row.text);
  texts.insert(texts.end(), {"[a]\rk = v\r\r\n\n[b]\rx = 1\r\r[c]\r\n  [d]\n",
                             "[a]\nk = v\n[b]\n\n  # indented\n  k = w\n[c]\nk = 1\n  more\n",
                             "[a]\r\n\r\n[b]\r\nk = 1\r\n\r\n\r\n[c]\r\n"});
  for (const std::string& text : texts) {
    for (const auto& [name, edit] : edits) {
      SCOPED_TRACE(name + " on " + text.substr(0, 60));
      IniDocument shared = load(text);
      IniDocument own;
      ScratchSource source(std::make_shared<const std::string>(text));
      own.load(source);
      edit(shared);
      edit(own);
      // The expected text is whatever the other document writes, so no row has to spell it out.
      // What a given edit should produce is checked by the tests above.
      EXPECT_EQ(shared.serialize(), own.serialize());
      EXPECT_EQ(shared.section_names(), own.section_names());
    }
  }
}

// A text buffer would give "[s]\r\n" as one line, but this source cuts it into "[s]\r" and a blank
// line "\n". The views lie next to each other in the text, so a document that joins neighbours
// must still remember where the cuts were.
TEST(FirstUse, LinesCutFromTheTextStayAsTheSourceCutThem) {
  const std::vector<std::string> lines = {"[s]\r", "\n", "k = v\r", "\n", "x = 1\r", "\n"};
  std::string text;
  std::vector<std::size_t> sizes;
  for (const std::string& line : lines) {
    text += line;
    sizes.push_back(line.size());
  }
  IniDocument cut;
  CutSource source(std::make_shared<const std::string>(text), sizes);
  cut.load(source);
  IniDocument copied = load_lines(lines);
  for (IniDocument* doc : {&cut, &copied}) {
    // Written before and after a lookup, because reading a value may split the shared lines into
    // records of their own, which must not change a byte.
    EXPECT_EQ(doc->serialize(), text);
    EXPECT_EQ(doc->get_value("s", "k"), "v");
    EXPECT_EQ(doc->serialize(), text);
    doc->set_value("s", "k", "w");
  }
  EXPECT_EQ(cut.serialize(), copied.serialize());
}

// ---------------------------------------------------------------------------------------------
// The document as a value

TEST(Document, MovedDocumentKeepsItsText) {
  IniDocument doc = load("[s]\nk = v\n");
  // The lines are views into the text and the section is found through the index, so the edit
  // after the move shows that both came along. The assignment then has to carry over the edited
  // line as well.
  IniDocument moved(std::move(doc));
  moved.set_value("s", "k", "w");
  IniDocument assigned;
  assigned = std::move(moved);
  EXPECT_EQ(assigned.serialize(), "[s]\nk = w\n");
}

// The source and the test's own share of the text are gone when the document is read, so the
// document must hold a share itself to keep its views good.
TEST(Document, OutlivesTheSourceItWasLoadedFrom) {
  IniDocument doc;
  {
    auto text = std::make_shared<const std::string>("[s]\nk = v\n");
    TextBuffer buffer(text);
    doc.load(buffer);
  }
  EXPECT_EQ(doc.serialize(), "[s]\nk = v\n");
  EXPECT_EQ(doc.get_value("s", "k"), "v");
}

// A text of a few megabytes takes its records in blocks of huge pages; every section indexed and
// edited, as a merge does, must come out as it would from a small text.
TEST(Document, EditsInEverySectionOfALargeText) {
  std::string text;
  std::string expected;
  // A section with a five-digit number takes 67 bytes, so the text comes to about two megabytes.
  // That is what makes this test different, and a much smaller number would no longer reach the
  // blocks of records it is meant for.
  constexpr int sections = 30000;
  for (int i = 0; i < sections; ++i) {
    const std::string header = "[section" + std::to_string(i) + "]\n# about it\n";
    text += header + "first = 1\nSecond = two\n  more\nthird = 3\n\n";
    // Built beside the input so that the effect is plain: the changed value loses its "  more"
    // line, and the new parameter stands below "third" and above the blank line.
    expected += header + "first = 1\nSecond = " + std::to_string(i) +
                "\nthird = 3\nadded = " + std::to_string(i) + "\n\n";
  }
  IniDocument doc = load(text);
  for (int i = 0; i < sections; ++i) {
    const std::string section = "section" + std::to_string(i);
    doc.set_value(section, "second", std::to_string(i));
    doc.set_value(section, "added", std::to_string(i));
  }
  EXPECT_EQ(doc.serialize(), expected);
  const IniDocument again = load(expected);
  EXPECT_EQ(again.get_value("section29999", "added"), "29999");
  EXPECT_EQ(again.section_items("section12345"),
            (Items{{"first", "1"}, {"second", "12345"}, {"third", "3"}, {"added", "12345"}}));
}

// Two thousand lines are put at one place, between the header and "# end", each below the one
// before. Deleting every second one then leaves the odd numbers, and their order and the comment
// below them must hold.
TEST(Document, ManyEditsInOneSectionStayInOrder) {
  IniDocument doc = load("[s]\n# end\n");
  std::string expected = "[s]\n";
  for (int i = 0; i < 2000; ++i) {
    const std::string name = "k" + std::to_string(i);
    doc.set_value("s", name, std::to_string(i));
    expected += name + " = " + std::to_string(i) + "\n";
  }
  for (int i = 0; i < 2000; i += 2) EXPECT_TRUE(doc.delete_param("s", "k" + std::to_string(i)));
  EXPECT_EQ(doc.get_value("s", "k1999"), "1999");
  EXPECT_EQ(doc.section_items("s").size(), 1000U);
  std::string kept = "[s]\n";
  for (int i = 1; i < 2000; i += 2) {
    kept += "k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  }
  EXPECT_EQ(doc.serialize(), kept + "# end\n");
}

}  // namespace
}  // namespace brevaki::ini_document_test

namespace brevaki::ini_document_test {
namespace {

// A load that keeps some sections' lines names every section, answers for the kept ones and for
// DEFAULT's, and refuses to read the others rather than answer from lines it does not have.
TEST(KeptLines, OnlyTheKeptSectionsCanBeRead) {
  const std::string text = "g = 0\n[s]\nk = 1\n[t]\nk = 2\n[s]\nn = 3\n";
  IniDocument doc;
  TextBuffer source(std::make_shared<const std::string>(text));
  // One name keeps both blocks of "s", and the lines of DEFAULT come without being asked for,
  // including "g = 0", which stands above the first header of the text.
  doc.load(source, KeptLines{.all = false, .sections = {"s"}}, HeaderInFront::added);
  EXPECT_EQ(doc.section_names(), (std::vector<std::string>{"s", "t"}));
  EXPECT_TRUE(doc.section_exists("t"));
  EXPECT_EQ(doc.get_value("s", "k"), "1");
  EXPECT_EQ(doc.get_value("s", "n"), "3");
  EXPECT_EQ(doc.get_value("s", "g"), "0");
  EXPECT_EQ(doc.default_items(), (Items{{"g", "0"}}));
  // A logic_error and not a ParamNotFound: "t" is known by its header, so an answer of "no such
  // parameter" would be false. The caller chose not to keep those lines and should not ask.
  EXPECT_THROW(std::ignore = doc.get_value("t", "k"), std::logic_error);
  EXPECT_THROW(std::ignore = doc.section_items("t"), std::logic_error);
}

}  // namespace
}  // namespace brevaki::ini_document_test
