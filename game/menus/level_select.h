#pragma once

// The level-select station: a carousel of lake pictures on which the player
// picks a lake. The main menu sets the mode before the hero flies here
// (gQuickFishMode, gInvitationalMode, neither for the career). Quick fishing
// loads the lake's quick level ("<file>_quick.lvl") at once; the career and
// the invitationals remember the choice in gChosenLevelIndex and load the
// store level, whose lodge starts the lake or the tournament.
//
// Lakes and invitationals come from the levels list, their unlock bytes from
// the player profile, their pictures from the lake picture table
// (getLakeDisplayName: "ui\loadingscreen.tga" for a level it does not know).
//
// Units: menu units, feet for the station's bounds, seconds. Main thread only.

#include <cstdint>

#include "frontend/menu_stations.h"
#include "menus/select_carousel.h"
#include "render/texture_cache.h"
#include "ui/ui_window.h"

class CMS_BLevelSelect;
class CMenuCameraPath;

/// The carousel window of the lakes or of the invitationals.
class LevelSelectContainer : public CUIWindow {
 public:
  LevelSelectContainer(CUIElement* parent, CMS_BLevelSelect* station);

  /// The rotation, the carousel's own fade, then the items.
  void update(float dt) override;
  void processInput() override;
  /// Only while open: the items back to front.
  void draw(float x, float y, float z, float alpha) override;

  CMS_BLevelSelect* station;
  SSelectCarousel carousel;
};

/// One lake (or invitational) on a carousel.
class LevelSelectItem : public CUITexturedWindow {
 public:
  static constexpr int32_t kTextSize = 256;

  /// 16 by 16, open, the station's item look; adds one to the container's
  /// count. index: into the lakes or the invitationals (-1 for none).
  LevelSelectItem(LevelSelectContainer* container, const char* name, int32_t index);

  /// The picture, the frame, the name and "Unlocked" or "Locked" (front
  /// item and its neighbours only).
  void draw(float x, float y, float z, float alpha) override;
  /// OK on an unlocked item chains to its level.
  void processInput() override;

  /// Whether the item counts as unlocked in the current mode.
  bool isUnlocked() const;

  LevelSelectContainer* container;
  char text[kTextSize] = {};
  int32_t index;
};

class CMS_BLevelSelect : public CMenuStation {
 public:
  static constexpr float kDefaultRadius = 40.0f;

  CMS_BLevelSelect();
  ~CMS_BLevelSelect() override;

  /// The base's set-up, the back path, the pictures named and cached, the
  /// career carousel created and focused.
  bool setup(String& error, CStrList* warnings) override;
  /// The base's activation, hint 1 with the mode, both indexes to 0 and the
  /// carousel of the mode opened and focused.
  void activateStation() override;
  /// Inactive, the current window closed, hints 0 and 1 off.
  void deactivateStation() override;
  /// The menu fonts, the item look and every picture; false when any fails.
  virtual bool cacheTextures(String* error, CStrList* warnings);

  /// The picture of an item index in the current mode (null outside).
  STextureRef* pictureFor(int32_t index);
  CMenuCameraPath* getBackPath() const { return backPath; }

  CMenuCameraPath* backPath = nullptr;
  LevelSelectContainer* careerCarousel = nullptr;
  LevelSelectContainer* invitationalCarousel = nullptr;
  STextureRef itemLook = {};
  STextureRef lakePictures[16] = {};
  STextureRef invitationalPictures[16] = {};
};

/// What levels create: the set-up also fills both carousels.
class CMenuStation_LevelSelect : public CMS_BLevelSelect {
 public:
  bool setup(String& error, CStrList* warnings) override;
};

/// The texture every select item frames its picture with.
constexpr const char* kLevelSelectLook = "ui\\kwd_levelSelect.tga";
