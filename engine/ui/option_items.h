#pragma once

// Option items of the options screens: the list item that marks the screen's
// options-changed flag (CUIOptionItem), a horizontal slider with a knob
// (CUISlider) and a two-state switch (CUIOnOffOption). The concrete options
// of the two options screens derive from these and apply the value after the
// base input.
//
// The mouse areas are fixed fractions of the viewport that match the rows
// of those screens (a 16-wide window centred on the menu's centre line):
// the slider bars span fx 0.52 to 0.78, and each row's hover band is chosen
// by the item's label.
//
// The owner sets the changed-flag pointer before the first input reaches an
// item; every change made through input sets the flag to 1, nothing here
// clears it.
//
// Threads: main thread only.

#include <cstdint>

#include "base/core/engine_string.h"
#include "ui/ui_list_item.h"

class CUIOptionItem : public CUIListItem {
 public:
  /// 4 by 4; the changed flag unset.
  explicit CUIOptionItem(CUIElement* parent);

  virtual void setChangedFlag(uint8_t* flag) { changedFlag = flag; }

 protected:
  /// Sets the owner's flag (when there is one).
  void markChanged();

 public:
  uint8_t* changedFlag = nullptr;
};

class CUISlider : public CUIOptionItem {
 public:
  /// x, y, w, h in 1/64 menu units; barOffset in menu units.
  CUISlider(CUIElement* parent, float x, float y, float w, float h, float barOffset, const char* label);

  void draw(float x, float y, float z, float s) override;
  /// Left/right step by a twentieth of the range, a held left button on the
  /// bar sets the value; then the list item's input.
  void processInput() override;

  /// A max of 0 counts as 1; the value is stored unclamped when the range's
  /// step is above 0.000001, else the current value is clamped.
  virtual void setRange(float newMin, float newMax, float newValue);
  /// value = max * fraction.
  virtual void setNormalized(float fraction);
  /// Clamped into min..max.
  virtual void setValue(float newValue);
  virtual float getValue() { return value; }
  /// (value + min) / (max - min): every slider of the game has min 0.
  virtual float getNormalized() { return (value + min) / (max - min); }

  float posX = 0.0f;
  float posY = 0.0f;
  float barOffset = 0.0f;
  float min = 0.0f;
  float max = 10.0f;
  float value = 5.0f;
  String label;
};

class CUIOnOffOption : public CUIOptionItem {
 public:
  /// x, y in 1/64 menu units; starts On.
  CUIOnOffOption(CUIElement* parent, float x, float y, const char* label);

  void draw(float x, float y, float z, float s) override;
  /// The list item's input, then left for Off and right for On (keys, pad,
  /// or a held left button over "Off" / "On" of "Invert Aim").
  void processInput() override;

  virtual void setValue(bool on) { value = on ? 1 : 0; }

  float posX = 0.0f;
  float posY = 0.0f;
  String label;
  String onText;
  String offText;
  int32_t value = 1;  ///< 1 On, 0 Off
};
