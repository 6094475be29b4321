#pragma once

// CWindActor: an invisible actor that defines the level's wind. Its
// direction is given by a heading and a pitch (degrees) in the actor's own
// frame; its strength is drawn at random between magMin and magMax on every
// frame and every query. The game base asks the set's first wind actor (or
// the world's default one) for the wind at a point; the wind is the same
// everywhere.
//
// Units: degrees, feet per second. Main thread only.

#include "base/math/vector.h"
#include "gamebase/game_actor.h"

class CWindActor : public CActor {
 public:
  CWindActor() = default;
  ~CWindActor() override = default;

  CEntityClassType* getClassType() const override;
  /// The base set-up; no drawing or collision; bounds standing on the
  /// position from triggerSize; the wind vector computed.
  bool setup(String& error, CStrList* warnings) override;
  /// Rescales the stored wind to a fresh random strength.
  void process(float frameTime) override;
  /// The bounds as a translucent box (only for displays drawing every actor).
  int32_t addToDisplayList(IDisplayList* list) override;

  /// The current direction at a fresh random strength; always true. The
  /// point is not used.
  bool getWind(const CVector& point, CVector& out) const;
  /// wind := the direction of heading and pitch, length magMax, turned by
  /// the actor's rotation.
  void updateWindVector();

  /// Each ignores a value out of range, else stores it and recomputes.
  void setHeading(float degrees);         ///< 0..360
  void setPitch(float degrees);           ///< -180..180
  void setMagnitudeMax(float magnitude);  ///< >= 0
  void setMagnitudeMin(float magnitude);  ///< >= 0

  const CVector& getWindVector() const { return wind; }

  /// Enters the class (factory, size, properties), its script class and
  /// the four setter methods. Once at start-up, after CActor.
  static void registerClass();
  static CEntityClassType& s_classType;

  /// The world's default wind actor (null when none is installed); the
  /// answer to wind queries in a set without wind actors.
  static CWindActor* s_globalWind;
  /// Makes the world's default wind actor (set up, kept until
  /// destroyGlobalWind), and points the atmosphere's per-frame update, the
  /// four global script functions, the game base's wind query and the
  /// bone-simulated actors' wind source at the wind actors.
  static void installGlobalWind();
  static void destroyGlobalWind();
  /// The level wind at a point: the set's first wind actor, else the
  /// default one; false when there is neither.
  static bool levelWindAt(const CVector& point, CVector& out);

  CVector triggerSize{5, 9, 5};
  float heading = 0.0f;
  float pitch = 0.0f;
  float magMax = 0.0f;
  float magMin = 0.0f;

 private:
  float drawStrength() const;

  CVector wind{0, 0, 0};
};
