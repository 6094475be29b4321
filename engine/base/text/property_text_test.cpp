/*
 * Pins down the tagged property text from both sides: what CReader accepts and refuses, what
 * CWriter lays out, and that values written by one are read back by the other. SReaderOver puts a
 * literal text behind a memory stream and a reader, writtenString and readBackValue carry a single
 * value through either side, and small fakes stand in for models, events and actors. Error texts
 * are compared in full, many of them in tables that run each case on a fresh reader or writer, so
 * a changed message breaks a test even when the result is right.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <map>
#include <string>

#include "base/math/angles.h"
#include "base/core/engine_string.h"
#include "base/io/memory_stream.h"
#include "base/text/property_reader.h"
#include "base/text/property_value.h"
#include "base/text/property_writer.h"
#include "base/text/value_curve.h"
#include "base/math/vector.h"

namespace {

// A reader over a text held by the test.
struct SReaderOver {
  // in points into text and reader points at in, so the declaration order text, in, reader is also
  // the order in which they must be built. CReader's deleted copying makes this type impossible to
  // copy or move, which keeps those pointers valid.
  explicit SReaderOver(std::string t)
      : text(std::move(t)), in(text.data(), static_cast<int32_t>(text.size())), reader(&in) {}
  std::string text;
  CInStreamMemory in;
  CReader reader;
};

// Takes the length from the stream, so nothing depends on the written bytes ending in a
// terminator.
std::string streamText(const COutStreamMemory& out) {
  return std::string(reinterpret_cast<const char*>(out.getData()), static_cast<size_t>(out.getLength()));
}

// An empty value leaves the reader's value stream closed, so a stream that is not open yields ""
// here and not a failure. Reading stops at the end and at an error alike, since both are negative.
std::string remainingText(CInStream* in) {
  std::string s;
  if (in == nullptr || !in->isOpen()) return s;
  for (int32_t c = in->getChar(); c >= 0; c = in->getChar()) s += static_cast<char>(c);
  return s;
}

// Writes one string property and returns the text the writer produced.
std::string writtenString(const char* value) {
  COutStreamMemory out;
  String error;
  {
    // The inner braces destroy the writer before its output is taken, so its check for open blocks
    // has run by then.
    CWriter writer(&out);
    EXPECT_TRUE(writer.writeString("v", value, error)) << error.c_str();
  }
  return streamText(out);
}

// The value of the single property of text, read through beginProperty.
std::string readBackValue(const std::string& text) {
  SReaderOver r(text);
  String error;
  CInStream* value = r.reader.beginProperty(error);
  // EXPECT and not ASSERT, because a failing ASSERT returns without a value and this function must
  // return a string. A null stream is still handled: remainingText gives "" and endProperty adds a
  // second failure.
  EXPECT_NE(value, nullptr) << error.c_str() << " in " << text;
  const std::string result = remainingText(value);
  EXPECT_TRUE(r.reader.endProperty(error));
  return result;
}

// Fakes of the later subsystems' objects.
struct CFakeModel : IPropertyModelRef {
  bool setModelName(const char* name, String& error) override {
    model = name;
    return true;
  }
  const char* getModelName() const override { return model.c_str(); }
  std::string model;
};

struct CFakeSkinnedModel : IPropertySkinnedModel {
  bool loadModel(const char* fileName, String& error) override {
    // The one name that fails to load. Its error text must reach the caller unchanged, which
    // LaterSubsystemFailuresAreReported checks.
    if (std::string(fileName) == "missing.skn") {
      error = "No such model";
      return false;
    }
    file = fileName;
    return true;
  }
  const char* getModelName() const override { return file.c_str(); }
  std::string file;
};

struct CFakeEvent : IPropertyEventBinding {
  void setFunctionName(const char* declaration) override {
    bound = true;
    function = declaration;
  }
  // bound separates a binding that was never set, which answers null, from one set to an empty
  // declaration. The null is what leads writeEventBindingValue to fail with "NULL string".
  const char* getFunctionName() const override { return bound ? function.c_str() : nullptr; }
  bool bound = false;
  std::string function;
};

struct CFakeActorRef : IPropertyActorRef {
  // Keeps a reference to the map, so the map has to outlive the fake; the tests declare it first.
  explicit CFakeActorRef(const std::map<std::string, int>& a) : actors(a) {}
  bool setActorName(const char* name) override {
    // An empty name resets id to 0, which no map in these tests uses for an actor. An unknown name
    // leaves id as it was.
    if (name[0] == '\0') {
      id = 0;
      return true;
    }
    auto it = actors.find(name);
    if (it == actors.end()) return false;
    id = it->second;
    return true;
  }
  const char* getActorName() const override {
    // Looks up the name by id. The returned pointer belongs to the map's own key, so it stays
    // valid after the call; an id missing from the map, such as 0, gives "".
    for (const auto& [name, actorId] : actors) {
      if (actorId == id) return name.c_str();
    }
    return "";
  }
  const std::map<std::string, int>& actors;
  int id = 0;
};

// --- Reading: the examples -----------------------------------------------------

TEST(PropertyText, ReadsStringWithBlanksAroundTheTag) {
  // Blanks are dropped in three places: before the tag by skipBlanks, before the '=' by matchHead,
  // and after it by skipBlanks again. The one inside Big Bass stays.
  SReaderOver r("  Name = Big Bass\n");
  String value;
  String error;
  ASSERT_TRUE(r.reader.readString("Name", value, error)) << error.c_str();
  EXPECT_STREQ(value.c_str(), "Big Bass");
}

TEST(PropertyText, MultiLineValueKeepsQuotedBlanksAndEscapes) {
  // The quotes go but the blanks inside them stay, \= becomes a plain '=', and the closing line
  // adds nothing, so two lines joined by one line feed remain.
  EXPECT_EQ(readBackValue("v = <\n\t\"  padded  \"\n\ta\\=b\n>\n"), "  padded  \na=b");
}

TEST(PropertyText, TabIsWrittenEscapedAndReadBack) {
  // decodeValueLine refuses a raw tab inside a value, so a value with a tab survives only in its
  // escaped form.
  const std::string text = writtenString("a\tb");
  EXPECT_EQ(text, "v = a\\tb\n");
  EXPECT_EQ(readBackValue(text), "a\tb");
}

TEST(PropertyText, ValueLineLimit) {
  // 2047 characters is the longest line taken and 2048 the first refused. The 3000 case is longer
  // than the reader's line buffer as well.
  const std::string fits(2047, 'x');
  EXPECT_EQ(readBackValue("v = " + fits + "\n"), fits);

  SReaderOver r("v = " + std::string(3000, 'x') + "\n");
  String error;
  EXPECT_EQ(r.reader.beginProperty(error), nullptr);
  EXPECT_STREQ(error.c_str(),
               "Failed to read value for tag \"v\". Too may chars on a single line. 2048 chars allowed.");

  SReaderOver edge("v = " + std::string(2048, 'x') + "\n");
  String text;
  EXPECT_FALSE(edge.reader.readString("v", text, error));
}

TEST(PropertyText, SkipItemLeavesReaderAfterTheBlock) {
  // An empty block, a block with a multi-line value and two nested levels, and a plain property.
  // Reading next straight afterwards shows that the skip stopped exactly at the item's end.
  const char* texts[] = {
      "<empty>\n</empty>\nnext = 1\n",
      "<full>\n\ta = 1\n\tb = <\n\t\tx\n\t>\n\t<inner>\n\t\tc = 2\n\t\t<deeper>\n\t\t</deeper>\n\t</inner>\n</full>\n"
      "next = 1\n",
      "skipped = value\nnext = 1\n",
  };
  for (const char* text : texts) {
    SReaderOver r(text);
    String error;
    ASSERT_TRUE(r.reader.skipItem(error)) << error.c_str() << " in " << text;
    // skipItem does not push the block it skips, so the depth has not changed.
    EXPECT_EQ(r.reader.getDepth(), 0);
    int32_t next = 0;
    EXPECT_TRUE(r.reader.readInt("next", next, error)) << error.c_str();
    EXPECT_EQ(next, 1);
  }
}

TEST(PropertyText, VectorErrors) {
  // The first two texts lack a number or the commas and fail as input. The last two parse, but
  // 1e39 is beyond a float's largest value of about 3.4e38, so the vector is refused.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"v = 1, 2\n", "Failed to read from input stream"},
      {"v = 1 2 3\n", "Failed to read from input stream"},
      {"v = 1, 1e39, 3\n", "Invalid vector"},
      {"v = -1e39, 0, 0\n", "Invalid vector"},
  };
  for (const auto& c : cases) {
    SReaderOver r(c.text);
    CVector v(7, 7, 7);
    String error;
    EXPECT_FALSE(r.reader.readVector("v", v, error)) << c.text;
    EXPECT_STREQ(error.c_str(), c.error) << c.text;
    // A refused vector must leave the caller's value as it was.
    EXPECT_EQ(v.x, 7.0f);
  }
}

TEST(PropertyText, EulerAnglesInDegreesYawFirst) {
  // The text gives yaw first: the first number lands in y, the second in x and the third in z.
  // With wrap on, 270 degrees comes back as -90, that is, minus half pi.
  SReaderOver r("orientation = 90, 0, 0\nturned = 270, 45, -30\n");
  CEulerAngles e(1, 1, 1);
  String error;
  ASSERT_TRUE(r.reader.readEulerAngles("orientation", e, true, error)) << error.c_str();
  EXPECT_FLOAT_EQ(e.y, kMathHalfPi);
  EXPECT_EQ(e.x, 0.0f);
  EXPECT_EQ(e.z, 0.0f);
  ASSERT_TRUE(r.reader.readEulerAngles("turned", e, true, error)) << error.c_str();
  EXPECT_NEAR(e.y, -kMathHalfPi, 1e-6f);
  EXPECT_FLOAT_EQ(e.x, 45.0f * 0.017453292f);
  EXPECT_FLOAT_EQ(e.z, -30.0f * 0.017453292f);

  COutStreamMemory out;
  {
    CWriter writer(&out);
    // The constructor takes x, y, z, so the 90 degrees passed second come out first in the text.
    ASSERT_TRUE(writer.writeEulerAngles("orientation", CEulerAngles(0.0f, 90.0f * 0.017453292f, 0.0f), error));
  }
  EXPECT_EQ(streamText(out), "orientation = 90, 0, 0\n");
}

TEST(PropertyText, FloatForm) {
  // Two decimals, rounded, then trailing zeros and a bare point dropped: 0.006 becomes 0.01 and
  // 3.00 becomes 3, while 100 keeps its zeros. A small negative such as -0.004 rounds to 0 and
  // loses its sign too, so no "-0" comes out.
  const struct {
    float value;
    const char* text;
  } cases[] = {{2.50f, "2.5"},  {3.00f, "3"},   {-0.001f, "0"},     {-0.004f, "0"},
               {-1.25f, "-1.25"}, {0.006f, "0.01"}, {1234.567f, "1234.57"}, {100.0f, "100"}};
  for (const auto& c : cases) {
    char text[64];
    formatFloatValue(text, c.value);
    EXPECT_STREQ(text, c.text) << c.value;
  }
  COutStreamMemory out;
  String error;
  {
    CWriter writer(&out);
    ASSERT_TRUE(writer.writeFloat("speed", 2.50f, error));
  }
  EXPECT_EQ(streamText(out), "speed = 2.5\n");
}

// --- Writing ------------------------------------------------------------------------

TEST(PropertyText, WriterLayout) {
  // Each open block indents by one tab and the lines of a multi-line value by one more. Quotes
  // appear where a value line is empty or has blanks at an end, which the reader would otherwise
  // trim; the backslash in the texture name is doubled.
  COutStreamMemory out;
  String error;
  {
    CWriter w(&out);
    ASSERT_TRUE(w.beginBlock("actors", error));
    ASSERT_TRUE(w.beginBlock("boat_1", error));
    ASSERT_TRUE(w.writeString("name", "Big Bass", error));
    ASSERT_TRUE(w.writeString("notes", "first\n  second", error));
    ASSERT_TRUE(w.writeString("empty", "", error));
    ASSERT_TRUE(w.writeString("padded", " x ", error));
    ASSERT_TRUE(w.writeInt("count", -3, error));
    ASSERT_TRUE(w.writeBool("on", true, error));
    ASSERT_TRUE(w.writeHex("colour", 0xFF8000u, error));
    ASSERT_TRUE(w.writeVector("pos", CVector(1.5f, -2.0f, 0.25f), error));
    ASSERT_TRUE(w.writeTextureName("tex", "art\\wood.tga", error));
    ASSERT_TRUE(w.endBlock(error));
    ASSERT_TRUE(w.endBlock(error));
  }
  EXPECT_EQ(streamText(out),
            "<actors>\n"
            "\t<boat_1>\n"
            "\t\tname = Big Bass\n"
            "\t\tnotes = <\n"
            "\t\t\tfirst\n"
            "\t\t\t\"  second\"\n"
            "\t\t>\n"
            "\t\tempty = \"\"\n"
            "\t\tpadded = \" x \"\n"
            "\t\tcount = -3\n"
            "\t\ton = 1\n"
            "\t\tcolour = 0x00FF8000\n"
            "\t\tpos = 1.5, -2, 0.25\n"
            "\t\ttex = art\\\\wood.tga\n"
            "\t</boat_1>\n"
            "</actors>\n");
}

TEST(PropertyText, WriterEscapesSpecialCharacters) {
  EXPECT_EQ(writtenString("a\"b<c=d>e\\f"), "v = a\\\"b\\<c\\=d\\>e\\\\f\n");
  EXPECT_EQ(writtenString(""), "v = \"\"\n");
  // The trailing line feed makes a second, empty line, spelled "". The closing '>' on its own line
  // adds no line feed when read back, so the value returns as x and one line feed.
  EXPECT_EQ(writtenString("x\n"), "v = <\n\tx\n\t\"\"\n>\n");
}

TEST(PropertyText, SeventeenthNestedBlockStopsTheWriter) {
  COutStreamMemory out;
  String error;
  CWriter w(&out);
  // Sixteen is the deepest nesting allowed. The refused seventeenth call puts the writer in a
  // failed state that lasts: the later calls here get the same short message whatever they ask
  // for, whereas the reader can go on after an error.
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(w.beginBlock("b", error)) << i;
  EXPECT_FALSE(w.beginBlock("b", error));
  EXPECT_STREQ(error.c_str(), "Hierarchy is too deep. Please reconsider organization.");
  EXPECT_TRUE(w.hasFailed());
  EXPECT_FALSE(w.endBlock(error));
  EXPECT_STREQ(error.c_str(), "The stream failed on previous call");
  EXPECT_FALSE(w.writeInt("a", 1, error));
  EXPECT_STREQ(error.c_str(), "The stream failed on previous call");
  // Destroying a writer that failed is not fatal: it has reported already.
}

// One misuse of the writer: run must answer false and leave error as the text, while what only
// labels a failing case. Lambdas without captures convert to the plain function pointer.
struct SWriterErrorCase {
  const char* what;
  bool (*run)(CWriter& w, String& error);
  const char* error;
};

TEST(PropertyText, WriterErrorTexts) {
  // Cases with several steps join them with &&, so the setup calls have to succeed before the last
  // one is refused; the exact text shows which call failed. endProperty without a property has two
  // messages, one with no block open and one inside a block.
  const SWriterErrorCase cases[] = {
      {"invalid block tag", [](CWriter& w, String& e) { return w.beginBlock("a b", e); }, "Invalid tag (a b)."},
      {"null block tag", [](CWriter& w, String& e) { return w.beginBlock(nullptr, e); }, "Invalid tag ()."},
      {"long property tag",
       [](CWriter& w, String& e) { return w.beginProperty(std::string(64, 'a').c_str(), e) != nullptr; },
       "Invalid tag (aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa)."},
      {"no block", [](CWriter& w, String& e) { return w.endBlock(e); }, "No block to close"},
      {"no property", [](CWriter& w, String& e) { return w.endProperty(e); }, "No property to end"},
      {"property never started",
       [](CWriter& w, String& e) { return w.beginBlock("b", e) && w.endProperty(e); }, "Property was never started"},
      {"two properties",
       [](CWriter& w, String& e) { return w.beginProperty("a", e) && w.beginProperty("b", e); },
       "Please property was never closed"},
      {"block inside a property",
       [](CWriter& w, String& e) { return w.beginProperty("a", e) && w.beginBlock("b", e); },
       "Previous property wasn't closed"},
      {"block end inside a property",
       [](CWriter& w, String& e) { return w.beginBlock("b", e) && w.beginProperty("a", e) && w.endBlock(e); },
       "Previous property wasn't closed"},
      {"null string", [](CWriter& w, String& e) { return w.writeString("a", nullptr, e); }, "NULL string"},
      {"property at depth 16",
       [](CWriter& w, String& e) {
         // Sixteen blocks are legal, but the writer refuses a property in the innermost one, with
         // wording slightly different from that for a block. The reader does accept a property at
         // that depth.
         for (int i = 0; i < 16; ++i) {
           if (!w.beginBlock("b", e)) return false;
         }
         return w.beginProperty("a", e) != nullptr;
       },
       "Hierarchy too deep. Please reconsider organization"},
  };
  for (const SWriterErrorCase& c : cases) {
    // A fresh writer for each case, since a failed one refuses further calls.
    COutStreamMemory out;
    CWriter w(&out);
    String error;
    EXPECT_FALSE(c.run(w, error)) << c.what;
    EXPECT_STREQ(error.c_str(), c.error) << c.what;
    EXPECT_TRUE(w.hasFailed()) << c.what;
  }
}

TEST(PropertyText, WriterFailsWhenTheOutputFails) {
  // The stream writes into a fixed buffer of 8 bytes, too small for the tag, the '=' and the
  // value, so the failure comes from the output and not from the arguments.
  char small[8];
  COutStreamMemory out(small, sizeof(small));
  CWriter w(&out);
  String error;
  EXPECT_FALSE(w.writeString("name", "longer than eight", error));
  EXPECT_STREQ(error.c_str(), "Failed to write to output stream");
  EXPECT_TRUE(w.hasFailed());
}

TEST(PropertyText, NonFiniteValuesAreSlammedToZero) {
  COutStreamMemory out;
  String error;
  {
    CWriter w(&out);
    // One bad component zeroes the whole value, the good ones included. The call still answers
    // true and puts a notice in error, so a true result does not imply an empty error text.
    EXPECT_TRUE(w.writeVector("v", CVector(1.0f, NAN, 2.0f), error));
    EXPECT_STREQ(error.c_str(), "Invalid vector - slammed to zero");
    EXPECT_TRUE(w.writeEulerAngles("e", CEulerAngles(INFINITY, 0.0f, 0.0f), error));
    EXPECT_STREQ(error.c_str(), "Invalid Euler Angles - slammed to zero");
  }
  EXPECT_EQ(streamText(out), "v = 0, 0, 0\ne = 0, 0, 0\n");
}

TEST(PropertyTextDeathTest, WriterWithOpenBlocksDies) {
  // The statement runs in a child process, where leaving the braces destroys a writer with an open
  // block and no earlier failure. That ends the process with code 1 and the message, which is
  // matched as a regular expression. GoogleTest runs suites whose names end in DeathTest before
  // the others.
  EXPECT_EXIT(
      {
        COutStreamMemory out;
        String error;
        CWriter w(&out);
        w.beginBlock("open", error);
      },
      ::testing::ExitedWithCode(1), "Not all blocks were closed before dying\\.");
}

// --- Reading: items and errors ---------------------------------------------------------

struct SItemCase {
  // One text given to nextItem, with the code, tag and message expected from it. A null error
  // leaves the message unchecked, while "" demands that none was set.
  std::string text;
  int32_t code;
  const char* tag;
  const char* error;
};

TEST(PropertyText, NextItemCodesAndErrors) {
  // Blanks before a block tag are passed over, but one after it becomes part of the tag and is
  // refused. A tag of 64 characters is already too long. The last three texts sit at the head
  // limit: 2047 characters still fit and fail only when the head is judged, while one more gives
  // ePropertyItem_HeadTooLong.
  const SItemCase cases[] = {
      {"", ePropertyItem_End, "", "End of file"},
      {" \n\t\r\n ", ePropertyItem_End, "", "End of file"},
      {"<Actors>", ePropertyItem_BlockStart, "Actors", ""},
      {"<  spaced>", ePropertyItem_BlockStart, "spaced", ""},
      {"\n\t</ a.b-c_[1]>", ePropertyItem_BlockEnd, "a.b-c_[1]", ""},
      {"name\t =value", ePropertyItem_Property, "name", ""},
      {"<a b>", ePropertyItem_SyntaxError, "", "Invalid character in tag (a b)."},
      {"<tag >", ePropertyItem_SyntaxError, "", "Invalid character in tag (tag )."},
      {"a$b = 1", ePropertyItem_SyntaxError, "", "Invalid character in tag (a$b)."},
      {std::string(64, 't') + " = 1", ePropertyItem_SyntaxError, "",
       "Invalid character in tag (tttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttt)."},
      {"<>", ePropertyItem_SyntaxError, "", "No valid tag information found on the line (<>)."},
      {"</>", ePropertyItem_SyntaxError, "", "No valid tag information found on the line (</>)."},
      {"  = 5", ePropertyItem_SyntaxError, "", "No valid tag information found on the line (=)."},
      {"abc>", ePropertyItem_SyntaxError, "", "No valid tag information found on the line (abc>)."},
      {"<abc=", ePropertyItem_SyntaxError, "", "No valid tag information found on the line (<abc=)."},
      {"trailing words", ePropertyItem_SyntaxError, "",
       "No valid tag information found on the line (trailing words)."},
      {std::string(2047, 'h'), ePropertyItem_SyntaxError, "", nullptr},
      {std::string(2046, 'h') + "=", ePropertyItem_SyntaxError, "", nullptr},
      {std::string(2047, 'h') + "=", ePropertyItem_HeadTooLong, "", "Line too long. 2048 characters allowed."},
  };
  for (const SItemCase& c : cases) {
    SReaderOver r(c.text);
    // Starts with leftover text, so the comparison below shows that nextItem clears the tag on an
    // error.
    String tag("stale");
    String error;
    EXPECT_EQ(r.reader.nextItem(tag, error), c.code) << c.text.substr(0, 40);
    EXPECT_STREQ(tag.c_str(), c.tag) << c.text.substr(0, 40);
    if (c.error != nullptr) {
      EXPECT_STREQ(error.c_str(), c.error) << c.text.substr(0, 40);
    }
  }
  // A null source is accepted at construction and reported as an empty stream on use.
  CReader none(nullptr);
  String tag;
  String error;
  EXPECT_EQ(none.nextItem(tag, error), ePropertyItem_End);
  EXPECT_STREQ(error.c_str(), "Stream is empty");
}

// The reader's counterpart of SWriterErrorCase, with the text to be read added.
struct SReadErrorCase {
  const char* what;
  std::string text;
  bool (*run)(CReader& r, String& error);
  const char* error;
};

bool readV(CReader& r, String& e) {
  String s;
  return r.readString("v", s, e);
}

TEST(PropertyText, ReaderErrorTexts) {
  // The wording shows which layer refused. Problems met while decoding the text carry the prefix
  // added by expectProperty or beginProperty; those found while converting a decoded value, such
  // as "Failed to parse input string", arrive without one. Cases with several steps join them with
  // &&, so the setup has to succeed before the last call is refused.
  const SReadErrorCase cases[] = {
      {"bad escape", "v = a\\qb\n", readV, "Failed to parse the value. Invalid escape character (q)."},
      {"quote", "v = a\"b\n", readV, "Failed to parse the value. Unexpected character in value"},
      {"equals", "v = a=b\n", readV, "Failed to parse the value. Unexpected character in value"},
      {"less", "v = a<b\n", readV, "Failed to parse the value. Unexpected character in value"},
      {"greater", "v = a>b\n", readV, "Failed to parse the value. Unexpected character in value"},
      {"tab", "v = a\tb\n", readV, "Failed to parse the value. Unexpected character in value"},
      {"trailing backslash", "v = ab\\\n", readV, "Failed to parse the value. Unexpected character in value"},
      {"unterminated multi-line", "v = <\nabc\ndef\n", readV, "Failed to parse the value. End of file."},
      {"nothing after =", "v =", readV, "Failed to parse the value. End of file."},
      {"only blanks after =", "v =  \n\t", readV, "Failed to parse the value. End of file."},
      {"empty first line", "v = <\n\"\"\nx\n>\n", readV, "Failed to read from input stream"},
      {"other tag", "other = 1\n", readV, "Tag mis-match, found (\"other\"), expecting (\"v\")"},
      {"block instead", "<blk>\n", readV, "Parse error. Next item is not a property. blk"},
      {"end of text", "", readV, "Parse error. Next item is not a property. End of file"},
      {"int needs a name", "v = 1\n",
       [](CReader& r, String& e) {
         int32_t i;
         return r.readInt(nullptr, i, e);
       },
       "Tag mis-match, found (\"v\"), expecting (\"\")"},
      {"int", "v = abc\n",
       [](CReader& r, String& e) {
         int32_t i;
         return r.readInt("v", i, e);
       },
       "Failed to parse input string"},
      {"empty int", "v = \"\"\n",
       [](CReader& r, String& e) {
         int32_t i;
         return r.readInt("v", i, e);
       },
       "Failed to parse input string"},
      {"bool", "v = yes\n",
       [](CReader& r, String& e) {
         bool b;
         return r.readBool("v", b, e);
       },
       "Failed to parse input string"},
      {"float", "v = x\n",
       [](CReader& r, String& e) {
         float f;
         return r.readFloat("v", f, e);
       },
       "Failed to read from input stream"},
      {"hex without prefix", "v = 12\n",
       [](CReader& r, String& e) {
         uint32_t u;
         return r.readHex("v", u, e);
       },
       "Failed to read from input stream"},
      {"euler", "v = 1, 2\n",
       [](CReader& r, String& e) {
         CEulerAngles a;
         return r.readEulerAngles("v", a, false, e);
       },
       "Invalid Euler Angles"},
      {"euler overflow", "v = 1, 2, 1e39\n",
       [](CReader& r, String& e) {
         CEulerAngles a;
         return r.readEulerAngles("v", a, false, e);
       },
       "Invalid Euler Angles"},
      {"texture name", "v = " + std::string(64, 'n') + "\n",
       [](CReader& r, String& e) {
         char name[kTextureNameSize];
         return r.readTextureName("v", name, e);
       },
       "Filename is too long to be stored as a texture name"},
      {"char array", "v = abcd\n",
       [](CReader& r, String& e) {
         // The size passed below counts the terminator, so four bytes take three characters and
         // abcd is one too many.
         char buffer[4];
         return r.readCharArray("v", buffer, 4, e);
       },
       "Input value is too long. 3 characters allowed"},
      {"string", "v = " + std::string(2047, 's') + "x\n", readV,
       "Failed to parse the value. Too may chars on a single line. 2048 chars allowed."},
      {"curve", "v = 1\n",
       [](CReader& r, String& e) {
         CDynamicFloat d;
         return r.readDynamicFloat("v", d, e);
       },
       "Corrupt CDynamicFloat"},
      {"block start", "v = 1\n", [](CReader& r, String& e) { return r.readBlockStart(nullptr, e); },
       "Expected block start but instead found 'v'"},
      {"block start at end", "</x>\n", [](CReader& r, String& e) { return r.readBlockStart("x", e); },
       "Expected block start but instead found 'x'"},
      {"skip block end", "</a>\n", [](CReader& r, String& e) { return r.skipItem(e); },
       "Next item is neither a block start nor a property"},
      {"end property", "v = 1\n", [](CReader& r, String& e) { return r.endProperty(e); }, "Wasn't reading a property"},
      {"begin on a block", "<b>\n", [](CReader& r, String& e) { return r.beginProperty(e) != nullptr; },
       "Next thing is not a property"},
      {"begin twice", "a = 1\nb = 2\n",
       [](CReader& r, String& e) { return r.beginProperty(e) != nullptr && r.beginProperty(e) != nullptr; },
       "Property stream already in use"},
      {"block end while open", "<b>\na = 1\n</b>\n",
       [](CReader& r, String& e) {
         // The open value blocks the end of the block as well, before anything more is taken from
         // the source.
         return r.readBlockStart("b", e) && r.beginProperty(e) != nullptr && r.readBlockEnd(e);
       },
       "Property stream already in use"},
      {"begin unterminated", "v = <\nabc\n", [](CReader& r, String& e) { return r.beginProperty(e) != nullptr; },
       "Failed to read value for tag \"v\". End of file."},
      {"block end at end of text", "<b>\na = 1\n",
       [](CReader& r, String& e) { return r.readBlockStart("b", e) && r.readBlockEnd(e); }, "End of file"},
      {"find missing block", "<a>\n</a>\n", [](CReader& r, String& e) { return r.findBlock("z", e); },
       "End of file"},
  };
  for (const SReadErrorCase& c : cases) {
    SReaderOver r(c.text);
    String error;
    EXPECT_FALSE(c.run(r.reader, error)) << c.what;
    EXPECT_STREQ(error.c_str(), c.error) << c.what;
  }
}

TEST(PropertyText, NextItemRefusedWhileValueOpen) {
  SReaderOver r("a = 1\nb = 2\n");
  String error;
  ASSERT_NE(r.reader.beginProperty(error), nullptr);
  String tag;
  EXPECT_EQ(r.reader.nextItem(tag, error), ePropertyItem_ValueOpen);
  EXPECT_STREQ(error.c_str(), "Property stream already in use");
  // beginProperty took the whole of a = 1 from the source, so ending it without reading the value
  // still leaves the reader at b.
  ASSERT_TRUE(r.reader.endProperty(error));
  EXPECT_EQ(r.reader.nextItem(tag, error), ePropertyItem_Property);
  EXPECT_STREQ(tag.c_str(), "b");
}

TEST(PropertyText, BlockStartWithOtherTagStillEnters) {
  SReaderOver r("<Found>\n</Found>\n");
  String error;
  // A different tag is reported but not refused: the result is true, the block is entered, and
  // only error tells of the mismatch.
  EXPECT_TRUE(r.reader.readBlockStart("expected", error));
  EXPECT_STREQ(error.c_str(), "Expected block 'expected' but found block 'Found'");
  EXPECT_EQ(r.reader.getDepth(), 1);
  EXPECT_STREQ(r.reader.getTag(0), "Found");
  error = "";
  EXPECT_TRUE(r.reader.readBlockEnd(error));
  EXPECT_EQ(r.reader.getDepth(), 0);

  SReaderOver cased("<ACTORS>\n</actors>\n");
  // Cleared by hand, since a matching block start leaves error as it was. ACTORS matches actors
  // because tags are compared without regard to case.
  error = "";
  EXPECT_TRUE(cased.reader.readBlockStart("actors", error));
  EXPECT_TRUE(error.isEmpty());
}

TEST(PropertyText, ReadBlockEndSkipsTheRest) {
  SReaderOver r(
      "<outer>\n\ta = 1\n\tb = <\n\t\tx\n\t>\n\t<inner>\n\t\t<x>\n\t\t</x>\n\t</inner>\n</outer>\n"
      "after = 5\n");
  String error;
  ASSERT_TRUE(r.reader.readBlockStart("outer", error));
  int32_t a = 0;
  ASSERT_TRUE(r.reader.readInt("a", a, error));
  // Only a has been read so far. The multi-line b and the nested inner and x go by inside
  // readBlockEnd, and reading after shows that it stopped at the end of outer and not at an inner
  // one.
  ASSERT_TRUE(r.reader.readBlockEnd(error)) << error.c_str();
  EXPECT_EQ(r.reader.getDepth(), 0);
  int32_t after = 0;
  ASSERT_TRUE(r.reader.readInt("after", after, error));
  EXPECT_EQ(after, 5);
}

TEST(PropertyText, PeekItemConsumesNothing) {
  SReaderOver r("  <level>\n");
  String tag;
  String error;
  // Taken before the leading blanks, which nextItem consumes too; peekItem has to bring the source
  // back over them as well as over the head.
  const int32_t before = r.reader.tell();
  EXPECT_EQ(r.reader.peekItem(tag, error), ePropertyItem_BlockStart);
  EXPECT_STREQ(tag.c_str(), "level");
  EXPECT_EQ(r.reader.tell(), before);
  EXPECT_TRUE(r.reader.readBlockStart("level", error));
  // seek answers non-zero on success, so its result is not the position reached; tell gives that.
  EXPECT_NE(r.reader.seek(0, 0), 0);
  EXPECT_EQ(r.reader.tell(), 0);
}

TEST(PropertyText, FindBlockWalksInAndOut) {
  SReaderOver r(
      "<level>\n\tname = x\n\t<sky>\n\t\tcolour = 1\n\t</sky>\n</level>\n<world>\n\t<actors>\n\t\tn = 2\n\t</actors>\n"
      "</world>\n");
  String error;
  // The walk enters level and sky, skips their properties, leaves both again and finds actors
  // inside world. Depth 2 with world and actors on the stack shows that the blocks left behind
  // were popped.
  ASSERT_TRUE(r.reader.findBlock("ACTORS", error)) << error.c_str();
  EXPECT_EQ(r.reader.getDepth(), 2);
  EXPECT_STREQ(r.reader.getTag(0), "world");
  EXPECT_STREQ(r.reader.getTag(1), "actors");
  int32_t n = 0;
  EXPECT_TRUE(r.reader.readInt("n", n, error));
  EXPECT_EQ(n, 2);
}

// Builds the given number of blocks, each inside the one before, with a single property in the
// innermost, so a reader meets that many block starts before anything else.
std::string nestedBlocks(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<b>\n";
  text += "v = 1\n";
  for (int i = 0; i < depth; ++i) text += "</b>\n";
  return text;
}

TEST(PropertyText, ReaderRefusesTheSeventeenthNestedBlock) {
  {
    // The limit counts blocks alone: at depth 16 the reader can still take a property.
    SReaderOver r(nestedBlocks(16));
    String error;
    for (int i = 0; i < 16; ++i) ASSERT_TRUE(r.reader.readBlockStart("b", error)) << i;
    int32_t v = 0;
    EXPECT_TRUE(r.reader.readInt("v", v, error));
  }
  {
    SReaderOver r(nestedBlocks(17));
    String error;
    for (int i = 0; i < 16; ++i) ASSERT_TRUE(r.reader.readBlockStart("b", error));
    EXPECT_FALSE(r.reader.readBlockStart("b", error));
    EXPECT_STREQ(error.c_str(), "Hierarchy is too deep. Please reconsider organization.");
    // The refused block was not pushed, so the depth stays at the limit.
    EXPECT_EQ(r.reader.getDepth(), 16);
  }
  // Skipping counts nesting instead of recursing, under the same limit.
  const struct {
    int depth;
    bool ok;
  } skips[] = {{16, true}, {17, false}, {5000, false}};
  // 17 is the first depth refused, and 5000 is stopped at that same point. readBlockEnd begins
  // with one block already entered, so its count has to agree with skipItem's for the same text.
  // findBlock fails each time, at depth 16 because the text runs out and beyond that because of
  // the limit.
  for (const auto& s : skips) {
    SReaderOver r(nestedBlocks(s.depth));
    String error;
    EXPECT_EQ(r.reader.skipItem(error), s.ok) << s.depth;
    if (!s.ok) {
      EXPECT_STREQ(error.c_str(), "Hierarchy is too deep. Please reconsider organization.");
    }
    SReaderOver f(nestedBlocks(s.depth));
    EXPECT_FALSE(f.reader.findBlock("none", error));
    SReaderOver e(nestedBlocks(s.depth));
    ASSERT_TRUE(e.reader.readBlockStart("b", error));
    EXPECT_EQ(e.reader.readBlockEnd(error), s.ok) << s.depth;
  }
}

TEST(PropertyText, EmptyValues) {
  // Two spellings of an empty value: a quoted empty line and a multi-line value with no lines.
  // Both leave the value stream closed, and readString still has to replace the old text with "".
  SReaderOver r("a = \"\"\nb = <\n>\nc = \"\"\n");
  String s("stale");
  String error;
  ASSERT_TRUE(r.reader.readString("a", s, error));
  EXPECT_STREQ(s.c_str(), "");
  s = "stale";
  ASSERT_TRUE(r.reader.readString("b", s, error));
  EXPECT_STREQ(s.c_str(), "");
  // An actor reference reads an empty value as no actor.
  std::map<std::string, int> actors{{"hero", 3}};
  CFakeActorRef ref(actors);
  // Set to a real actor first, so the 0 checked below can only come from the empty name.
  ref.id = 3;
  ASSERT_TRUE(r.reader.readActorRef("c", ref, error));
  EXPECT_EQ(ref.id, 0);
}

TEST(PropertyText, MultiLineClosingRules) {
  // Text before the closing '>' joins the line before it without a line feed.
  EXPECT_EQ(readBackValue("v = <\n\tone\n\ttwo>\n"), "onetwo");
  EXPECT_EQ(readBackValue("v = <one>\n"), "one");
  // An escaped '>' at a line end does not close the value.
  EXPECT_EQ(readBackValue("v = <\n\tx\\>\n\ty\n>\n"), "x>\ny");
  // Two backslashes are one escaped backslash, so the '>' after them is bare and closes the value.
  // In x\> above, the single backslash escapes it.
  EXPECT_EQ(readBackValue("v = <\n\tx\\\\>\n"), "x\\");
  // The carriage returns before the line feeds must leave no trace in the value.
  EXPECT_EQ(readBackValue("v = <\r\n\tx\r\n>\r\n"), "x");
}

// --- Round trips of every value form ------------------------------------------------------

TEST(PropertyText, StringRoundTrips) {
  // Covers what needs care: blanks and tabs at the ends, the characters that are escaped, and line
  // feeds alone, doubled and before padded lines. A value such as end> has to come back whole,
  // without its '>' being taken for a closing bracket. The comparison uses the raw value stream
  // and not readString.
  const char* values[] = {
      "plain",        "",        " leading",          "trailing ",   "\ttabbed\t",         "a\"b'c",
      "<tag>",        "x = y",   "back\\slash\\",     "end>",        "two\nlines",         "\n",
      "a\n\nb",       "\"q\"",   "line one\n  line two  \n>", "slash / and \\/", "ends with backslash\\\nnext",
      "\"",
  };
  for (const char* value : values) {
    const std::string text = writtenString(value);
    EXPECT_EQ(readBackValue(text), value) << text;
  }
}

TEST(PropertyText, EveryValueFormRoundTrips) {
  std::map<std::string, int> actors{{"boat_1", 1}, {"hero", 2}};
  CFakeModel model;
  model.model = "props\\dock.mdl";
  CFakeSkinnedModel skinned;
  skinned.file = "chars\\angler.skn";
  CFakeEvent event;
  event.setFunctionName("void onCatch(int fish)");
  CFakeActorRef target(actors);
  target.id = 2;
  CFakeActorRef nobody(actors);
  CDynamicFloat curve;
  curve.kind = CDynamicFloat::kKindKeyFrames;
  // The times and values are short decimals that a float holds exactly, so the curve read back can
  // be compared for equality.
  curve.keyFrames.addKey(0.0f, 1.0f);
  curve.keyFrames.addKey(0.5f, -2.25f);
  CKeyFramedARGB colour;
  colour.addKey(SColorKey{0.0f, 1.0f, 0.5f, 0.25f, 0.0f});
  colour.addKey(SColorKey{2.0f, 0.0f, 0.0f, 1.0f, 1.0f});

  COutStreamMemory out;
  String error;
  {
    CWriter w(&out);
    ASSERT_TRUE(w.beginBlock("everything", error));
    ASSERT_TRUE(w.writeInt("int", INT_MIN, error));
    ASSERT_TRUE(w.writeInt("int2", INT_MAX, error));
    ASSERT_TRUE(w.writeHex("hex", 0xDEADBEEFu, error));
    ASSERT_TRUE(w.writeBool("yes", true, error));
    ASSERT_TRUE(w.writeBool("no", false, error));
    ASSERT_TRUE(w.writeFloat("float", -12.75f, error));
    ASSERT_TRUE(w.writeString("text", " Big \"Bass\" <x=y>\tz ", error));
    ASSERT_TRUE(w.writeVector("vector", CVector(1.25f, -0.5f, 300.0f), error));
    ASSERT_TRUE(w.writeEulerAngles("angles", CEulerAngles(0.25f, -1.0f, 3.0f), error));
    ASSERT_TRUE(w.writeTextureName("texture", "fx\\splash.tga", error));
    ASSERT_TRUE(w.writeActorRef("target", target, error));
    ASSERT_TRUE(w.writeActorRef("nobody", nobody, error));
    ASSERT_TRUE(w.writeDynamicFloat("curve", curve, error));
    ASSERT_TRUE(w.writeKeyFramedARGB("colour", colour, error));
    // These values go through beginProperty, a free value function and endProperty instead of one
    // named call. 4000000000 is above the largest int32_t, 2147483647, so it needs the unsigned
    // form.
    COutStream* v = w.beginProperty("unsigned", error);
    ASSERT_TRUE(v != nullptr && writeUIntValue(v, 4000000000u, error) && w.endProperty(error));
    v = w.beginProperty("model", error);
    ASSERT_TRUE(v != nullptr && writeModelRefValue(v, model, error) && w.endProperty(error));
    v = w.beginProperty("skinned", error);
    ASSERT_TRUE(v != nullptr && writeSkinnedModelValue(v, skinned, error) && w.endProperty(error));
    v = w.beginProperty("event", error);
    ASSERT_TRUE(v != nullptr && writeEventBindingValue(v, event, error) && w.endProperty(error));
    ASSERT_TRUE(w.endBlock(error)) << error.c_str();
  }

  SReaderOver r(streamText(out));
  // The reads must follow the order of the writes, because expectProperty takes the next item and
  // does not search for a name.
  CReader& reader = r.reader;
  ASSERT_TRUE(reader.readBlockStart("everything", error));
  int32_t i = 0;
  ASSERT_TRUE(reader.readInt("int", i, error));
  EXPECT_EQ(i, INT_MIN);
  ASSERT_TRUE(reader.readInt("int2", i, error));
  EXPECT_EQ(i, INT_MAX);
  uint32_t hex = 0;
  ASSERT_TRUE(reader.readHex("hex", hex, error));
  EXPECT_EQ(hex, 0xDEADBEEFu);
  bool yes = false;
  // Starts at 7, so the 0 expected later must have been stored by readBool, here in its int32_t
  // overload.
  int32_t no = 7;
  ASSERT_TRUE(reader.readBool("yes", yes, error));
  ASSERT_TRUE(reader.readBool("no", no, error));
  EXPECT_TRUE(yes);
  EXPECT_EQ(no, 0);
  float f = 0.0f;
  ASSERT_TRUE(reader.readFloat("float", f, error));
  EXPECT_EQ(f, -12.75f);
  String text;
  ASSERT_TRUE(reader.readString("text", text, error));
  EXPECT_STREQ(text.c_str(), " Big \"Bass\" <x=y>\tz ");
  CVector vec(0, 0, 0);
  ASSERT_TRUE(reader.readVector("vector", vec, error));
  EXPECT_TRUE(vec == CVector(1.25f, -0.5f, 300.0f));
  CEulerAngles angles(0, 0, 0);
  ASSERT_TRUE(reader.readEulerAngles("angles", angles, false, error));
  // Degrees with two decimals: within 0.005 degrees.
  EXPECT_NEAR(angles.x, 0.25f, 1e-4f);
  // Half of the last decimal, 0.005 degrees, is about 8.7e-5 radians, just under the tolerance of
  // 1e-4.
  EXPECT_NEAR(angles.y, -1.0f, 1e-4f);
  EXPECT_NEAR(angles.z, 3.0f, 1e-4f);
  char texture[kTextureNameSize];
  ASSERT_TRUE(reader.readTextureName("texture", texture, error));
  EXPECT_STREQ(texture, "fx\\splash.tga");
  CFakeActorRef targetBack(actors);
  ASSERT_TRUE(reader.readActorRef("target", targetBack, error));
  EXPECT_EQ(targetBack.id, 2);
  CFakeActorRef nobodyBack(actors);
  nobodyBack.id = 1;
  ASSERT_TRUE(reader.readActorRef("nobody", nobodyBack, error));
  EXPECT_EQ(nobodyBack.id, 0);
  CDynamicFloat curveBack;
  ASSERT_TRUE(reader.readDynamicFloat("curve", curveBack, error)) << error.c_str();
  EXPECT_EQ(curveBack.kind, CDynamicFloat::kKindKeyFrames);
  EXPECT_TRUE(curveBack.keyFrames == curve.keyFrames);
  CKeyFramedARGB colourBack;
  ASSERT_TRUE(reader.readKeyFramedARGB("colour", colourBack, error)) << error.c_str();
  EXPECT_TRUE(colourBack == colour);

  // From here on the tag is not asked for, so only the order ties a value to the property that was
  // written.
  CInStream* v = reader.beginProperty(error);
  uint32_t u = 0;
  ASSERT_TRUE(v != nullptr && readUIntValue(v, u, error) && reader.endProperty(error));
  EXPECT_EQ(u, 4000000000u);
  CFakeModel modelBack;
  v = reader.beginProperty(error);
  ASSERT_TRUE(v != nullptr && readModelRefValue(v, modelBack, error) && reader.endProperty(error));
  EXPECT_EQ(modelBack.model, model.model);
  CFakeSkinnedModel skinnedBack;
  v = reader.beginProperty(error);
  ASSERT_TRUE(v != nullptr && readSkinnedModelValue(v, skinnedBack, error) && reader.endProperty(error));
  EXPECT_EQ(skinnedBack.file, skinned.file);
  CFakeEvent eventBack;
  v = reader.beginProperty(error);
  ASSERT_TRUE(v != nullptr && readEventBindingValue(v, eventBack, error) && reader.endProperty(error));
  EXPECT_EQ(eventBack.function, event.function);
  ASSERT_TRUE(reader.readBlockEnd(error));
  String tag;
  // Nothing may be left after the closing tag; stray output from the writer would show here.
  EXPECT_EQ(reader.nextItem(tag, error), ePropertyItem_End);
}

TEST(PropertyText, CharArrayLargerThanALine) {
  // A field larger than a value line takes a whole line of any length the
  // value stream holds; one character beyond the field is refused.
  const std::string line(2500, 'c');
  // 2500 characters plus the terminator. The form is called on a plain memory stream, because the
  // reader takes no line of more than 2047 characters.
  char field[2501];
  String error;
  CInStreamMemory fits(line.data(), static_cast<int32_t>(line.size()));
  ASSERT_TRUE(readCharArrayValue(&fits, field, sizeof field, error)) << error.c_str();
  EXPECT_EQ(std::string(field), line);
  // The same text with one byte less to store it: the terminator takes the last place, so 2499
  // characters are the most that fit.
  CInStreamMemory over(line.data(), static_cast<int32_t>(line.size()));
  EXPECT_FALSE(readCharArrayValue(&over, field, 2500, error));
  EXPECT_STREQ(error.c_str(), "Input value is too long. 2499 characters allowed");
}

TEST(PropertyText, CarriageReturnsAreDropped) {
  // The lines end in a carriage return and a line feed, which must affect neither heads nor
  // values: name has to be exactly the eight characters of Big Bass.
  SReaderOver r("<b>\r\n\tname = Big Bass\r\n</b>\r\n");
  String error;
  String name;
  ASSERT_TRUE(r.reader.readBlockStart("b", error));
  ASSERT_TRUE(r.reader.readString("name", name, error));
  EXPECT_STREQ(name.c_str(), "Big Bass");
  EXPECT_TRUE(r.reader.readBlockEnd(error));
}

TEST(PropertyText, LaterSubsystemFailuresAreReported) {
  std::map<std::string, int> actors{{"boat_1", 1}};
  SReaderOver r("target = boat_2\nskinned = missing.skn\n");
  String error;
  CFakeActorRef ref(actors);
  // The fake only answers false; the message with the name in it comes from the value form. The
  // failed value was consumed and its stream closed, so the next read finds skinned.
  EXPECT_FALSE(r.reader.readActorRef("target", ref, error));
  EXPECT_STREQ(error.c_str(), "Failed to find actor (boat_2)");
  CFakeSkinnedModel skinned;
  EXPECT_FALSE(r.reader.readSkinnedModel("skinned", skinned, error));
  EXPECT_STREQ(error.c_str(), "No such model");

  COutStreamMemory out;
  // Never given a function, so it answers null when its name is asked for.
  CFakeEvent unbound;
  EXPECT_FALSE(writeEventBindingValue(&out, unbound, error));
  EXPECT_STREQ(error.c_str(), "NULL string");
}

}  // namespace
