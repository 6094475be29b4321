#pragma once

// The registered station classes of the front-end levels and their logic
// bases. Each kind has its editable properties (camera paths and other
// actors placed in the level, the carousel radius of the two selects), the
// exits it reports and its answers to the station's yes/no queries. Until a
// kind's own screens exist its station acts as a plain CMenuActor with
// those properties, exits and answers.
//
// Main thread only.

#include <cstdint>

#include "frontend/menu_station.h"

constexpr int32_t kMenuStationMaxHandles = 23;
constexpr int32_t kMenuStationMaxExits = 4;

struct SMenuStationProperty {
  const char* label;
  const char* key;
};

/// What one registered station kind has and answers.
struct SMenuStationKind {
  CEntityClassType* classType;  ///< the registered class levels create
  CEntityClassType* logicType;  ///< its logic base, or null
  const char* className;
  const char* logicName;        ///< null without a logic base
  int32_t handleCount;
  SMenuStationProperty handles[kMenuStationMaxHandles];
  int32_t exitCount;
  int32_t exits[kMenuStationMaxExits];  ///< handle indexes, in exit order
  bool hasCarouselRadius;
  bool scrollsHorizontally;
  bool scrollsVertically;
  bool allowsBrowsing;
  bool placesAtCameraPoint;
  float placementX;  ///< sideways offset of the placement (feet)
};

/// The kinds, in registration order.
const SMenuStationKind* menuStationKinds(int32_t* count);
/// The kind of a class name, null when there is none.
const SMenuStationKind* menuStationKindNamed(const char* className);
/// The kind whose registered class has that name; fatal for an unknown one.
const SMenuStationKind& menuStationKind(const char* className);

/// Gives a kind its own class: a registrar replaces the kind's factory and
/// object size. Registrars run at the end of registerMenuStationClasses, in
/// the order added; adding one twice keeps one.
using MenuStationRegistrar = void (*)();
void addMenuStationRegistrar(MenuStationRegistrar registrar);

class CMenuStation : public CMenuActor {
 public:
  explicit CMenuStation(const SMenuStationKind& stationKind);
  ~CMenuStation() override;

  CEntityClassType* getClassType() const override;
  /// The base's set-up, then every handle resolved.
  bool setup(String& error, CStrList* warnings) override;
  bool scrollsHorizontally() override { return kind->scrollsHorizontally; }
  bool scrollsVertically() override { return kind->scrollsVertically; }
  bool allowsBrowsing() override { return kind->allowsBrowsing; }
  bool placesAtCameraPoint() override { return kind->placesAtCameraPoint; }
  void placeAtCameraPoint() override;
  MenuStationExits getExits() override;

  const SMenuStationKind& getKind() const { return *kind; }
  /// The actor handle i resolved to at set-up (null when empty).
  CActorBase* getResolved(int32_t i) const;
  /// Sends the hero along the camera path handle i resolved to (nothing
  /// without a hero; the hero ignores a missing path).
  void sendHeroAlong(int32_t i);

  SEntityHandle handles[kMenuStationMaxHandles];
  float carouselRadius = 0.0f;

 private:
  const SMenuStationKind* kind;
  CActorBase* resolved[kMenuStationMaxHandles] = {};
};

/// Enters every station class and logic base in the registry, logic base
/// first, with factories for the registered classes.
void registerMenuStationClasses();
