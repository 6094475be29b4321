#pragma once

// The engine's view and render-pass driver as far as the game camera uses it
// today: the camera's position, orientation and field of view, the sound
// listener's position and the cinematic flag. The views area completes it
// with the frame's passes.
//
// Units: feet, radians (a positive pitch looks down), degrees for the field
// of view. Main thread only.

#include "base/math/angles.h"
#include "base/math/vector.h"

class CActorBase;

class CBaseView {
 public:
  virtual ~CBaseView() = default;
  /// Makes the view belong to target (null for none).
  virtual void reset(CActorBase* target) {}
  /// The initial values of every field.
  virtual void setDefaults() {}
  /// Places the camera.
  virtual void setCamera(const CVector& newPosition, const CEulerAngles& newOrientation) {
    position = newPosition;
    orientation = newOrientation;
  }

  CVector position = {0.0f, 0.0f, 0.0f};
  CEulerAngles orientation = {0.0f, 0.0f, 0.0f};
  float fieldOfView = 23.0f;
  CVector listenerPosition = {0.0f, 0.0f, 0.0f};
  /// Set by the cinematic player while a cinematic drives the view.
  bool cinematic = false;
};
