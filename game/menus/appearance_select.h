#pragma once

// The angler's look on the profile-creation station: the current choice
// (SAppearanceChoice), the word tables that turn it into the profile's
// appearance entries (part and texture names), and the seven selection
// buttons of the "Character" window that step through it with left and
// right. Every change is written into the profile's appearance and the
// station dresses its angler at once.
//
// Main thread only.

#include <cstdint>

#include "ui/textured_ui.h"

struct SAnglerAppearance;
class CMS_BCreateProfile;

/// The current choice; every selection button reads and writes it.
struct SAppearanceChoice {
  int32_t gender;      ///< 0 male, 1 female
  int32_t face;        ///< 0-3
  int32_t age;         ///< 0-2
  int32_t facialHair;  ///< 0-4
  int32_t hairColor;   ///< 0-4
  int32_t hair;        ///< 0-3 male, 4-7 female
  int32_t eyeColor;    ///< 0-3
  int32_t torsoStyle;  ///< 0-4
  int32_t torsoColor;  ///< 0-7
  int32_t outfit;      ///< 0-13
};

extern SAppearanceChoice gAppearanceChoice;

/// The choice every activation of the station starts from.
constexpr SAppearanceChoice kDefaultAppearanceChoice = {0, 2, 0, 0, 2, 1, 0, 0, 0, 0};

constexpr int32_t kOutfitCount = 14;
/// The outfit row (torso style, torso colour) of outfit i (0-13).
void outfitRow(int32_t outfit, int32_t* style, int32_t* colour);
/// The first outfit whose row is (style, colour); -1 when none is.
int32_t findOutfit(int32_t style, int32_t colour);

/// Writes the eight appearance entries of a choice (every name cut to 41
/// characters), the entry count 8 and the character-info name
/// "angler_<face>_<gender>.cit". Values outside their tables are brought
/// into them first (a choice is outside input only through a bug, but the
/// tables must never be read out of range).
void writeAppearanceFromChoice(const SAppearanceChoice& choice, SAnglerAppearance& out);

/// A button of the "Character" window: left and right step its value
/// through [getMin, getMax] with wrap-around, then apply the choice.
class ProfileSelectionButton : public GenericTexturedUI::Button {
 public:
  /// The repeat counters rest here while the direction is not held.
  static constexpr int32_t kRepeatRest = 9;

  ProfileSelectionButton(CUIElement* parent, float x, float y, int32_t position, const char* text);

  void processInput() override;
  void draw(float x, float y, float z, float s) override;

  /// Copies the value from the choice.
  virtual void refresh() = 0;
  /// The scroll sound, one step down (wrapping), clamped.
  virtual void previous();
  /// The scroll sound, one step up (wrapping), clamped.
  virtual void next();
  /// Stores the value in the choice, then the shared part: the facial-hair
  /// button's state, the hair's gender range, the outfit's range and row,
  /// and the station dresses its angler.
  virtual void apply();
  virtual int32_t getMin() { return 0; }
  virtual int32_t getMax() = 0;

  /// Whether a repeat counter (already advanced this frame) fires: on 10,
  /// 20, 30, 40, then on every multiple of 3 from 51; at 500 it goes back
  /// to 50 without firing.
  static bool repeatFires(int32_t& counter);

  int32_t value = 0;
  int32_t listPosition = 0;
  int32_t leftCounter = kRepeatRest;
  int32_t rightCounter = kRepeatRest;

 protected:
  /// Stores value in the choice's field.
  virtual void store() = 0;
  CMS_BCreateProfile& station() const;
};

/// The seven buttons, in the window's order.
enum EAppearanceButton : int32_t {
  eAppearanceGender,
  eAppearanceAge,
  eAppearanceFace,
  eAppearanceHair,
  eAppearanceFacialHair,
  eAppearanceHairColor,
  eAppearanceClothing,
  eAppearanceButtonCount,
};

/// Creates the seven buttons in window at x = 16, y = -22 + 60 i.
void createAppearanceButtons(CUIElement* window, ProfileSelectionButton* out[eAppearanceButtonCount]);
