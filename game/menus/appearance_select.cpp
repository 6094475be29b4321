/*
 * Turns a handful of small integers describing the angler into model and texture names, and lets
 * buttons step those integers. Input reaches a button's processInput(), whose held-direction
 * counters decide when to step; previous() or next() moves the button's own value, then apply()
 * stores it in the shared gAppearanceChoice, adjusts the fields that depend on gender and hands
 * the choice to the station. writeAppearanceFromChoice() is the other half: it looks a choice up
 * in the word tables and fills the appearance entries. The value must be stored before the
 * dependent fields are adjusted, because their ranges are computed from the stored gender.
 */
#include "menus/appearance_select.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/profile.h"
#include "menus/profile_creation.h"
#include "platform/key_state.h"
#include "render/mini3d.h"
#include "ui/menu_input.h"
#include "ui/menu_text.h"

SAppearanceChoice gAppearanceChoice = kDefaultAppearanceChoice;

namespace {

// A choice holds positions in these tables, so reordering a table changes which assets the same
// choice names.
const char* const kGenderWord[] = {"m", "f"};
const char* const kFaceWord[] = {"asn", "blk", "cau", "lat"};
// Skin textures spell some faces differently from part names: face 0 is "asn" in a head part but
// "as" in its skin texture. Both face tables must keep the same order, and so must both age
// tables.
const char* const kSkinFaceWord[] = {"as", "bla", "cau", "lat"};
const char* const kAgeWord[] = {"teen", "yng", "mid"};
const char* const kSkinAgeWord[] = {"t", "y", "mid"};
const char* const kFacialHairWord[] = {"shaved", "beard", "full", "goatee", "mus"};
const char* const kHairColorWord[] = {"black", "blonde", "brown", "red", "white"};
const char* const kEyeColorWord[] = {"blue", "brown", "green", "hazel"};
const char* const kTorsoStyleWord[] = {"hoodie", "ls", "ss", "ts", "hoodie2"};
const char* const kTorsoColorWord[] = {"green", "mist", "orange", "sage", "tan", "white", "x", "pink"};
// The style and cap tables of a gender share one index. Female styles are stored as 4 to 7, so 4
// is subtracted before the lookup: hair 6 reads entry 2, "pt" in both female tables.
const char* const kMaleHairStyle[] = {"", "short", "spik", "lng"};
const char* const kMaleHairCap[] = {"", "reg", "reg", "reg"};
const char* const kFemaleHairStyle[] = {"short", "med", "pt", "bob"};
const char* const kFemaleHairCap[] = {"reg", "reg", "pt", "reg"};

// Torso style and colour of each outfit.
constexpr int32_t kOutfits[kOutfitCount][2] = {
    {0, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {2, 1},
    {2, 2}, {2, 3}, {2, 4}, {2, 5}, {3, 6}, {4, 6}, {4, 7},
};

// The longest name an appearance entry keeps.
constexpr size_t kNameCut = kAppearanceNameSize - 1;

// N is deduced from the table, so the clamp follows when words are added. Index 9 into the four
// face words gives entry 3; a negative index gives entry 0.
template <size_t N>
const char* word(const char* const (&table)[N], int32_t index) {
  return table[std::clamp<int32_t>(index, 0, static_cast<int32_t>(N) - 1)];
}

// Zeroing the rest of the field terminates a cut name and also wipes the tail of a longer name
// written there before.
void put(char* field, const char* text) {
  const size_t n = std::min(std::strlen(text), kNameCut);
  std::memcpy(field, text, n);
  std::memset(field + n, 0, kAppearanceNameSize - n);
}

// One entry: part name (null leaves it), texture name, part index; the part
// is looked up again by name.
void writeEntry(SAnglerAppearance& out, int32_t entry, const char* part, const char* texture) {
  SVariantEntry& e = out.parts[entry];
  char buffer[256];
  if (part != nullptr) {
    std::snprintf(buffer, sizeof buffer, "%s", part);
    put(e.modelName, buffer);
  }
  put(e.textureName, texture);
  e.slot = entry;
  // A handle kept from the previous name would still refer to the old part.
  e.handle = -1;
}

}  // namespace

void outfitRow(int32_t outfit, int32_t* style, int32_t* colour) {
  const int32_t i = std::clamp(outfit, 0, kOutfitCount - 1);
  *style = kOutfits[i][0];
  *colour = kOutfits[i][1];
}

// Rows are compared in order: (2, 1) gives 6, while (0, 1) has no row and gives -1.
int32_t findOutfit(int32_t style, int32_t colour) {
  for (int32_t i = 0; i < kOutfitCount; ++i) {
    if (kOutfits[i][0] == style && kOutfits[i][1] == colour) return i;
  }
  return -1;
}

// The default choice gives part "head_m_cau_teen" with texture
// "chars\skin\skin_m_cau_t_shaved_brown", and part "torso_m_hoodie" with texture
// "chars\shirt\torso_m_hoodie_green". The names must match the asset names exactly, so a change to
// a format string or a word needs matching assets.
void writeAppearanceFromChoice(const SAppearanceChoice& c, SAnglerAppearance& out) {
  const char* gender = word(kGenderWord, c.gender);
  const char* face = word(kFaceWord, c.face);
  const char* skinFace = word(kSkinFaceWord, c.face);
  const char* age = word(kAgeWord, c.age);
  const char* skinAge = word(kSkinAgeWord, c.age);
  const char* hairColor = word(kHairColorWord, c.hairColor);
  const bool female = c.gender != 0;
  const char* hairStyle = female ? word(kFemaleHairStyle, c.hair - 4) : word(kMaleHairStyle, c.hair);
  const char* hairCap = female ? word(kFemaleHairCap, c.hair - 4) : word(kMaleHairCap, c.hair);
  // Clamped here as well as in word(), so the texture branch below tests the same style that the
  // name is built from.
  const int32_t style = std::clamp(c.torsoStyle, 0, 4);
  const char* torsoStyle = word(kTorsoStyleWord, style);
  const char* torsoColor = word(kTorsoColorWord, c.torsoColor);

  char part[256];
  char texture[256];
  std::snprintf(part, sizeof part, "eyes_%s_%s_%s", gender, face, age);
  std::snprintf(texture, sizeof texture, "chars\\eyes\\eyes_%s", word(kEyeColorWord, c.eyeColor));
  writeEntry(out, 0, part, texture);

  std::snprintf(part, sizeof part, "hair_%s_%s_%s_%s", gender, hairStyle, face, age);
  std::snprintf(texture, sizeof texture, "chars\\hair\\haircap_%s_%s_%s", gender, hairCap, hairColor);
  writeEntry(out, 1, part, texture);

  std::snprintf(part, sizeof part, "head_%s_%s_%s", gender, face, age);
  // Female skin names have no facial-hair word, so that field of the choice has no effect on them.
  if (female) {
    std::snprintf(texture, sizeof texture, "chars\\skin\\skin_f_%s_%s_%s", skinFace, skinAge, hairColor);
  } else {
    std::snprintf(texture, sizeof texture, "chars\\skin\\skin_m_%s_%s_%s_%s", skinFace, skinAge,
                  word(kFacialHairWord, c.facialHair), hairColor);
  }
  writeEntry(out, 2, part, texture);

  std::snprintf(part, sizeof part, "torso_%s_%s", gender, torsoStyle);
  // Styles 1 and 2 ("ls" and "ss") use one texture for both genders, so the gender word is left
  // out: style 1 with colour 1 gives "torso_ls_mist".
  if (style == 1 || style == 2) {
    std::snprintf(texture, sizeof texture, "chars\\shirt\\torso_%s_%s", torsoStyle, torsoColor);
  } else {
    std::snprintf(texture, sizeof texture, "chars\\shirt\\torso_%s_%s_%s", gender, torsoStyle, torsoColor);
  }
  writeEntry(out, 3, part, texture);

  std::snprintf(part, sizeof part, "pants_%s", gender);
  writeEntry(out, 4, part, "chars\\pants\\pants_brown");
  writeEntry(out, 5, "shoes", "chars\\shoes\\shoes_brown");

  std::snprintf(texture, sizeof texture, "chars\\skin\\hands_%s_%s", gender, skinFace);
  // The last two entries change only their texture; the model name already in the entry stays as
  // it was.
  writeEntry(out, 6, nullptr, texture);
  std::snprintf(texture, sizeof texture, "chars\\hair\\haircards_%s_%s_%s", gender, hairCap, hairColor);
  writeEntry(out, 7, nullptr, texture);

  out.partCount = kAppearanceParts;
  std::snprintf(out.characterInfo, sizeof out.characterInfo, "angler_%s_%s.cit", face, gender);
}

// ------------------------------------------------ the selection buttons

ProfileSelectionButton::ProfileSelectionButton(CUIElement* parentElement, float bx, float by, int32_t position,
                                               const char* text)
    : Button(parentElement, bx, by, text), listPosition(position) {}

// The cast is unchecked: these buttons may only be owned by a CMS_BCreateProfile station.
CMS_BCreateProfile& ProfileSelectionButton::station() const {
  return *static_cast<CMS_BCreateProfile*>(static_cast<CMenuActor*>(owner));
}

// The counter is taken by reference because the wrap is written back: 498 fires, 500 becomes 50,
// and the next fire is at 51, so a long hold stays in the fast phase.
bool ProfileSelectionButton::repeatFires(int32_t& counter) {
  if (counter >= 500) {
    counter = 50;
    return false;
  }
  if (counter >= 10 && counter < 50) return counter % 10 == 0;
  return counter >= 50 && counter % 3 == 0;
}

void ProfileSelectionButton::processInput() {
  Button::processInput();
  // Resting at 9 makes the first held frame reach 10 and fire at once; the second step comes ten
  // frames later. Releasing the direction restarts this.
  leftCounter = isMenuLeftHeld(controlMap) ? leftCounter + 1 : kRepeatRest;
  rightCounter = isMenuRightHeld(controlMap) ? rightCounter + 1 : kRepeatRest;
  if (isMenuMouseLeftDown()) {
    float fx = 0.0f, fy = 0.0f;
    menuCursorFractions(&fx, &fy);
    // The cursor position is a fraction of the screen: 0.6 steps left and 0.7 steps right. Setting
    // the counter to 10 makes repeatFires() fire in this same call.
    if (fx > 1.0f / 2.0f && fx < 2.0f / 3.0f) {
      leftCounter = 10;
      mouseButtonBits &= ~kMouseBitLeft;
    } else if (fx > 2.0f / 3.0f && fx < 5.0f / 6.0f) {
      rightCounter = 10;
      mouseButtonBits &= ~kMouseBitLeft;
    }
  }
  if (repeatFires(leftCounter)) {
    previous();
    apply();
  }
  if (repeatFires(rightCounter)) {
    next();
    apply();
  }
}

void ProfileSelectionButton::previous() {
  playMenuScrollSound();
  value = value - 1 < getMin() ? getMax() : value - 1;
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // requires. For female hair, stepping down from 4 gives 3, below the minimum, and wraps to 7.
  value = std::clamp(value, getMin(), std::max(getMin(), getMax()));
}

void ProfileSelectionButton::next() {
  playMenuScrollSound();
  value = value + 1 > getMax() ? getMin() : value + 1;
  // The clamp matters when the range has moved under the value: a value of 1 with range 4 to 7
  // steps to 2 and is lifted to 4.
  value = std::clamp(value, getMin(), std::max(getMin(), getMax()));
}

void ProfileSelectionButton::apply() {
  store();
  CMS_BCreateProfile& s = station();
  SAppearanceChoice& c = gAppearanceChoice;
  if (ProfileSelectionButton* facialHair = s.selectionButtons[eAppearanceFacialHair]) {
    if (c.gender == 0) {
      facialHair->enable();
    } else {
      facialHair->disable();
    }
  }
  // A male style k becomes female style k and back.
  if (ProfileSelectionButton* hair = s.selectionButtons[eAppearanceHair]) {
    // The hair button's limits follow the gender just stored. Male style 1 becomes 5 after a
    // change to female; going back, 5 is above the maximum of 3 and becomes 1 again.
    if (c.gender == 1 && c.hair < hair->getMin()) {
      c.hair += 4;
    } else if (c.hair > hair->getMax()) {
      c.hair -= 4;
    }
  }
  if (ProfileSelectionButton* cloth = s.selectionButtons[eAppearanceClothing]) {
    // Outfit 13 is reachable only for the female range, so a change to male brings it down to 12,
    // and the torso style and colour are rewritten to match.
    const int32_t outfit = std::clamp(c.outfit, cloth->getMin(), cloth->getMax());
    if (outfit < kOutfitCount) {
      c.outfit = outfit;
      outfitRow(outfit, &c.torsoStyle, &c.torsoColor);
    }
  }
  s.customizeAngler(c);
}

void ProfileSelectionButton::draw(float px, float py, float z, float s) {
  if (s < kMinDrawScale) return;
  Button::draw(px, py, z, s);
  if (!isSelected()) return;
  // A disabled button keeps its arrows but draws them at reduced opacity; the colour's own alpha
  // is replaced.
  const uint32_t alphaByte = isEnabled() ? 0xFFu : 0x88u;
  const uint32_t colour = (getColour() & 0xFFFFFFu) | (alphaByte << 24);
  const float side = 0.6f * height * s;
  const float bottom = py - (y + 0.8f * height) * s;
  CMini3D::selectTexture(&GenericTexturedUI::kitTemplates().leftRightArrows, 0);
  // One texture holds both arrows, left half and right half. Subtracting the side from the right
  // arrow's position makes the pair symmetric about the centre.
  drawQuadUV(-0.4f * width * s, bottom, z, side, side, 0.0f, 0.0f, 0.5f, 1.0f, colour, true);
  drawQuadUV(0.4f * width * s - side, bottom, z, side, side, 0.5f, 0.0f, 0.984375f, 1.0f, colour, true);
}

namespace {

// One button class per field; the table below gives each its field, range
// and label.
class CFieldButton : public ProfileSelectionButton {
 public:
  // The pointer refers to a field of the global choice, which outlives the buttons. Value is a
  // working copy: refresh() reads the field and store() writes it back.
  CFieldButton(CUIElement* parentElement, float bx, float by, int32_t position, const char* text, int32_t* slot)
      : ProfileSelectionButton(parentElement, bx, by, position, text), field(slot) {
    value = *field;
  }
  void refresh() override { value = *field; }

 protected:
  void store() override { *field = value; }
  int32_t* field;
};

class GenderSelectionButton : public CFieldButton {
 public:
  GenderSelectionButton(CUIElement* p, float bx, float by, int32_t i)
      : CFieldButton(p, bx, by, i, "Gender", &gAppearanceChoice.gender) {}
  int32_t getMax() override { return 1; }
};

class AgeSelectionButton : public CFieldButton {
 public:
  AgeSelectionButton(CUIElement* p, float bx, float by, int32_t i)
      : CFieldButton(p, bx, by, i, "", &gAppearanceChoice.age) {}
  int32_t getMax() override { return 2; }
  void draw(float px, float py, float z, float s) override {
    static const char* const kAges[] = {"Youth", "Adult", "Seasoned"};
    // The label is set from value before each draw, so it follows a step or a refresh without
    // further notice.
    setLabel(kAges[std::clamp(value, 0, 2)], false);
    CFieldButton::draw(px, py, z, s);
  }
};

class FaceSelectionButton : public CFieldButton {
 public:
  FaceSelectionButton(CUIElement* p, float bx, float by, int32_t i)
      : CFieldButton(p, bx, by, i, "Face", &gAppearanceChoice.face) {}
  int32_t getMax() override { return 3; }
};

class HairSelectionButton : public CFieldButton {
 public:
  HairSelectionButton(CUIElement* p, float bx, float by, int32_t i)
      : CFieldButton(p, bx, by, i, "Hair", &gAppearanceChoice.hair) {}
  int32_t getMin() override { return gAppearanceChoice.gender > 0 ? 4 : 0; }
  int32_t getMax() override { return gAppearanceChoice.gender != 0 ? 7 : 3; }
};

class FaceHairSelectionButton : public CFieldButton {
 public:
  FaceHairSelectionButton(CUIElement* p, float bx, float by, int32_t i)
      : CFieldButton(p, bx, by, i, "Facial Hair", &gAppearanceChoice.facialHair) {}
  int32_t getMax() override { return 4; }
  // For a female choice the step is skipped, sound included, so the stored facial hair survives a
  // change of gender and back.
  void previous() override {
    if (gAppearanceChoice.gender == 0) CFieldButton::previous();
  }
  void next() override {
    if (gAppearanceChoice.gender == 0) CFieldButton::next();
  }
};

class HairColorSelectionButton : public CFieldButton {
 public:
  HairColorSelectionButton(CUIElement* p, float bx, float by, int32_t i)
      : CFieldButton(p, bx, by, i, "Hair Color", &gAppearanceChoice.hairColor) {}
  int32_t getMax() override { return 4; }
};

class ClothSelectionButton : public CFieldButton {
 public:
  ClothSelectionButton(CUIElement* p, float bx, float by, int32_t i)
      : CFieldButton(p, bx, by, i, "Clothing", &gAppearanceChoice.outfit) {
    // The base constructor took value from the outfit field; this replaces it with the row
    // matching the torso fields. Without a match value is -1, from which next() goes to 0 and
    // previous() to the maximum.
    refresh();
  }
  int32_t getMax() override { return gAppearanceChoice.gender != 0 ? 13 : 12; }
  void refresh() override {
    value = findOutfit(gAppearanceChoice.torsoStyle, gAppearanceChoice.torsoColor);
  }

 protected:
  void store() override {
    gAppearanceChoice.outfit = value;
    if (value >= 0 && value < kOutfitCount) {
      outfitRow(value, &gAppearanceChoice.torsoStyle, &gAppearanceChoice.torsoColor);
    }
  }
};

}  // namespace

void createAppearanceButtons(CUIElement* window, ProfileSelectionButton* out[eAppearanceButtonCount]) {
  const float kX = 16.0f;
  auto yAt = [](int32_t i) { return -22.0f + 60.0f * static_cast<float>(i); };
  // Slots are filled by enum value, the same index apply() uses to find the hair, facial-hair and
  // clothing buttons on the station.
  out[eAppearanceGender] = new GenderSelectionButton(window, kX, yAt(0), 0);
  out[eAppearanceAge] = new AgeSelectionButton(window, kX, yAt(1), 1);
  out[eAppearanceFace] = new FaceSelectionButton(window, kX, yAt(2), 2);
  out[eAppearanceHair] = new HairSelectionButton(window, kX, yAt(3), 3);
  out[eAppearanceFacialHair] = new FaceHairSelectionButton(window, kX, yAt(4), 4);
  out[eAppearanceHairColor] = new HairColorSelectionButton(window, kX, yAt(5), 5);
  out[eAppearanceClothing] = new ClothSelectionButton(window, kX, yAt(6), 6);
}
