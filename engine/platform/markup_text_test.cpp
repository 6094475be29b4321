/*
 * Checks markup parsing, line placement and drawing through a fake font of fixed character width,
 * so that wrap points and positions can be worked out by counting characters. The fixture connects
 * the fake to one markup object; tests parse into it and compare the runs, and some go on to place
 * the lines or draw them and read back the recorded calls. Parsing appends, so a test that reuses
 * the object clears it first unless it wants both texts. The message list is global state: button
 * names come out as their keys while it is empty, and the last test fills and then frees it.
 */
#include "platform/markup_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/io/file_system.h"
#include "base/io/temp_folder_test_util.h"
#include "platform/markup_font.h"
#include "platform/message_list.h"

namespace {

// Every character is 10 pixels wide; lines are 12 pixels high at scale 1.5,
// so a run is 18 pixels high.
class CFixedFont : public IMarkupFont {
 public:
  struct SDraw {
    int32_t x, y;
    std::string text;
    uint32_t color, shadow;
  };
  int32_t getTextWidth(const char* text) override {
    ++measures;
    // Counts bytes, so a character encoded in two UTF-8 bytes measures 20 pixels.
    return static_cast<int32_t>(strlen(text)) * 10;
  }
  int32_t getLineHeight() override { return 12; }
  float getScale() override { return 1.5f; }
  void drawText(int32_t x, int32_t y, const char* text, uint32_t color, uint32_t shadow) override {
    draws.push_back({x, y, text, color, shadow});
  }
  std::vector<SDraw> draws;
  int32_t measures = 0;
};

struct SRun {
  std::string text;
  int32_t line;
  uint32_t color;
};

// Returns copies, so the result must be fetched again after each parse and stays readable after
// clear().
std::vector<SRun> runsOf(const CMarkupText& markup) {
  std::vector<SRun> runs;
  for (const SMarkupItem& item : markup.runs()) runs.push_back({item.text, item.line, item.color});
  return runs;
}

class MarkupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The markup object took the default font when it was constructed. Setting the fake here makes
    // widths independent of that default; with no font every width would be 0 and nothing would
    // wrap.
    markup.setFont(&font);
    markup.setColor(0xFFFFFFFFu);
  }
  bool parse(const char* text, int32_t width) {
    return markup.parse(text, width, error, sizeof error);
  }
  // Declared before markup so that it outlives it: the markup and its runs hold plain pointers to
  // the font.
  CFixedFont font;
  CMarkupText markup;
  char error[256] = {};
};

}  // namespace

TEST_F(MarkupTest, NewlineEndsLineAndResetsColour) {
  ASSERT_TRUE(parse("@@color0xFF00FF00@@Hello@@ NL @@World", 1000));
  const std::vector<SRun> runs = runsOf(markup);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].text, "Hello");
  EXPECT_EQ(runs[0].line, 0);
  EXPECT_EQ(runs[0].color, 0xFF00FF00u);
  EXPECT_EQ(runs[1].text, "World");
  EXPECT_EQ(runs[1].line, 1);
  EXPECT_EQ(runs[1].color, 0xFFFFFFFFu);
  EXPECT_EQ(markup.runs()[0].height, 18);
}

TEST_F(MarkupTest, ColourTokenColoursFollowingWordsUntilExplicitBreak) {
  ASSERT_TRUE(parse("plain @@Color0xFFFF0000@@red words", 1000));
  const std::vector<SRun> runs = runsOf(markup);
  ASSERT_EQ(runs.size(), 2u);
  // The trailing blank stays because a token ended this run; only a wrap trims it.
  EXPECT_EQ(runs[0].text, "plain ");
  EXPECT_EQ(runs[0].color, 0xFFFFFFFFu);
  EXPECT_EQ(runs[1].text, "red words");
  EXPECT_EQ(runs[1].color, 0xFFFF0000u);
}

// Width 200 gives int(200 * 0.6625) = 132 usable pixels: 13 characters.
TEST_F(MarkupTest, WrapsAtLastWhiteSpaceAndKeepsColour) {
  ASSERT_TRUE(parse("@@color0x80112233@@alpha beta gamma delta", 200));
  const std::vector<SRun> runs = runsOf(markup);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].text, "alpha beta");  // "alpha beta gam" overflowed at the 'm'
  EXPECT_EQ(markup.runs()[0].width, 100);  // the blank at the end is not kept
  EXPECT_EQ(runs[1].text, "gamma delta");
  EXPECT_EQ(runs[1].line, 1);
  EXPECT_EQ(runs[1].color, 0x80112233u);  // a wrapped line keeps the colour
}

// Width 100: 66 usable pixels, six characters.
TEST_F(MarkupTest, WrapGoesBackAcrossRunsAndOverButtonNames) {
  // "ab " takes 30 pixels and "cde" fills the line to 60; 'f' would make 70 > 66. The wrap drops
  // the "cde" run, trims "ab " and resumes at the colour token.
  ASSERT_TRUE(parse("ab @@color0xFF0000FF@@cdefgh", 100));
  std::vector<SRun> runs = runsOf(markup);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].text, "ab");
  EXPECT_EQ(runs[1].text, "cdefgh");
  EXPECT_EQ(runs[1].line, 1);
  EXPECT_EQ(runs[1].color, 0xFF0000FFu);  // the token was read again after the break

  markup.clear();
  // "Go to " is 60 pixels and "BACK" 40, together over 66. A button name is not split, so it moves
  // whole to the next line.
  ASSERT_TRUE(parse("Go to @@selectButtonName@@", 100));
  runs = runsOf(markup);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].text, "Go to");
  EXPECT_EQ(runs[1].text, "BACK");
  EXPECT_EQ(runs[1].line, 1);

  markup.clear();
  ASSERT_TRUE(parse("Press @@ startbuttonname @@ now", 1000));
  runs = runsOf(markup);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[1].text, "ESC");
  EXPECT_EQ(markup.runs()[1].width, 30);
}

TEST_F(MarkupTest, LongWordsAreSplitIntoRunsOf127) {
  const std::string word(200, 'w');
  ASSERT_TRUE(parse(word.c_str(), 100000));
  ASSERT_EQ(markup.runs().count(), 2);
  EXPECT_EQ(strlen(markup.runs()[0].text), 127u);
  EXPECT_EQ(strlen(markup.runs()[1].text), 73u);
  EXPECT_EQ(markup.runs()[1].line, 0);
}

TEST_F(MarkupTest, ErrorTexts) {
  struct Case {
    const char* text;
    int32_t width;
    // Null when only the fixed start of the message is compared.
    const char* error;
  };
  // The 200 characters exceed the 127 the name scan accepts, so the closing pair is not matched
  // and the result is a syntax error, not an unknown tag. The table below keeps a pointer into
  // this string, so it must outlive it.
  const std::string longName = "x @@" + std::string(200, 'n') + "@@";
  const Case cases[] = {
      {"supercalifragilistic", 100, "Width of 66 could not fit text 'supercalifragilistic'"},
      {"ok @@bogus @@", 1000, "Unknown tag 'bogus'"},
      {"@@color0xFF00FF@@", 1000, "Unknown tag 'color0xFF00FF'"},
      {"a @@newline", 1000, "Syntax error starting at '           @@newline'"},
      {longName.c_str(), 1000, nullptr},
  };
  for (const Case& c : cases) {
    markup.clear();
    EXPECT_FALSE(parse(c.text, c.width)) << c.text;
    if (c.error) {
      EXPECT_STREQ(error, c.error);
    } else {
      EXPECT_EQ(strncmp(error, "Syntax error starting at '", 26), 0) << error;
    }
  }
  markup.clear();
  EXPECT_FALSE(parse("kept @@bogus@@", 1000));
  EXPECT_EQ(markup.runs().count(), 1);  // runs made before the error stay
}

TEST_F(MarkupTest, EmptyLinesTakeNoHeightAndDoubleNewLineLeavesAGap) {
  ASSERT_TRUE(parse("a@@nl@@@@nl@@b", 1000));
  markup.placeLines(0, 0, 1000, eTextAlignX_Left, 0);
  ASSERT_EQ(markup.runs().count(), 2);
  EXPECT_EQ(markup.runs()[1].y, 18);

  markup.clear();
  ASSERT_TRUE(parse("a@@doubleNewLine@@b", 1000));
  markup.placeLines(0, 0, 1000, eTextAlignX_Left, 0);
  EXPECT_EQ(markup.runs()[0].height, 36);
  EXPECT_EQ(markup.runs()[1].y, 36);

  // Runs of one line are aligned to its bottom.
  markup.clear();
  // The token doubles only the last run, "bb", to 36. The line is then 36 high, and "aa" with its
  // 18 starts at 36 - 18 = 18.
  ASSERT_TRUE(parse("aa@@color0xFF000000@@bb@@doubleNewLine@@", 1000));
  markup.placeLines(0, 0, 1000, eTextAlignX_Left, 0);
  EXPECT_EQ(markup.runs()[0].y, 18);
  EXPECT_EQ(markup.runs()[1].y, 0);
  EXPECT_EQ(markup.runs()[1].x, 20);
}

// Lines "ab" (20 wide) and "abcd" (40 wide), 18 high each, in a box 200
// wide referenced at (500, 300).
TEST_F(MarkupTest, ThreeAlignments) {
  struct Case {
    int32_t alignX, alignY;
    int32_t x0, y0, x1, y1;
  };
  // For the centred case the box spans 400 to 600, so "ab" starts at (1000 - 20) / 2 = 490, and
  // the 36 pixels of text start at 300 - 18 = 282.
  const Case cases[] = {
      {eTextAlignX_Left, 0, 500, 300, 500, 318},
      {eTextAlignX_Center, 1, 490, 282, 480, 300},
      {eTextAlignX_Right, 2, 480, 264, 460, 282},
  };
  ASSERT_TRUE(parse("ab@@nl@@abcd", 1000));
  for (const Case& c : cases) {
    // Positions are computed afresh on each call, so one parse serves all three cases.
    markup.placeLines(500, 300, 200, c.alignX, c.alignY);
    EXPECT_EQ(markup.runs()[0].x, c.x0);
    EXPECT_EQ(markup.runs()[0].y, c.y0);
    EXPECT_EQ(markup.runs()[1].x, c.x1);
    EXPECT_EQ(markup.runs()[1].y, c.y1);
  }
}

TEST_F(MarkupTest, DrawScalesAlphaByOpacity) {
  markup.setOpacity(0.5f);
  markup.setColor(0xFFFF0000u);
  ASSERT_TRUE(parse("red@@nl@@", 1000));
  // Runs copy colours and opacity when parsed, so these changes reach only the text parsed next;
  // "red" keeps its shadow.
  markup.setShadowColor(0);
  markup.setColor(0x40FFFFFFu);
  ASSERT_TRUE(parse("plain", 1000));
  markup.placeLines(10, 20, 100, eTextAlignX_Left, 0);
  markup.draw();
  ASSERT_EQ(font.draws.size(), 2u);
  EXPECT_EQ(font.draws[0].text, "red");
  EXPECT_EQ(font.draws[0].color, 0x7FFF0000u);   // 255 * 0.5 = 127.5, cut to 127
  EXPECT_EQ(font.draws[0].shadow, 0x7F000000u);
  EXPECT_EQ(font.draws[0].x, 10);
  EXPECT_EQ(font.draws[1].color, 0x20FFFFFFu);   // 64 * 0.5
  EXPECT_EQ(font.draws[1].shadow, 0u);
}

TEST_F(MarkupTest, ButtonNamesComeFromTheMessageListCutTo127) {
  CTestWorkingFolder folder("markup_messages");
  ASSERT_TRUE(folder.ok());
  const std::string longName(200, 'E');
  FILE* file = fopen("msglist.txt", "wb");
  ASSERT_NE(file, nullptr);
  const std::string text = std::string("Message list\r\n0\r\ndouble-byte texts\r\n0\r\nfont\r\n\"Arial\"\r\n") +
                           "\"ESC\", \"" + longName + "\"\r\n\"BACK\", \"Zur\xC3\xBC" "ck\"\r\n";
  fwrite(text.data(), 1, text.size(), file);
  // Closing writes out the buffered bytes, which must happen before the file is loaded.
  fclose(file);
  invalidateDiskPathCache();
  ASSERT_TRUE(loadMessageFile("msglist.txt"));

  ASSERT_TRUE(parse("@@startButtonName@@ @@selectButtonName@@", 100000));
  // The blank between the two tokens is a run of its own, so the second button name is at index 2.
  ASSERT_EQ(markup.runs().count(), 3);
  EXPECT_EQ(std::string(markup.runs()[0].text), std::string(127, 'E'));
  EXPECT_STREQ(markup.runs()[2].text, "Zur\xC3\xBC" "ck");
  // Later tests would otherwise get these texts in place of "ESC" and "BACK".
  freeMessages();
}
