#pragma once

// The turning carousel shared by the level select and the challenge select:
// items stand on a circle of the station's carousel radius, the selected one
// turned to the front. The selected index is never wrapped; only its use is
// taken modulo the item count, so pressing right keeps the circle turning
// the same way. The carousel has a fade of its own (3.0 per second) that
// rises while its station is active and gates the input: nothing is read
// until the carousel has fully faded in.
//
// Units: menu units, turns for the rotation, seconds. Main thread only.

#include <cstdint>

class CMenuActor;
class CMenuCameraPath;
class CUIElement;
class CUITexturedWindow;
struct SControlMap;
struct STextureRef;

struct SSelectCarousel {
  static constexpr float kTurnRate = 5.0f;  ///< easing of the rotation per second
  static constexpr float kFadeRate = 3.0f;  ///< fade per second
  static constexpr int32_t kMaxDrawn = 64;  ///< most items the draw sorts

  int32_t count = 0;      ///< items, kept by the items
  float rotation = 0.0f;  ///< turns
  int32_t index = 0;      ///< selected index, not wrapped
  CUIElement* focused = nullptr;
  float fade = 0.0f;      ///< 0 .. 1

  /// The child position the index names: index mod count, non-negative.
  int32_t position() const;
  /// Rotation toward -index/count, the fade by the station's activity.
  void update(float dt, bool stationActive);
  /// One frame of input on the carousel element (its children are the
  /// items): cancel sends the hero along backPath and ends the frame;
  /// otherwise the focused item follows the index, clicks in the outer
  /// fifths of the screen turn, the focused item reads its input, then left
  /// and right turn. Nothing before the fade has reached 1.
  void processInput(CUIElement* carousel, SControlMap* controls, CMenuActor* station, CMenuCameraPath* backPath);
  /// Draws the items back to front at fade x alpha.
  void draw(CUIElement* carousel, float x, float y, float z, float alpha, float radius);
};

/// The first half of an item's draw: false (nothing pushed) when the item
/// is not the front item or one of its neighbours; otherwise pushes the
/// item's transform and draws its picture and its frame. The caller draws
/// its texts and then pops with CMini3D::popMatrix.
bool beginSelectItemDraw(CUITexturedWindow* item, STextureRef* picture, float x, float y, float z, float alpha,
                         float radius, int32_t count);

/// The picture quad's size as fractions of the 16-unit item.
constexpr float kSelectPictureWidth = 0.57f;
constexpr float kSelectPictureHeight = 0.28f;
/// Colours of the item texts.
constexpr uint32_t kSelectTitleColour = 0xFFE5BE37u;
constexpr uint32_t kSelectTextColour = 0xFFD5D5D5u;
