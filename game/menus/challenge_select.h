#pragma once

// The challenge-select station: the ten mini-games (boat races and casting
// contests) on a carousel like the level select's. OK on an entry arms both
// mini-game objects with its level and loads that level; the chosen level
// index stays -1. No entry is ever locked.
//
// Units: menu units, seconds. Main thread only.

#include <cstdint>
#include <string>

#include "frontend/menu_stations.h"
#include "menus/select_carousel.h"
#include "render/texture_cache.h"
#include "ui/ui_window.h"

class CMS_BMiniGameSelect;
class CMenuCameraPath;

/// One entry of the fixed challenge list.
struct SChallengeEntry {
  const char* title;    ///< "<kind>\n<lake>"
  const char* level;    ///< the level file to load
  const char* picture;  ///< its picture
};
constexpr int32_t kChallengeCount = 10;
/// The list in carousel order.
const SChallengeEntry* challengeEntries();
/// How players players take their turns, as the select says it when it
/// opens for more than one player; empty for one.
std::string challengeTurnsText(int32_t players);

/// The carousel element (no window: it has no open flag of its own).
class MiniGameSelectContainer : public CUIElement {
 public:
  MiniGameSelectContainer(CUIElement* parent, CMS_BMiniGameSelect* station);

  void update(float dt) override;
  void processInput() override;
  void draw(float x, float y, float z, float alpha) override;

  CMS_BMiniGameSelect* station;
  SSelectCarousel carousel;
};

class MiniGameSelectItem : public CUITexturedWindow {
 public:
  static constexpr int32_t kTextSize = 128;

  /// 16 by 16, open, the station's item look, its picture loaded at once;
  /// adds one to the container's count.
  MiniGameSelectItem(MiniGameSelectContainer* container, const char* title, const char* level, const char* picture);
  ~MiniGameSelectItem() override;

  /// The picture, the frame, the lake large and the kind of challenge small.
  void draw(float x, float y, float z, float alpha) override;
  /// OK arms both mini-game objects and chains to the level.
  void processInput() override;
  /// Names the picture reference, re-caches it, then the children.
  void loadResources() override;

  /// The title's lines: 0 the kind, 1 the lake.
  const char* line(int32_t which) const { return which == 0 ? kind : lake; }

  MiniGameSelectContainer* container;
  char kind[kTextSize] = {};
  char lake[kTextSize] = {};
  char level[kTextSize] = {};
  char pictureName[kTextSize] = {};
  STextureRef picture = {};
};

class CMS_BMiniGameSelect : public CMenuStation {
 public:
  static constexpr float kDefaultRadius = 40.0f;

  CMS_BMiniGameSelect();
  ~CMS_BMiniGameSelect() override;

  /// The base's set-up, the back path, the fonts and the item look, the
  /// carousel created and focused.
  bool setup(String& error, CStrList* warnings) override;
  /// The base's activation, hint 1 "Challenges", the first entry in front.
  void activateStation() override;
  /// Inactive, hints 0 and 1 off.
  void deactivateStation() override;

  CMenuCameraPath* getBackPath() const { return backPath; }

  CMenuCameraPath* backPath = nullptr;
  MiniGameSelectContainer* carousel = nullptr;
  STextureRef itemLook = {};
};

/// What levels create: the set-up also adds the ten entries.
class CMenuStation_MiniGameSelect : public CMS_BMiniGameSelect {
 public:
  bool setup(String& error, CStrList* warnings) override;
};
