/*
 * Runs a tree of HUD elements that show, hide and animate, and adds a markup text element and
 * helpers for quads placed on the screen. Setters, activate and deactivate store targets and
 * times; update turns the times into current values, walks the children and only then counts the
 * timers down. Drawing combines those current values with the ones of the ancestors. An element's
 * state gates update, input and drawing for its whole subtree, while reset, build, loadResources
 * and release pass down whatever the state. An element needs reset before use, because
 * construction leaves it disabled, inactive and with scale and opacity 0.
 */
#include "hud/hud_element.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/core/engine_string.h"
#include "base/math/angles.h"
#include "base/math/xform.h"
#include "core/messages.h"
#include "gamebase/overlays.h"
#include "platform/markup_text.h"
#include "render/bit_font.h"
#include "render/hud_poly.h"
#include "render/mini3d.h"

// The range check comes before the table lookup, so a corrupt state value can still be printed by
// dump.
const char* hudElementStateName(int32_t state) {
  static const char* const kNames[4] = {"inactive", "activating", "active", "deactivating"};
  return state >= 0 && state < 4 ? kNames[state] : "?";
}

float hudInterpolate(float start, float target, float timeLeft, float duration) {
  // A zero duration means a finished or immediate change, and returning here also keeps the
  // division below from dividing by zero.
  if (duration <= 0.0f) return target;
  // With timeLeft equal to duration this gives start, with 0 it gives target. From 0 to 10 with
  // 0.5 of 2 seconds left: 0 + 10 * (1 - 0.25) = 7.5.
  return start + (target - start) * (1.0f - timeLeft / duration);
}

uint32_t hudInterpolateColor(uint32_t start, uint32_t target, float timeLeft, float duration) {
  uint32_t out = 0;
  // Works from the lowest byte (blue) up to alpha. Each byte is blended by itself so that no carry
  // runs into the next one.
  for (int32_t shift = 0; shift < 32; shift += 8) {
    const float a = static_cast<float>((start >> shift) & 0xFF);
    const float b = static_cast<float>((target >> shift) & 0xFF);
    const float v = hudInterpolate(a, b, timeLeft, duration);
    out |= (static_cast<uint32_t>(static_cast<int32_t>(v)) & 0xFF) << shift;
  }
  return out;
}

namespace {

// Continues a running animation from the fraction it reached when both the
// new and the old time are positive; otherwise starts from the current value.
template <typename Value, typename Channel>
void startChannel(Channel& c, const Value& target, float seconds) {
  // The old duration has to be positive as well, since it is the divisor below; a channel just
  // reset or set with 0 seconds takes the other branch.
  if (seconds > 0.0f && c.duration > 0.0f) {
    // The old target becomes the new start and the elapsed share becomes the share left, so going
    // back to the old start is seamless. Opacity 1 to 0 over 2 seconds with 1 left, sent back to 1
    // over 2 seconds: start 0, timeLeft (1 - 0.5) * 2 = 1, value 0.5.
    c.start = c.target;
    c.target = target;
    c.timeLeft = (1.0f - c.timeLeft / c.duration) * seconds;
    c.duration = seconds;
  } else {
    c.start = c.current;
    c.target = target;
    c.timeLeft = seconds;
    c.duration = seconds;
  }
}

void interpolateFloat(SHudFloatChannel& c) { c.current = hudInterpolate(c.start, c.target, c.timeLeft, c.duration); }

void interpolatePosition(SHudPositionChannel& c) {
  c.current.x = hudInterpolate(c.start.x, c.target.x, c.timeLeft, c.duration);
  c.current.y = hudInterpolate(c.start.y, c.target.y, c.timeLeft, c.duration);
}

void interpolateColor(SHudColorChannel& c) {
  c.current = hudInterpolateColor(c.start, c.target, c.timeLeft, c.duration);
}

// Keeps timeLeft / duration from going negative, which would carry a channel past its target after
// a long frame.
float floorAtZero(float v) { return v < 0.0f ? 0.0f : v; }

}  // namespace

// Everything starts at zero, unlike reset, which sets scale and opacity to 1 and the colour to
// opaque white.
CHudElement::CHudElement() {
  position = {CVector(0, 0, 0), CVector(0, 0, 0), CVector(0, 0, 0), 0.0f, 0.0f};
  bank = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  scale = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  opacity = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  color = {0, 0, 0, 0.0f, 0.0f};
}

CHudElement::~CHudElement() = default;

void CHudElement::reset() {
  enabled = 1;
  // The state is written directly, so neither state hook runs on a reset. Parent and child links
  // are kept.
  state = eHudActive;
  stateTimeLeft = 0.0f;
  stateDuration = 0.0f;
  position = {CVector(0, 0, 0), CVector(0, 0, 0), CVector(0, 0, 0), 0.0f, 0.0f};
  bank = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  scale = {1.0f, 1.0f, 1.0f, 0.0f, 0.0f};
  opacity = {1.0f, 1.0f, 1.0f, 0.0f, 0.0f};
  color = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0.0f, 0.0f};
  for (CHudElement* child : children) child->reset();
  debugDraw = 0;
}

void CHudElement::build() {
  for (CHudElement* child : children) child->build();
}

void CHudElement::activate(float seconds) {
  // Only showing depends on enabled; deactivate has no such test.
  if (!enabled) return;
  if (state == eHudInactive) {
    onStateExit(eHudInactive, seconds);
  } else if (state == eHudDeactivating) {
    onStateExit(eHudDeactivating, seconds);
    if (seconds > 0.0f && stateDuration > 0.0f) {
      // The part of the hide already done is what the show still has to undo. With 0.5 of 2
      // seconds left and seconds 2: (1 - 0.25) * 2 = 1.5 left.
      stateTimeLeft = (1.0f - stateTimeLeft / stateDuration) * seconds;
      stateDuration = seconds;
      // An override of the hook sees the new times here but still the old state, so it can tell
      // what is being reversed.
      onStateEnter(eHudActivating, seconds);
      state = eHudActivating;
      return;
    }
    // No time was given or no duration is known, so the element becomes active at once; the hook
    // runs before the times are cleared.
    onStateEnter(eHudActive, seconds);
    stateTimeLeft = stateDuration = 0.0f;
    state = eHudActive;
    return;
  } else {
    return;
  }
  // Reached only from inactive; the deactivating branch returns by itself.
  if (seconds > 0.0f) {
    onStateEnter(eHudActivating, seconds);
    stateTimeLeft = stateDuration = seconds;
    state = eHudActivating;
  } else {
    onStateEnter(eHudActive, seconds);
    stateTimeLeft = stateDuration = 0.0f;
    state = eHudActive;
  }
}

// Active and activating elements that are not given a timed transition fall through to the end,
// where they become inactive at once.
void CHudElement::deactivate(float seconds) {
  if (state == eHudActive) {
    onStateExit(eHudActive, seconds);
    if (seconds > 0.0f) {
      onStateEnter(eHudDeactivating, seconds);
      stateTimeLeft = stateDuration = seconds;
      state = eHudDeactivating;
      return;
    }
  } else if (state == eHudActivating) {
    onStateExit(eHudActivating, seconds);
    if (seconds > 0.0f && stateDuration > 0.0f) {
      // The same reversal as in activate: a show with 0.5 of 2 seconds left turns into a hide with
      // 1.5 left.
      stateTimeLeft = (1.0f - stateTimeLeft / stateDuration) * seconds;
      stateDuration = seconds;
      onStateEnter(eHudDeactivating, seconds);
      state = eHudDeactivating;
      return;
    }
  } else {
    return;
  }
  onStateEnter(eHudInactive, seconds);
  stateTimeLeft = stateDuration = 0.0f;
  state = eHudInactive;
}

void CHudElement::onStateEnter(EHudElementState, float) {}
void CHudElement::onStateExit(EHudElementState, float) {}

void CHudElement::interpolateChannels() {
  interpolatePosition(position);
  interpolateFloat(bank);
  // The interpolation runs on the unwrapped start and target, and only the result is wrapped. A
  // turn from 0 to -0.5 therefore goes straight down and reads as values just under 2pi.
  bank.current = wrapTwoPi(bank.current);
  interpolateFloat(scale);
  interpolateFloat(opacity);
  interpolateColor(color);
}

// The state timer and the channel timers are independent; activate does not start any channel, so
// a fade has to be started separately, for example from a state hook.
void CHudElement::advanceTimers(float dt) {
  stateTimeLeft = floorAtZero(stateTimeLeft - dt);
  position.timeLeft = floorAtZero(position.timeLeft - dt);
  bank.timeLeft = floorAtZero(bank.timeLeft - dt);
  scale.timeLeft = floorAtZero(scale.timeLeft - dt);
  opacity.timeLeft = floorAtZero(opacity.timeLeft - dt);
  color.timeLeft = floorAtZero(color.timeLeft - dt);
}

void CHudElement::update(float dt) {
  // An inactive element freezes: its channel timers stop too and resume from the same point once
  // it is shown again.
  if (state == eHudInactive) return;
  // Runs before the children so that they see this frame's values when they ask for world
  // transforms.
  interpolateChannels();
  for (CHudElement* child : children) {
    if (child->enabled) child->update(dt);
  }
  // Tested before the timers go down, so the frame that uses up the time is still part of the
  // transition. stateDuration keeps its old value, unlike after an immediate change.
  if (state == eHudDeactivating && stateTimeLeft <= 0.0f) {
    onStateEnter(eHudInactive, 0.0f);
    state = eHudInactive;
  }
  if (state == eHudActivating && stateTimeLeft <= 0.0f) {
    onStateEnter(eHudActive, 0.0f);
    state = eHudActive;
  }
  // Last on purpose: the first update after a setter still shows the start value, and the update
  // after the timer reaches 0 shows the exact target.
  advanceTimers(dt);
}

// A deactivating element is still updated and drawn but no longer passes input on.
void CHudElement::processInput(float dt) {
  if (state != eHudActivating && state != eHudActive) return;
  for (CHudElement* child : children) child->processInput(dt);
}

void CHudElement::passToChildren(float a, float b, float c, float d) {
  for (CHudElement* child : children) child->passToChildren(a, b, c, d);
}

bool CHudElement::loadResources(String* error, uint32_t flags) {
  for (CHudElement* child : children) {
    // Stops at the first failure, so later siblings are not asked and the error text stays that of
    // the failing child.
    if (!child->loadResources(error, flags)) return false;
  }
  return true;
}

void CHudElement::draw() {
  if (state == eHudInactive) return;
  for (CHudElement* child : children) {
    if (child->enabled) child->draw();
  }
}

void CHudElement::release() {
  for (CHudElement* child : children) child->release();
}

void CHudElement::dump(char* out, int32_t size, int32_t depth) {
  if (out == nullptr || size <= 0) return;
  // out must already hold a terminated string, such as an empty one, since each line is appended
  // after the text found there.
  const size_t used = strnlen(out, static_cast<size_t>(size));
  // Only the terminator's place is left, so nothing more can be added. snprintf cuts a line that
  // fits only in part and still terminates it.
  if (used >= static_cast<size_t>(size) - 1) return;
  snprintf(out + used, static_cast<size_t>(size) - used, "%*s%s %s (%.2f of %.2f) at (%.1f, %.1f)\n", depth * 2,
           "", enabled ? "enabled" : "disabled", hudElementStateName(state), stateTimeLeft, stateDuration,
           position.current.x, position.current.y);
  for (CHudElement* child : children) child->dump(out, size, depth + 1);
}

void CHudElement::addChild(CHudElement* child) {
  // The parent link is what the world functions climb, so a child put into the list without it
  // would be placed as if it were a root.
  child->parent = this;
  children.add(child);
}

void CHudElement::setPosition(const CVector& target, float seconds) {
  startChannel(position, target, seconds);
  // Recomputed at once, so the getter is right before the next update; with 0 seconds the duration
  // is 0 and the value is already the target.
  interpolatePosition(position);
}

void CHudElement::setPositionXY(float x, float y, float seconds) { setPosition(CVector(x, y, 0.0f), seconds); }

void CHudElement::setBank(float radians, float seconds) {
  startChannel(bank, radians, seconds);
  interpolateFloat(bank);
  bank.current = wrapTwoPi(bank.current);
}

// The factor reaches the whole subtree: it enlarges the children and also their offsets from this
// element.
void CHudElement::setScale(float factor, float seconds) {
  startChannel(scale, factor, seconds);
  interpolateFloat(scale);
}

void CHudElement::setOpacity(float value, float seconds) {
  startChannel(opacity, value, seconds);
  interpolateFloat(opacity);
}

void CHudElement::setColor(uint32_t value, float seconds) {
  startChannel(color, value, seconds);
  interpolateColor(color);
}

void CHudElement::getLocalTransform(CXform& out) const {
  CXform rotation;
  rotation.setRotationZ(bank.current);
  CXform scaling;
  scaling.setUniformScale(scale.current);
  CXform translation;
  translation.setTranslation(position.current);
  CXform rotated;
  // With row vectors the leftmost factor applies first: rotate, scale, then move. The element's
  // own scale therefore does not change its own position.
  rotation.multiply(rotated, scaling);
  rotated.multiply(out, translation);
}

void CHudElement::getWorldTransform(CXform& out) const {
  if (parent == nullptr) {
    getLocalTransform(out);
    return;
  }
  CXform local;
  getLocalTransform(local);
  CXform parentWorld;
  parent->getWorldTransform(parentWorld);
  // Climbs recursively to the root on each call; nothing is cached, so a change in an ancestor
  // shows at once. A child at (10, 5) under a parent at (100, 50) with scale 2 lands at (120, 60).
  local.multiply(out, parentWorld);
}

CVector CHudElement::getWorldPosition() const {
  CXform world;
  getWorldTransform(world);
  CVector p;
  world.getPosition(p);
  return p;
}

float CHudElement::getWorldScale() const {
  float v = scale.current;
  for (const CHudElement* e = parent; e != nullptr; e = e->parent) v *= e->scale.current;
  return v;
}

float CHudElement::getWorldOpacity() const {
  float v = opacity.current;
  for (const CHudElement* e = parent; e != nullptr; e = e->parent) v *= e->opacity.current;
  return v;
}

float CHudElement::getWorldBank() const {
  // The sum is not wrapped again: banks of 4 and 4 give 8, beyond one turn.
  float v = bank.current;
  for (const CHudElement* e = parent; e != nullptr; e = e->parent) v += e->bank.current;
  return v;
}

void CHudText::reset() {
  CHudElement::reset();
  text[0] = '\0';
  font = gHudFont2;
  alignX = 1;
  alignY = 3;
  shadowColor = 0;
  // A width of 0 makes the next setText measure its text.
  boxWidth = 0.0f;
}

void CHudText::setText(const char* newText, CBitFont* newFont, int32_t newAlignX, int32_t newAlignY) {
  if (newText != nullptr && newFont != nullptr) {
    snprintf(text, sizeof text, "%s", newText);
  } else {
    text[0] = '\0';
  }
  // Only the pointer is stored, so the font has to outlive its use in draw.
  font = newFont;
  alignX = newAlignX;
  alignY = newAlignY;
  // A width already set is kept, whether given by the caller or measured from an earlier text, and
  // the new text is laid out in it.
  if (text[0] != '\0' && font != nullptr && boxWidth <= 0.0f) boxWidth = font->getStringWidth(text);
}

namespace {

int32_t blockAlignment(int32_t code) {
  switch (code) {
    case 2:
      return 2;
    case 3:
      return 1;
    default:
      return 0;
  }
}

}  // namespace

void CHudText::draw() {
  CHudElement::draw();
  if (state == eHudInactive || text[0] == '\0' || font == nullptr) return;
  const float savedScale = font->getScale();
  const float worldScale = getWorldScale();
  // The font object may be shared, so its scale is changed only for this block and put back below,
  // whether or not the parse succeeds.
  font->setScale(savedScale * worldScale);
  CMarkupText block;
  block.setFont(font);
  block.setOpacity(getWorldOpacity());
  block.setColor(color.current);
  block.setShadowColor(shadowColor);
  // The box grows with the glyphs, so the line breaks stay about the same at each scale. It is cut
  // to whole pixels: 120.5 at scale 2 gives 241.
  const int32_t width = static_cast<int32_t>(boxWidth * worldScale);
  char error[128];
  // Text that does not parse is left undrawn; the message stays in the local buffer.
  if (block.parse(text, width, error, static_cast<int32_t>(sizeof error))) {
    const CVector p = getWorldPosition();
    // alignX 1, 2, 3 -> left, right, centre; alignY the same codes.
    block.placeLines(static_cast<int32_t>(p.x), static_cast<int32_t>(p.y), width, blockAlignment(alignX),
                     blockAlignment(alignY));
    block.draw();
  }
  font->setScale(savedScale);
  block.clear();
}

SSafeArea hudSafeArea() {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
  CMini3D::getViewport(&left, &top, &right, &bottom);
  const float insetX = static_cast<float>(getSafeAreaLeft());
  const float insetY = static_cast<float>(getSafeAreaTop());
  // One margin serves both sides of an axis. A viewport of 1280 by 720 with margins 64 and 36
  // gives (64, 36) to (1216, 684).
  return {left + insetX, top + insetY, right - insetX, bottom - insetY};
}

STextProbeRect drawHudTextPanel(float left, float top, float right, float bottom, float glyphs, float opacity) {
  const float pad = hudTextPanelPad(glyphs);
  const STextProbeRect panel = {left - pad, top - pad, right + pad, bottom + pad};
  CHUDPoly poly;
  poly.hAlign = CHUDPoly::kAlignLeft;
  poly.vAlign = CHUDPoly::kAlignTop;
  poly.x = panel.left;
  poly.y = panel.top;
  poly.width = panel.right - panel.left;
  poly.height = panel.bottom - panel.top;
  // The clamp keeps the product within one byte before it is shifted. Opacity 0.5 turns alpha 0xE0
  // (224) into 112, so the colour is 0x70101820.
  const float alpha = static_cast<float>(kHudTextPanelColour >> 24) * std::clamp(opacity, 0.0f, 1.0f);
  poly.colour = (static_cast<uint32_t>(alpha) << 24) | (kHudTextPanelColour & 0xFFFFFFu);
  poly.draw(1, 0);
  return panel;
}

float hudTextPanelPad(float glyphs) { return std::max(2.0f, 0.25f * glyphs); }

void drawSafeAreaRect(float widthFraction, float heightFraction, float xFraction, float yFraction, uint32_t colour,
                      STextureRef* texture, float uMin, float vMin, float uMax, float vMax) {
  const SSafeArea area = hudSafeArea();
  CHUDPoly poly;
  poly.hAlign = CHUDPoly::kAlignLeft;
  poly.vAlign = CHUDPoly::kAlignTop;
  // The fraction is of the safe width, measured from its left edge. In an area from 64 to 1216,
  // 0.5 gives 64 + 576 = 640.
  poly.x = area.left + xFraction * area.width();
  poly.y = area.top + yFraction * area.height();
  poly.width = widthFraction * area.width();
  poly.height = heightFraction * area.height();
  poly.colour = colour;
  // The texture rectangle matters only with a texture; without one the arguments are ignored.
  if (texture != nullptr) {
    poly.texture = texture;
    poly.uLeft = uMin;
    poly.vTop = vMin;
    poly.uRight = uMax;
    poly.vBottom = vMax;
  }
  poly.draw(1, 0);
}
