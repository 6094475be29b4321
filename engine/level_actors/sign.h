#pragma once

// CSign: a flat rectangle (10 by 1 in its own x and y) on which a line of
// text scrolls sideways, drawn with the current bitmap font as coloured,
// textured quads clipped to the rectangle. The text, its colour and scroll
// speed are level properties; scripts read and replace the text.
//
// Units: world units (the sign's own frame), seconds. Main thread only.

#include <cstdint>
#include <vector>

#include "gamebase/game_actor.h"

class CBitFont;

/// Characters a sign holds, its terminator included.
constexpr int32_t kSignMessageSize = 256;

/// One vertex of a sign's text quads, in the sign's frame: the coloured,
/// textured vertex the drawing layer's coloured polygon lists take
/// ("D3DLVertex", 32 bytes).
struct SSignVertex {
  float x, y, z;
  uint32_t reserved;
  uint32_t colour;
  uint32_t specular;
  float u, v;
};
static_assert(sizeof(SSignVertex) == 32);

/// What a sign's display-list entry carries to its drawing: a copy of the
/// text and scroll at the time the list was built.
struct SSignDrawRecord {
  char message[kSignMessageSize];
  float scrollOffset;
  float textWidth;
  int32_t textLength;
  float width;
  float height;
  uint32_t colour;
};

/// Font metrics shared by every sign, taken by each sign's setup from the
/// current font; a zero glyphScale (no font, or a cell height of 0) makes
/// signs draw nothing. The glyphs themselves come from the font current
/// when a sign measures or draws its text (no font then: nothing), so no
/// sign holds on to a font that may be gone.
struct SSignFontMetrics {
  float cellHeight = 0.0f;
  float spaceWidth = 0.0f;
  float glyphScale = 0.0f;
};

class CSign : public CActor {
 public:
  CSign();
  ~CSign() override = default;

  CEntityClassType* getClassType() const override;
  /// Bounds (-w/2, 0, -0.1)-(w/2, h, 0.1), drawn and never collidable; the
  /// shared font metrics from the current font; the text width.
  bool setup(String& error, CStrList* warnings) override;
  /// Scrolls by scrollX * dt, wrapping within [0, textWidth].
  void process(float dt) override;
  /// An entry over the sign's bounds (render flags 0x42) when they are in
  /// view, carrying a copy of the text; drawText draws it.
  int32_t addToDisplayList(IDisplayList* list) override;

  /// textLength := the message's length; textWidth := its width in sign units.
  void updateTextWidth();
  /// Copies at most 255 characters (null gives an empty message).
  void setMessage(const char* text);
  const char* getMessage() const { return message; }

  /// The text quads for the current scroll: three copies of the message,
  /// glyphs outside the rectangle skipped, straddling ones cut with their
  /// texture coordinates. Four vertices per quad; answers the quad count.
  int32_t buildQuads(std::vector<SSignVertex>& out) const;
  /// The quads of a record with the shared font metrics.
  static int32_t buildQuads(const SSignDrawRecord& record, std::vector<SSignVertex>& out);
  /// Draws a record's quads, in the sign's frame under the current world
  /// transform, as one coloured, textured triangle list on the font's first
  /// page; the blend state is restored afterwards.
  static void drawText(const SSignDrawRecord& record);
  /// The record of the sign now.
  void fillDrawRecord(SSignDrawRecord& out) const;
  /// Opaque ARGB of the text colour.
  uint32_t getColour() const;

  float getScrollOffset() const { return m_scrollOffset; }
  float getTextWidth() const { return m_textWidth; }
  int32_t getTextLength() const { return m_textLength; }
  void setTextWidthForTest(float width) { m_textWidth = width; }

  static const SSignFontMetrics& fontMetrics();
  static void registerClass();
  static CEntityClassType& s_classType;

  char message[kSignMessageSize] = {};
  float scrollX = -3.0f;
  int32_t red = 255;
  int32_t green = 0;
  int32_t blue = 0;
  float width = 10.0f;
  float height = 1.0f;

 private:
  float m_scrollOffset = 0.0f;
  float m_textWidth = 0.0f;
  int32_t m_textLength = 0;
};

/// The actor as a sign, or null.
CSign* asSign(CActorBase* actor);
