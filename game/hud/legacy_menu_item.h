#pragma once

// The legacy menu items: the older menu manager's own widget family, in
// screen pixels, drawn with bitmap fonts and filled rectangles. An item may
// be bound to a variable of the game (an int, a float, a one-byte bool, an
// unsigned word or a bit of a flag word) and edits it in place through its
// setter. The manager owns one CMenuFrame for the whole program; the other
// classes serve its legacy screens, which the game never opens.
//
// Class membership is tested with getType: each class answers its own bit
// together with those of its bases (kMenuItemType* below).
//
// Input comes from the key table (wasKeyPressed, which also clears the
// press) on the scan codes kLegacyKey*; pads reach them through the
// platform's D-pad-as-keys mode.
//
// Colours are 0xAARRGGBB; positions and sizes screen pixels. Main thread.

#include <cstdint>

class CBitFont;
class CMenuItem;
struct STextureRef;

/// Type codes answered by getType.
enum : uint32_t {
  kMenuItemTypeItem = 0x2,
  kMenuItemTypeText = 0x6,
  kMenuItemTypeTextToggle = 0x806,
  kMenuItemTypeCheckBox = 0xA,
  kMenuItemTypeSimpleSlider = 0x12,
  kMenuItemTypeSliderWithText = 0x32,
  kMenuItemTypeFrame = 0x42,
  kMenuItemTypeList = 0x82,
  kMenuItemTypeScrollList = 0x182,
  kMenuItemTypeTable = 0x202,
  kMenuItemTypeButtonBar = 0x402,
  kMenuItemTypeButton = 0x1002,
  kMenuItemTypeComponent = 0x2002,
  kMenuItemTypeExtendedTextToggle = 0x6002,
  kMenuItemTypeExtendedTextItem = 0xA002,
  kMenuItemTypeEnumeratedText = 0x1A002,
  kMenuItemTypeSideScrollList = 0x20002,
};

/// Data types of a binding.
enum : int32_t {
  kMenuDataInt = 1,
  kMenuDataFloat = 2,
  kMenuDataBool = 3,  ///< one byte
  kMenuDataUnsigned = 4,
  kMenuDataFlagBit = 6,  ///< a bit (mask) of a 32-bit flag word; toggles only
};

/// Scan codes the kit reads.
enum : int32_t {
  kLegacyKeyUp = 72,
  kLegacyKeyDown = 80,
  kLegacyKeyPageUp = 73,
  kLegacyKeyPageDown = 81,
  kLegacyKeyLeft = 75,
  kLegacyKeyRight = 77,
  kLegacyKeyEnter = 28,
};

/// Bounded text sizes, the terminating NUL included.
constexpr int32_t kLegacyTextSize = 256;
constexpr int32_t kLegacySecondTextSize = 128;
constexpr int32_t kLegacyLongTextSize = 512;
/// Colour of a focused text item's box.
constexpr uint32_t kLegacyFocusBoxColour = 0x801932FFu;
/// The kit's textures.
extern const char* const kMenuFrameTexture;   ///< "ui\\menu_frame.tga"
extern const char* const kMenuSliderTexture;  ///< "ui\\menu_slider.tga"
extern const char* const kHudUpArrowTexture;  ///< "ui\\hud_up_arrow.tga"

/// Writes value into the item's binding; returns whether the value counts
/// as changed.
using MenuItemSetter = bool (*)(CMenuItem* item, float value);
/// The default setter: int truncated toward zero, float, bool 0 for exactly
/// 0.0 else 1, unsigned converted; true for these types, false otherwise
/// (also when unbound).
bool defaultMenuItemSetter(CMenuItem* item, float value);

/// Reads and clears a key's press (the kit's one way of reading input).
bool legacyKeyPressed(int32_t key);
/// Copies at most size - 1 characters of source (null: empty) and ends the
/// copy; the legacy texts are fixed arrays.
void copyLegacyText(char* destination, int32_t size, const char* source);

class CMenuItem {
 public:
  CMenuItem() { CMenuItem::init(); }
  virtual ~CMenuItem() = default;
  CMenuItem(const CMenuItem&) = delete;
  CMenuItem& operator=(const CMenuItem&) = delete;

  /// Position (1, 1), size (1, 1), inactive, userData 0, unbound (type 1),
  /// unchanged, visible, the default setter and colours.
  virtual void init();
  virtual uint32_t getType() const { return kMenuItemTypeItem; }
  virtual void draw(bool selected) {}
  /// draw(true) when visible.
  virtual void drawFocused();
  /// Clears changed; false (not handled).
  virtual bool processInput();
  virtual void setPosition(float px, float py);
  virtual void setSize(float w, float h);
  virtual void setRect(float px, float py, float w, float h);
  virtual void getPosition(float* px, float* py) const;
  virtual void getSize(float* w, float* h) const;
  /// Null outs are skipped.
  virtual void getRect(float* px, float* py, float* w, float* h) const;
  /// 0.0 unbound; the bound int, float, bool byte or unsigned; any other
  /// type is the fatal "CMenuItem::getValue - Unknown data type %d".
  virtual double getValue();
  /// Calls the setter and keeps its answer in changed.
  virtual void setValue(float value);
  virtual bool wasChanged() { return changed != 0; }
  /// Stores the binding and clears changed.
  virtual void bind(int32_t type, void* pointer);
  virtual void setColour1(uint32_t c) { colours[0] = c; }
  virtual void setColour2(uint32_t c) { colours[1] = c; }
  virtual void setColour3(uint32_t c) { colours[2] = c; }
  virtual void setColour4(uint32_t c) { colours[3] = c; }
  virtual void setColour5(uint32_t c) { colours[4] = c; }
  virtual void setColour6(uint32_t c) { colours[5] = c; }
  virtual void setUserData(uint32_t value) { userData = value; }
  virtual void setSetter(MenuItemSetter function) { setter = function; }
  uint32_t getUserData() const { return userData; }

  uint8_t visible = 1;
  uint8_t active = 0;
  float x = 1.0f, y = 1.0f;
  float width = 1.0f, height = 1.0f;
  /// Normal text, second, selected text, fourth, fifth, sixth.
  uint32_t colours[6] = {};
  void* data = nullptr;
  int32_t dataType = kMenuDataInt;
  uint8_t changed = 0;
  uint32_t userData = 0;
  MenuItemSetter setter = defaultMenuItemSetter;
};

/// A text of up to 255 characters in a bitmap font (menu font 3 by default).
class CTextItem : public CMenuItem {
 public:
  CTextItem() { CTextItem::init(); }
  void init() override;
  uint32_t getType() const override { return kMenuItemTypeText; }
  /// Colour 1, or colour 3 when selected; with the focus-box flag a box
  /// over the item's rectangle widened by 2 pixels first.
  void draw(bool selected) override;
  /// A box in kLegacyFocusBoxColour behind the text, then draw(true).
  void drawFocused() override;
  /// Copies at most 255 characters; alignment 0 from (x, y) wrapped at the
  /// width, 1 right-aligned ending at x, 2 centred on x.
  void setText(const char* newText, int32_t newAlignment = 0);
  const char* getText() const { return text; }
  /// The text's size in the font (0 without a font).
  void getTextExtent(float* w, float* h) const;

  char text[kLegacyTextSize] = {};
  CBitFont* font = nullptr;
  int32_t alignment = 0;
  uint8_t markup = 0;    ///< draw through the markup-text drawer
  uint8_t focusBox = 0;  ///< draw the focus box whenever drawn

 protected:
  void printText(const char* what, uint32_t colour) const;
};

/// "first / second" ending at x; the current value's text in colour 1, the
/// other and the separator in colour 5. Enter flips, left sets false, right
/// sets true. Bound to a bit of a flag word (bindBit) or a bool; unbound it
/// keeps its own value.
class CTextToggle : public CTextItem {
 public:
  CTextToggle() { CTextToggle::init(); }
  void init() override;
  uint32_t getType() const override { return kMenuItemTypeTextToggle; }
  void draw(bool selected) override;
  bool processInput() override;
  /// Copies the first (255) and the second (127) text.
  void setTexts(const char* first, const char* second);
  /// Binds bit mask of a flag word (data type 6).
  void bindBit(uint32_t* word, uint32_t bitMask);
  bool getState() const;
  /// Sets the bound bit, bool or own value; changed reports a difference.
  void setState(bool on);

  char secondText[kLegacySecondTextSize] = {};
  uint32_t mask = 0;
  uint8_t ownValue = 0;
};

/// A 12 x 12 box bound to a bool; Enter, left and right flip it.
class CCheckBox : public CMenuItem {
 public:
  CCheckBox() { CCheckBox::init(); }
  void init() override;
  uint32_t getType() const override { return kMenuItemTypeCheckBox; }
  void draw(bool selected) override;
  bool processInput() override;
  /// Accepts type 3 (bool) only.
  void bind(int32_t type, void* pointer) override;
  bool isChecked();

  uint8_t ownValue = 0;
};

/// A value in [minimum, maximum] moved by step with left and right.
class CSimpleSlider : public CMenuItem {
 public:
  CSimpleSlider() { CSimpleSlider::init(); }
  void init() override;
  uint32_t getType() const override { return kMenuItemTypeSimpleSlider; }
  void draw(bool selected) override;
  bool processInput() override;
  /// The value: the binding's when bound, else its own.
  float getSliderValue();
  /// Clamped to the range; through setValue when bound.
  void setSliderValue(float v);

  float value = 0.5f;
  float minimum = 0.0f;
  float maximum = 1.0f;
  float step = 0.01f;
  uint32_t fillColour = 0xFF00197Du;
  uint32_t frameColour = 0xFF000A32u;
};

/// A slider that also prints its value with "%.3f".
class CSliderWithText : public CSimpleSlider {
 public:
  CSliderWithText() { CSliderWithText::init(); }
  void init() override;
  uint32_t getType() const override { return kMenuItemTypeSliderWithText; }
  void draw(bool selected) override;

  CBitFont* font = nullptr;
};

/// The manager's frame: a nine-slice of "ui\menu_frame.tga" around its
/// rectangle in colour 0xE0000000 (corners 25.6 pixels at 640 x 480).
class CMenuFrame : public CMenuItem {
 public:
  CMenuFrame() { CMenuFrame::init(); }
  void init() override;
  uint32_t getType() const override { return kMenuItemTypeFrame; }
  void draw(bool selected) override;
  /// Also sets the frame flag.
  void setColour2(uint32_t c) override;

  uint8_t frameFlag = 1;
  uint32_t frameColour = 0xE0000000u;
};

/// Two texts: the first through the markup drawer, or the second while the
/// manager's controller flag is set and the second is not empty.
class CMenuButtonBar : public CMenuItem {
 public:
  CMenuButtonBar() { CMenuButtonBar::init(); }
  void init() override;
  uint32_t getType() const override { return kMenuItemTypeButtonBar; }
  void draw(bool selected) override;
  void setTexts(const char* first, const char* second);
  /// The text draw would show now.
  const char* shownText() const;

  char text[kLegacyTextSize] = {};
  char secondText[kLegacyTextSize] = {};
  CBitFont* font = nullptr;
};

/// A text drawn through the markup drawer at x = 540; focused, a button
/// shape of "ui\hud_up_arrow.tga" as well.
class CButtonItem : public CMenuItem {
 public:
  CButtonItem() { CButtonItem::init(); }
  void init() override;
  uint32_t getType() const override { return kMenuItemTypeButton; }
  void draw(bool selected) override;
  void setText(const char* newText, int32_t alignment = 0);

  char text[kLegacyTextSize] = {};
  CBitFont* font = nullptr;
};

/// Up to 511 characters wrapped into the item's box; remembers how many
/// characters fitted.
class TextParagraph : public CMenuItem {
 public:
  TextParagraph() { TextParagraph::init(); }
  void init() override;
  uint32_t getType() const override { return kMenuItemTypeText; }
  void draw(bool selected) override;
  void setText(const char* newText, int32_t alignment = 0);

  char text[kLegacyLongTextSize] = {};
  CBitFont* font = nullptr;
  int32_t fittedCharacters = 0;
};

/// Up to 511 characters drawn like a text item, or wrapped into a box of
/// wrapWidth when that is set.
class BankTextItem : public CMenuItem {
 public:
  BankTextItem() { BankTextItem::init(); }
  void init() override;
  uint32_t getType() const override { return kMenuItemTypeText; }
  void draw(bool selected) override;
  void setText(const char* newText, int32_t alignment = 0);

  char text[kLegacyLongTextSize] = {};
  CBitFont* font = nullptr;
  int32_t alignment = 0;
  float wrapWidth = 0.0f;
};

/// Caches the kit's three textures again (after a device reset).
void reloadLegacyMenuTextures();
/// The kit's texture references: 0 the frame, 1 the slider, 2 the arrow;
/// null for another index.
STextureRef* legacyMenuTexture(int32_t index);
