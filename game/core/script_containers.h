#pragma once

// Script types every level shares (controller buttons and bindButton, the
// IntList, FloatList and StringList classes, the damage record and its
// enumerations) and small services of the game object.

#include <cstdint>

#include "base/math/vector.h"

class CActorBase;
class CEventCommand;

enum EControllerButton : int32_t {
  eButtonA = 0,
  eButtonB = 1,
  eButtonDPadLeft = 2,
  eButtonDPadRight = 3,
  eButtonDPadUp = 4,
  eButtonDPadDown = 5,
  eButtonX = 6,
  eButtonY = 7,
  eButtonLeftBumper = 8,
  eButtonRightBumper = 9,
  eButtonBackSpace = 10,
  eButtonSpaceBar = 11,
  eButtonC = eButtonX,
  eButtonZ = eButtonY,
  eButton1 = eButtonLeftBumper,
  eButton2 = eButtonRightBumper,
};
constexpr int32_t kButtonEventCount = 12;

/// Declares the enumerations, bindButton, the list classes and the damage
/// record to scripts. Once, at start-up.
void registerScriptContainerTypes();
/// The controller button an event listens to (-1 outside 0-11).
int32_t buttonEventControllerButton(int32_t button);
CEventCommand& getButtonEvent(int32_t button);
/// Unbinds all twelve button events (before each level's frame loop).
void clearButtonEvents();
/// Per frame: Backspace or else Space fire while held; controller buttons
/// fire on the frame they go down. Nothing without a hero with a player, or
/// while the tutorial holds input back.
void dispatchButtonEvents();

/// (x cos h + z sin h, y, z cos h - x sin h), h the actor's heading.
CVector rotateByHeading(CActorBase* actor, const CVector& v);
/// The vector, shortened to maximum when it is longer.
CVector clampVectorLength(float maximum, const CVector& v);
/// Hero 0's player index; 0 without a hero.
int32_t getHeroPlayerIndex();
