// The legacy menu kit: type codes, bindings and the default setter, value
// editing by key, list navigation, composites, bounded texts, and drawing on
// the recording device (the focus box and the frame's nine slices).

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/io/temp_folder_test_util.h"
#include "font_writer.h"
#include "hud/hud_test_support.h"
#include "hud/legacy_menu_item.h"
#include "hud/legacy_menu_lists.h"
#include "hud/menu_manager.h"
#include "platform/key_state.h"
#include "render/bit_font.h"

namespace {

// Presses a key and lets the item read it; what is left unread is cleared.
bool press(CMenuItem& item, int32_t key) {
  // Presses left over from an earlier step would reach the item as well. The kit checks its keys
  // in a fixed order, so a stale one could win over the key under test.
  clearKeys();
  pressKey(key);
  const bool handled = item.processInput();
  clearKeys();
  return handled;
}

// Guards the rule that a derived class keeps the bits of its base, which is what lets a mask test
// stand in for a class test. For example 0x1A002 & 0xA002 gives 0xA002, so an enumerated item also
// passes as an extended text item.
TEST(LegacyMenuKit, EveryClassAnswersItsTypeCodeWithItsBasesBits) {
  struct SCase {
    std::unique_ptr<CMenuItem> item;
    uint32_t code;
    uint32_t base;
  };
  std::vector<SCase> cases;
  cases.push_back({std::make_unique<CMenuItem>(), 0x2, 0x2});
  cases.push_back({std::make_unique<CTextItem>(), 0x6, 0x2});
  cases.push_back({std::make_unique<CTextToggle>(), 0x806, 0x6});
  cases.push_back({std::make_unique<CCheckBox>(), 0xA, 0x2});
  cases.push_back({std::make_unique<CSimpleSlider>(), 0x12, 0x2});
  cases.push_back({std::make_unique<CSliderWithText>(), 0x32, 0x12});
  cases.push_back({std::make_unique<CMenuFrame>(), 0x42, 0x2});
  cases.push_back({std::make_unique<CMenuList>(), 0x82, 0x2});
  cases.push_back({std::make_unique<CMenuScrollList>(), 0x182, 0x82});
  cases.push_back({std::make_unique<CMenuTable>(), 0x202, 0x2});
  cases.push_back({std::make_unique<CMenuButtonBar>(), 0x402, 0x2});
  cases.push_back({std::make_unique<CButtonItem>(), 0x1002, 0x2});
  cases.push_back({std::make_unique<CMenuComponent>(), 0x2002, 0x2});
  cases.push_back({std::make_unique<CExtendedTextToggle>(), 0x6002, 0x2002});
  cases.push_back({std::make_unique<CExtendedTextItem>(), 0xA002, 0x2002});
  cases.push_back({std::make_unique<CEnumeratedTextItem>(), 0x1A002, 0xA002});
  cases.push_back({std::make_unique<SideScrollList>(), 0x20002, 0x2});
  // TextParagraph and BankTextItem derive straight from CMenuItem yet answer the text code 0x6.
  // That code alone therefore does not prove that an item can be cast to CTextItem.
  cases.push_back({std::make_unique<TextParagraph>(), 0x6, 0x2});
  cases.push_back({std::make_unique<BankTextItem>(), 0x6, 0x2});
  for (const SCase& c : cases) {
    EXPECT_EQ(c.item->getType(), c.code) << std::hex << c.code;
    EXPECT_EQ(c.item->getType() & c.base, c.base) << std::hex << c.code;
  }
}

TEST(LegacyMenuKit, InitGivesTheDefaults) {
  CMenuItem item;
  int32_t bound = 0;
  // The constructor has already run init once. The fields are moved off their defaults here so
  // that the second call has something to reset.
  item.setRect(10, 20, 30, 40);
  // The pointer is only stored, never read as a float: init drops the binding before getValue is
  // called.
  item.bind(kMenuDataFloat, &bound);
  item.setUserData(9);
  item.init();
  float x, y, w, h;
  item.getRect(&x, &y, &w, &h);
  EXPECT_EQ(x, 1.0f);
  EXPECT_EQ(h, 1.0f);
  item.getRect(nullptr, nullptr, &w, nullptr);  // null outs skipped
  EXPECT_EQ(item.data, nullptr);
  EXPECT_EQ(item.dataType, kMenuDataInt);
  EXPECT_EQ(item.getUserData(), 0u);
  EXPECT_EQ(item.visible, 1);
  EXPECT_EQ(item.active, 0);
  EXPECT_EQ(item.setter, &defaultMenuItemSetter);
  const uint32_t colours[6] = {0xFFFAFAFA, 0xFF004B96, 0xFFFFFFFF, 0xFF004B96, 0xFF96785A, 0xFF32281E};
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(item.colours[i], colours[i]) << i;
  EXPECT_EQ(item.getValue(), 0.0);  // unbound
}

TEST(LegacyMenuKit, TheDefaultSetterWritesByDataType) {
  int32_t i = 0;
  float f = 0.0f;
  // Starts at neither 0 nor 1, so the first bool case can only read back 0 if the byte was really
  // written.
  uint8_t b = 7;
  uint32_t u = 0;
  CMenuItem item;
  struct SCase {
    int32_t type;
    void* data;
    float value;
    double expected;
  };
  const SCase cases[] = {
      {kMenuDataInt, &i, 2.7f, 2.0},       {kMenuDataInt, &i, -2.7f, -2.0},
      {kMenuDataFloat, &f, 0.25f, 0.25},   {kMenuDataBool, &b, 0.0f, 0.0},
      {kMenuDataBool, &b, 0.001f, 1.0},    {kMenuDataBool, &b, -3.0f, 1.0},
      {kMenuDataUnsigned, &u, 3.9f, 3.0},  {kMenuDataUnsigned, &u, 4000000000.0f, 4000000000.0},
  };
  for (const SCase& c : cases) {
    item.bind(c.type, c.data);
    item.setValue(c.value);
    // The default setter answers by data type and does not compare values. The last bool case
    // writes 1 over a 1 and still counts as changed.
    EXPECT_TRUE(item.wasChanged()) << c.type << " " << c.value;
    EXPECT_EQ(item.getValue(), c.expected) << c.type << " " << c.value;
  }
  // A flag bit needs a mask, which a plain item does not have. The default setter therefore
  // refuses type 6 and leaves the word alone; only the toggle knows how to write it.
  uint32_t word = 0;
  item.bind(kMenuDataFlagBit, &word);
  item.setValue(1.0f);
  EXPECT_FALSE(item.wasChanged());
  EXPECT_EQ(word, 0u);
  item.bind(kMenuDataInt, nullptr);
  item.setValue(1.0f);
  EXPECT_FALSE(item.wasChanged());
}

TEST(LegacyMenuKitDeathTest, GetValueOfAnUnknownDataTypeIsFatal) {
  // The threadsafe style starts the test program afresh for the dying child instead of only
  // forking it, so threads already running in the parent cannot upset the child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  uint32_t word = 0;
  CMenuItem item;
  item.bind(kMenuDataFlagBit, &word);
  // Writing to an unsupported type is merely refused, but reading one ends the program. The state
  // of a bound flag bit has to be read with the toggle's getState.
  EXPECT_DEATH(item.getValue(), "CMenuItem::getValue - Unknown data type 6");
}

// The word starts with neighbouring bits set to show that they survive. The mask is 0x10: Enter
// turns 0x21 into 0x31, left clears the bit back to 0x21, right sets it again.
TEST(LegacyMenuKit, ATextToggleOnBitFourFlipsOnlyThatBit) {
  uint32_t word = 0x21;  // bits 0 and 5
  CTextToggle toggle;
  toggle.setTexts("Off", "On");
  toggle.bindBit(&word, 1u << 4);
  EXPECT_TRUE(press(toggle, kLegacyKeyEnter));
  EXPECT_EQ(word, 0x31u);
  EXPECT_TRUE(toggle.wasChanged());
  EXPECT_TRUE(press(toggle, kLegacyKeyLeft));
  EXPECT_EQ(word, 0x21u);
  EXPECT_TRUE(press(toggle, kLegacyKeyRight));
  EXPECT_EQ(word, 0x31u);
  // Handled and changed are separate answers: the key is used up even though the state was already
  // the wanted one.
  EXPECT_TRUE(press(toggle, kLegacyKeyRight));  // already set: unchanged
  EXPECT_FALSE(toggle.wasChanged());
  EXPECT_EQ(word, 0x31u);
  // A key that the toggle does not read comes back as not handled.
  EXPECT_FALSE(press(toggle, kLegacyKeyUp));

  // Unbound it keeps its own value; inactive it takes no input.
  CTextToggle own;
  // No line here activates the toggle: unlike a plain CMenuItem, it is ready for input once
  // constructed.
  EXPECT_TRUE(press(own, kLegacyKeyEnter));
  EXPECT_TRUE(own.getState());
  own.active = 0;
  EXPECT_FALSE(press(own, kLegacyKeyEnter));
  EXPECT_TRUE(own.getState());
}

TEST(LegacyMenuKit, ASliderStepsWithinItsRange) {
  CSimpleSlider slider;
  slider.value = 0.995f;
  EXPECT_TRUE(press(slider, kLegacyKeyRight));
  EXPECT_EQ(slider.getSliderValue(), 1.0f);
  press(slider, kLegacyKeyRight);
  EXPECT_EQ(slider.getSliderValue(), 1.0f);
  // The second press found the slider at its maximum, so its own value stayed the same and no
  // change is reported.
  EXPECT_FALSE(slider.wasChanged());
  float volume = 0.005f;
  // From here the slider reads and writes volume and no longer its own value, which is still 1.0.
  slider.bind(kMenuDataFloat, &volume);
  press(slider, kLegacyKeyLeft);
  EXPECT_EQ(volume, 0.0f);
  EXPECT_TRUE(slider.wasChanged());
}

TEST(LegacyMenuKit, ListSelectionWrapsOnlyWhenAllowed) {
  // The list keeps bare pointers and deletes nothing, so items on the stack will do. They are
  // declared before the list and so outlive it.
  CMenuItem a, b, c;
  CMenuList list;
  for (CMenuItem* item : {&a, &b, &c}) list.addItem(item);
  list.setSelection(2);
  // selectNext and selectPrevious move by position only. These plain items are all inactive and
  // are selected all the same; skipping inactive ones is the job of the key handling.
  EXPECT_TRUE(list.selectNext());
  EXPECT_EQ(list.getSelection(), 0);
  EXPECT_TRUE(list.selectPrevious());
  EXPECT_EQ(list.getSelection(), 2);
  list.wrapAround = 0;
  EXPECT_FALSE(list.selectNext());
  EXPECT_EQ(list.getSelection(), 2);
  list.setSelection(0);
  EXPECT_FALSE(list.selectPrevious());
  list.setSelection(3);  // out of range: ignored
  list.setSelection(-1);
  EXPECT_EQ(list.getSelection(), 0);
}

// With items 0 and 2 active, Down from 0 steps over the label to 2, the next Down wraps to 0, and
// Up wraps back to 2. Only keys that the list does not use itself reach the selected item.
TEST(LegacyMenuKit, ListKeysMoveOverActiveItemsAndPassTheRestOn) {
  CTextToggle t0, t2;
  CTextItem label;  // inactive: skipped
  uint8_t flag = 0;
  t2.bind(kMenuDataBool, &flag);
  CMenuList list;
  list.addItem(&t0);
  list.addItem(&label);
  list.addItem(&t2);
  EXPECT_TRUE(press(list, kLegacyKeyDown));
  EXPECT_EQ(list.getSelection(), 2);
  // Right is no list key, so it goes to t2, which sets the bound flag. The list then takes over
  // the item's changed mark.
  EXPECT_TRUE(press(list, kLegacyKeyRight));
  EXPECT_EQ(flag, 1);
  EXPECT_TRUE(list.wasChanged());
  EXPECT_TRUE(press(list, kLegacyKeyDown));  // wraps to the first active
  EXPECT_EQ(list.getSelection(), 0);
  EXPECT_TRUE(press(list, kLegacyKeyUp));
  EXPECT_EQ(list.getSelection(), 2);
  // Positions are assigned only by this call; adding items and moving the selection leave them
  // untouched.
  list.layout();
  EXPECT_EQ(label.y, t0.y + t0.height + kLegacyListSpacing);
}

// Each row takes 22 pixels, so 44 hold exactly two. Selecting item 3 moves the window from 0 to 2,
// which shows items 2 and 3 and puts item 3 at 100 + 22 = 122.
TEST(LegacyMenuKit, AScrollListKeepsTheSelectionInItsWindow) {
  std::vector<std::unique_ptr<CTextItem>> items;
  CMenuScrollList list;
  list.setRect(0, 100, 200, 44);  // two items of 20 (+2 spacing) fit
  for (int32_t i = 0; i < 5; ++i) {
    items.push_back(std::make_unique<CTextItem>());
    // Text items start inactive, and the Up presses below would skip them.
    items.back()->active = 1;
    items.back()->setSize(200, 20);
    list.addItem(items.back().get());
  }
  list.layout();
  EXPECT_EQ(list.visibleCount(), 2);
  EXPECT_EQ(list.firstVisible, 0);
  list.setSelection(3);
  EXPECT_EQ(list.firstVisible, 2);
  EXPECT_FLOAT_EQ(items[3]->y, 122.0f);  // the second row of the window
  // The first Up selects item 2, which is still in the window, so nothing scrolls. The second
  // selects item 1 above it, and the window moves up by one row.
  press(list, kLegacyKeyUp);
  press(list, kLegacyKeyUp);
  EXPECT_EQ(list.getSelection(), 1);
  EXPECT_EQ(list.firstVisible, 1);
  EXPECT_FLOAT_EQ(items[1]->y, 100.0f);
}

// Valid cells are rows 0 to 1 and columns 0 to 2, so setCell(2, 0) is refused. The arrows stop at
// the edges without wrapping: two Downs end in row 1 and three Rights in column 2, on the toggle.
TEST(LegacyMenuKit, TableArrowsMoveTheCellWithinTheTable) {
  CMenuTable table;
  table.setDimensions(2, 3);
  CTextToggle cell;
  EXPECT_TRUE(table.setCell(1, 2, &cell));
  EXPECT_FALSE(table.setCell(2, 0, &cell));
  EXPECT_EQ(table.getCell(1, 2), &cell);
  press(table, kLegacyKeyLeft);  // at the edge: stays
  EXPECT_EQ(table.selectedColumn, 0);
  press(table, kLegacyKeyDown);
  press(table, kLegacyKeyDown);
  press(table, kLegacyKeyRight);
  press(table, kLegacyKeyRight);
  press(table, kLegacyKeyRight);
  EXPECT_EQ(table.selectedRow, 1);
  EXPECT_EQ(table.selectedColumn, 2);
  // The toggle also understands left and right, but inside a table it sees neither, as the table
  // takes all four arrows. Enter is what gets through.
  EXPECT_TRUE(press(table, kLegacyKeyEnter));  // to the selected cell
  EXPECT_TRUE(cell.getState());
}

// Stepping follows the order in which the pairs were added and wraps: 1, 3, then 1 again on Right,
// and back to 3 on Left.
TEST(LegacyMenuKit, AnEnumeratedItemShowsThePairOfTheBoundValue) {
  int32_t level = 5;
  CEnumeratedTextItem item;
  // Bound before the pairs are added, because addPair refreshes the shown text from the current
  // value, here 5.
  item.bind(kMenuDataInt, &level);
  item.addPair("Easy", 1);
  item.addPair("Hard", 3);
  EXPECT_STREQ(item.valueItem.getText(), "");  // no pair holds 5
  // With no pair matching, Right starts at the first pair instead of stepping from a position.
  EXPECT_TRUE(press(item, kLegacyKeyRight));
  EXPECT_EQ(level, 1);
  EXPECT_STREQ(item.valueItem.getText(), "Easy");
  press(item, kLegacyKeyRight);
  EXPECT_EQ(level, 3);
  press(item, kLegacyKeyRight);
  EXPECT_EQ(level, 1);
  press(item, kLegacyKeyLeft);
  EXPECT_EQ(level, 3);
  EXPECT_STREQ(item.valueItem.getText(), "Hard");
}

// The first child is inactive and is passed over, the second handles Enter and ends the search, so
// the third never sees the key.
TEST(LegacyMenuKit, AComponentGivesInputToTheFirstActiveChildThatHandlesIt) {
  CMenuComponent component;
  // A bare component starts inactive and would ignore every key.
  component.active = 1;
  CTextToggle first, second, third;
  first.active = 0;
  component.addChild(&first, 0, 0);
  component.addChild(&second, 10, 5);
  component.addChild(&third, 20, 5);
  EXPECT_TRUE(press(component, kLegacyKeyEnter));
  EXPECT_FALSE(first.getState());
  EXPECT_TRUE(second.getState());
  EXPECT_FALSE(third.getState());
  // Children sit at the component's position plus their own offset: 100 + 20 and 200 + 5 for the
  // third.
  component.setPosition(100, 200);
  EXPECT_EQ(third.x, 120.0f);
  EXPECT_EQ(third.y, 205.0f);
  component.setColour5(0xFF123456);
  component.setUserData(77);
  // Colours and user data reach inactive children too; active matters for input only.
  EXPECT_EQ(first.colours[4], 0xFF123456u);
  EXPECT_EQ(third.getUserData(), 77u);
}

TEST(LegacyMenuKit, SideScrollListsWrapAndConsumeUpAndDown) {
  CMenuItem a, b;
  SideScrollList side;
  side.addItem(&a);
  side.addItem(&b);
  EXPECT_TRUE(press(side, kLegacyKeyLeft));
  // Left from index 0 wraps to the last of the two items.
  EXPECT_EQ(side.selectedIndex, 1);
  // press() clears the key table when it is done, which would hide whether the list itself
  // consumed Down. The steps are therefore written out here.
  clearKeys();
  pressKey(kLegacyKeyDown);
  EXPECT_FALSE(side.processInput());
  EXPECT_FALSE(legacyKeyPressed(kLegacyKeyDown));  // consumed
}

TEST(LegacyMenuKit, LegacyTextsAreCopiedBounded) {
  // Longer than the largest of the buffers (512), so every copy below has to cut the text and
  // still end it.
  const std::string longText(600, 'x');
  CTextToggle toggle;
  toggle.setTexts(longText.c_str(), longText.c_str());
  EXPECT_EQ(std::strlen(toggle.text), 255u);
  EXPECT_EQ(std::strlen(toggle.secondText), 127u);
  TextParagraph paragraph;
  paragraph.setText(longText.c_str());
  EXPECT_EQ(std::strlen(paragraph.text), 511u);
  BankTextItem bank;
  bank.setText(longText.c_str());
  EXPECT_EQ(std::strlen(bank.text), 511u);
  CMenuButtonBar bar;
  // A null text has to give an empty string and must not be read.
  bar.setTexts(nullptr, longText.c_str());
  EXPECT_STREQ(bar.text, "");
  EXPECT_EQ(std::strlen(bar.secondText), 255u);
}

// The flag alone is not enough: with an empty second text the bar falls back to the first, so it
// never goes blank on a pad for want of a text.
TEST(LegacyMenuKit, TheButtonBarShowsItsSecondTextUnderTheControllerFlag) {
  CMenuButtonBar bar;
  bar.setTexts("Keys", "Pad");
  gMenuManager->controllerFlag = 0;
  EXPECT_STREQ(bar.shownText(), "Keys");
  gMenuManager->controllerFlag = 1;
  EXPECT_STREQ(bar.shownText(), "Pad");
  bar.setTexts("Keys", "");
  EXPECT_STREQ(bar.shownText(), "Keys");
  // The manager is shared by the whole program, so the flag goes back to 0 for the tests that
  // follow. The checks above are EXPECTs, which do not leave the function, so this line is reached
  // even if one fails.
  gMenuManager->controllerFlag = 0;
}

TEST(LegacyMenuKit, TheManagerOwnsAnInitialisedFrameItDoesNotShow) {
  CMenuFrame& frame = gMenuManager->getFrame();
  EXPECT_EQ(frame.getType(), 0x42u);
  EXPECT_EQ(frame.frameFlag, 1);
  EXPECT_EQ(frame.frameColour, 0xE0000000u);
  EXPECT_EQ(gMenuManager->frameShown, 0);
  // CMenuFrame overrides setColour2 to change the colour it draws with.
  frame.setColour2(0xFF102030);
  EXPECT_EQ(frame.frameColour, 0xFF102030u);
  // Besides checking the reset, this gives the shared frame its default colour back for later
  // tests.
  frame.init();
  EXPECT_EQ(frame.frameColour, 0xE0000000u);
}

// Drawing on the recording device: every quad recorded with its colour.
class LegacyMenuDrawTest : public CHudDrawTest {
 protected:
  void SetUp() override {
    // The folder is made before the base fixture starts and before the font is written to a
    // relative path. TearDown undoes the two in reverse order.
    m_folder.emplace("vellicor_legacy_menu_kit");
    ASSERT_TRUE(m_folder->ok());
    CHudDrawTest::SetUp();
    // Printable ASCII as 6 x 8 blocks on a 16-column grid.
    std::vector<font_writer::SGlyphLine> glyphs;
    for (int32_t c = 33; c < 127; ++c) {
      const char text[2] = {static_cast<char>(c), '\0'};
      // Cells are 8 x 10, leaving a gap of 2 pixels around each 6 x 8 glyph. 'A' (65) has index 32
      // and lands in column 0 of row 2, at (0, 20). The space (32) lies outside the loop and gets
      // no glyph.
      const int32_t i = c - 33;
      glyphs.push_back(font_writer::glyphFor(text, (i % 16) * 8, (i / 16) * 10, 6, 8));
    }
    font_writer::SFontHeader header;
    std::filesystem::create_directories("data");
    ASSERT_TRUE(font_writer::writeFontFile("data/blocks.fnt", font_writer::fontVersion3(header, glyphs)));
    ASSERT_TRUE(m_font.load("blocks.fnt"));
    m_font.createTexture();
    // Drops whatever was recorded during set-up, so the tests count only their own quads.
    g_hudQuads.clear();
  }
  void TearDown() override {
    CHudDrawTest::TearDown();
    m_folder.reset();
  }
  // Keeps the drawing order, on which the slice indices of the frame test rely. The quads are
  // copies and stay valid when g_hudQuads is cleared.
  std::vector<SRecordedQuad> quadsOfColour(uint32_t colour) const {
    std::vector<SRecordedQuad> found;
    for (const SRecordedQuad& q : g_hudQuads) {
      if (q.colour() == colour) found.push_back(q);
    }
    return found;
  }

  std::optional<CTestWorkingFolder> m_folder;
  CBitFont m_font;
};

TEST_F(LegacyMenuDrawTest, AFocusedTextItemDrawsItsBoxBehindTheText) {
  CTextItem item;
  item.font = &m_font;
  item.setText("AB", 0);
  item.setRect(100, 50, 200, 20);
  float textWidth = 0.0f;
  item.getTextExtent(&textWidth, nullptr);
  // An item without a font measures 0, and the box checks below would then say nothing about the
  // text.
  ASSERT_GT(textWidth, 0.0f);
  const int32_t letterW = m_font.getCharPixelWidth("W");
  item.drawFocused();
  EXPECT_GT(m_font.queuedVertices(), 0);  // the text, queued after the box
  CBitFont::flushAll();
  const std::vector<SRecordedQuad> boxes = quadsOfColour(kLegacyFocusBoxColour);
  ASSERT_EQ(boxes.size(), 1u);
  // drawRect covers its last pixel: right and bottom edges are one further.
  EXPECT_FLOAT_EQ(boxes[0].left(), 98.0f);
  EXPECT_FLOAT_EQ(boxes[0].top(), 50.0f);
  // The box follows the text and not the item's width of 200. A text 14 pixels wide would end it
  // at floor(117) + 1 = 118, which is 20 pixels from the left edge at 98.
  EXPECT_FLOAT_EQ(boxes[0].width(), std::floor(100.0f + textWidth + 3.0f) + 1.0f - 98.0f);
  EXPECT_FLOAT_EQ(boxes[0].height(), static_cast<float>(letterW + 2));
}

// The slices lie around the rectangle, not inside it: index 0 is the top left corner, 4 the middle
// that equals the rectangle, and 8 the bottom right corner, which starts at (300, 200).
TEST_F(LegacyMenuDrawTest, TheFrameDrawsNineSlicesAroundItsRectangle) {
  CMenuFrame frame;
  frame.setRect(100, 100, 200, 100);
  frame.draw(false);
  const std::vector<SRecordedQuad> slices = quadsOfColour(0xE0000000u);
  ASSERT_EQ(slices.size(), 9u);
  // The corner scales with the screen height: 25.6 * 1.5 = 38.4, so the first slice starts at
  // 61.6.
  const float c = 25.6f * 720.0f / 480.0f;  // the corner at 1280 x 720
  EXPECT_NEAR(slices[0].left(), 100.0f - c, 1e-3f);
  EXPECT_NEAR(slices[0].top(), 100.0f - c, 1e-3f);
  EXPECT_NEAR(slices[0].width(), c, 1e-3f);
  EXPECT_NEAR(slices[4].left(), 100.0f, 1e-3f);
  EXPECT_NEAR(slices[4].width(), 200.0f, 1e-3f);
  EXPECT_NEAR(slices[4].height(), 100.0f, 1e-3f);
  EXPECT_NEAR(slices[8].left(), 300.0f, 1e-3f);
  EXPECT_NEAR(slices[8].top(), 200.0f, 1e-3f);
  // Texture coordinates 0.01, 0.5, 0.99: the corners take the outer halves,
  // the middle stretches the centre texel.
  EXPECT_FLOAT_EQ(slices[0].v[0].u, 0.01f);
  EXPECT_FLOAT_EQ(slices[0].v[2].u, 0.5f);
  EXPECT_FLOAT_EQ(slices[4].v[0].u, 0.5f);
  EXPECT_FLOAT_EQ(slices[4].v[2].u, 0.5f);
  EXPECT_FLOAT_EQ(slices[8].v[2].u, 0.99f);
  EXPECT_FLOAT_EQ(slices[8].v[2].v, 0.99f);

  // Two separate switches are checked: the frame's own flag stops draw, and the manager's
  // frameShown stops drawFrame.
  g_hudQuads.clear();
  frame.frameFlag = 0;
  frame.draw(false);
  gMenuManager->drawFrame();  // frameShown is never set
  EXPECT_TRUE(g_hudQuads.empty());
}

TEST_F(LegacyMenuDrawTest, ReloadingCachesTheKitsThreeTextures) {
  reloadLegacyMenuTextures();
  const char* names[3] = {"ui\\menu_frame.tga", "ui\\menu_slider.tga", "ui\\hud_up_arrow.tga"};
  for (int32_t i = 0; i < 3; ++i) {
    STextureRef* ref = legacyMenuTexture(i);
    ASSERT_NE(ref, nullptr);
    EXPECT_STREQ(ref->name, names[i]);
    EXPECT_TRUE(CMini3D::isTextureLoaded(ref)) << names[i];
  }
  EXPECT_EQ(legacyMenuTexture(3), nullptr);
}

TEST_F(LegacyMenuDrawTest, AParagraphRemembersHowMuchOfItsTextFitted) {
  TextParagraph paragraph;
  paragraph.font = &m_font;
  paragraph.setText("one two three four five six seven eight nine ten eleven twelve");
  // Taken from the font's own measures, so the box stays two lines high if the glyph size changes.
  const int32_t line = m_font.getStringHeight("W") + m_font.lineGap();
  paragraph.setRect(10, 10, 60, static_cast<float>(2 * line));  // two lines
  paragraph.draw(false);
  EXPECT_GT(paragraph.fittedCharacters, 0);
  EXPECT_LT(paragraph.fittedCharacters, static_cast<int32_t>(std::strlen(paragraph.text)));
  // The count is refreshed by draw and not by setSize, so the paragraph has to be drawn again. In
  // the larger box it reaches the full length.
  paragraph.setSize(600, 100);
  paragraph.draw(false);
  EXPECT_EQ(paragraph.fittedCharacters, static_cast<int32_t>(std::strlen(paragraph.text)));
  // Empties the font queue, so that this text is not left over for a later test.
  CBitFont::flushAll();
}

TEST_F(LegacyMenuDrawTest, ACheckBoxAndASliderDrawInTheirColours) {
  CCheckBox box;
  uint8_t on = 1;
  box.bind(kMenuDataBool, &on);
  box.setPosition(10, 10);
  box.draw(false);
  EXPECT_EQ(quadsOfColour(0xFF00AAFFu).size(), 1u);
  on = 0;
  // The quads of the first draw are still recorded. The two states use different colours, so each
  // count stays at one.
  box.draw(false);
  EXPECT_EQ(quadsOfColour(0xFF460A0Au).size(), 1u);
  // Cleared before the slider, so that none of the counts below can include quads of the check
  // box.
  g_hudQuads.clear();
  CSimpleSlider slider;
  slider.setRect(10, 40, 100, 12);
  slider.drawFocused();
  EXPECT_EQ(quadsOfColour(0xFF00197Du).size(), 1u);
  EXPECT_EQ(quadsOfColour(0xFF000A32u).size(), 4u);
  EXPECT_EQ(quadsOfColour(0xFFFF0000u).size(), 4u);
  EXPECT_EQ(quadsOfColour(0x7FFFFFFFu).size(), 4u);
}

}  // namespace
