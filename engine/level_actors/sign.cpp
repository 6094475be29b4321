/*
 * Turns a line of text into clipped glyph quads that scroll across a rectangle. Setup takes the
 * font's metrics and measures the text, process moves the scroll offset, and addToDisplayList
 * stores a record from which drawText later builds and draws the quads. Scrolling and layout both
 * rely on the measured length and width, so any change to the text must go through setMessage or
 * be followed by updateTextWidth.
 */
#include "level_actors/sign.h"

#include <algorithm>
#include <cstring>

#include "actors/actor_script.h"
#include "base/math/bounding_box.h"
#include "entity/property_members.h"
#include "entity/startup_registrations.h"
#include "render/bit_font.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "render/render_state_cache.h"
#include "scene/display_list.h"
#include "scene/render_context.h"
#include "script/script_vm.h"

CEntityClassType& CSign::s_classType = g_entityClass_CSign;

namespace {

// All zero until a sign's setup finds a usable font; until then buildQuads answers 0.
SSignFontMetrics g_signMetrics;
constexpr uint32_t kSignRenderFlags = 0x42;

CEntity* makeSign() { return new CSign(); }

}  // namespace

CSign* asSign(CActorBase* actor) {
  return static_cast<CSign*>(entityDynamicCast(actor, CSign::s_classType.getNameHash()));
}

CSign::CSign() = default;

CEntityClassType* CSign::getClassType() const { return &s_classType; }

const SSignFontMetrics& CSign::fontMetrics() { return g_signMetrics; }

bool CSign::setup(String& error, CStrList* warnings) {
  if (!CActor::setup(error, warnings)) return false;
  // Matches the area buildQuads clips to: x centred on the origin, y from 0 up to height.
  setBounds(CBoundingBox(CVector(-width / 2, 0.0f, -0.1f), CVector(width / 2, height, 0.1f)));
  setFlags((getFlags() & ~kActorFlagCollidable) | kActorFlagListedForView | kActorFlagInActiveSet);
  // Without a font, or with one whose cells have no height, the scale stays
  // 0 and the sign draws nothing rather than dividing by zero.
  g_signMetrics = SSignFontMetrics{};
  if (const CBitFont* font = CBitFont::fromHandle(0)) {
    g_signMetrics.cellHeight = font->baseSize() * const_cast<CBitFont*>(font)->getScale();
    g_signMetrics.spaceWidth = static_cast<float>(font->getSpaceWidth());
    // Scales a full cell to the sign's height: with height 1 and a cell of 20 the scale is 0.05,
    // and a glyph 12 wide takes 0.6 units.
    if (g_signMetrics.cellHeight > 0.0f) g_signMetrics.glyphScale = height / g_signMetrics.cellHeight;
  }
  message[kSignMessageSize - 1] = '\0';
  // Has to follow the metrics, because the width is measured with glyphScale.
  updateTextWidth();
  return true;
}

// One text width is the period of the repeated copies, so offsets 0 and textWidth show the same
// picture and the jump is not a break in the text. The overshoot is dropped: with width 4 and
// steps of -1.5, the offset runs 0, 4, 2.5, 1, 4. A width of 0 holds it at 0.
void CSign::process(float dt) {
  m_scrollOffset += scrollX * dt;
  if (m_scrollOffset > m_textWidth) m_scrollOffset = 0.0f;
  if (m_scrollOffset < 0.0f) m_scrollOffset = m_textWidth;
}

void CSign::updateTextWidth() {
  // The array is public and bound as a level property, so it can change without setMessage; the
  // terminator keeps strlen inside the buffer.
  message[kSignMessageSize - 1] = '\0';
  m_textLength = static_cast<int32_t>(std::strlen(message));
  m_textWidth = 0.0f;
  const SSignFontMetrics& m = g_signMetrics;
  const CBitFont* font = CBitFont::fromHandle(0);
  if (font == nullptr) return;
  for (int32_t i = 0; i < m_textLength; ++i) {
    if (message[i] == ' ') {
      m_textWidth += m.glyphScale * m.spaceWidth;
      continue;
    }
    const char ch[2] = {message[i], '\0'};
    // A character without a glyph adds nothing, just as in buildQuads. The two must agree, or the
    // copies would no longer join at one text width.
    if (const SBitFontGlyph* glyph = font->getGlyph(ch)) m_textWidth += m.glyphScale * glyph->width;
  }
}

void CSign::setMessage(const char* text) {
  // Clearing the buffer supplies the terminator that strncpy leaves out when the text has 255
  // characters or more.
  std::memset(message, 0, sizeof(message));
  if (text != nullptr) std::strncpy(message, text, kSignMessageSize - 1);
  updateTextWidth();
}

// Each component keeps its low 8 bits and is not clamped: 256 becomes 0 and -1 becomes 255. The
// default red of 255 gives 0xFFFF0000.
uint32_t CSign::getColour() const {
  return 0xFF000000u | (static_cast<uint32_t>(red & 0xFF) << 16) | (static_cast<uint32_t>(green & 0xFF) << 8) |
         static_cast<uint32_t>(blue & 0xFF);
}

void CSign::fillDrawRecord(SSignDrawRecord& out) const {
  std::memcpy(out.message, message, sizeof(out.message));
  out.message[kSignMessageSize - 1] = '\0';
  out.scrollOffset = m_scrollOffset;
  out.textWidth = m_textWidth;
  out.textLength = m_textLength;
  out.width = width;
  out.height = height;
  out.colour = getColour();
}

int32_t CSign::buildQuads(std::vector<SSignVertex>& out) const {
  SSignDrawRecord record;
  fillDrawRecord(record);
  return buildQuads(record, out);
}

int32_t CSign::buildQuads(const SSignDrawRecord& r, std::vector<SSignVertex>& out) {
  const SSignFontMetrics& m = g_signMetrics;
  const CBitFont* font = CBitFont::fromHandle(0);
  if (font == nullptr || m.glyphScale <= 0.0f || r.textLength <= 0) return 0;
  // Keeps the index into the record's message below its last byte, whatever length the record
  // states.
  const int32_t length = std::min(r.textLength, kSignMessageSize - 1);
  const float left = -r.width / 2;
  const float right = r.width / 2;
  // The copies start at offset - 2W, offset - W and offset, where W is the text width. As the
  // offset stays within 0 to W, they cover the whole rectangle whenever W is at least half the
  // sign's width. With W = 12 and offset 3 they run from -21 to 15.
  float pen = r.scrollOffset - 2.0f * r.textWidth;
  int32_t quads = 0;
  for (int32_t i = 0; i < 3 * length; ++i) {
    const char c = r.message[i % length];
    if (c == ' ') {
      pen += m.glyphScale * m.spaceWidth;
      continue;
    }
    const char ch[2] = {c, '\0'};
    const SBitFontGlyph* glyph = font->getGlyph(ch);
    if (glyph == nullptr) continue;
    const float advance = glyph->width * m.glyphScale;
    const float x0 = pen;
    const float x1 = pen + advance;
    const float y0 = 0.0f;
    const float y1 = glyph->height * m.glyphScale;
    // The pen moves on before the visibility test, so skipped glyphs still take up their room.
    pen += advance;
    // The last two tests also drop glyphs without width or height, which would divide by zero
    // below.
    if (x1 <= left || x0 >= right || y1 <= 0.0f || y0 >= r.height || x1 <= x0 || y1 <= y0) continue;
    // Clip to the rectangle, moving the texture coordinates in proportion.
    const float cx0 = std::max(x0, left);
    const float cx1 = std::min(x1, right);
    const float cy1 = std::min(y1, r.height);
    const float du = glyph->uRight - glyph->uLeft;
    const float dv = glyph->vBottom - glyph->vTop;
    // On a sign 10 wide, a glyph from -5.5 to -4.5 is cut at -5, so u0 moves in by 0.5 / 1.0, half
    // of du.
    const float u0 = glyph->uLeft + du * (cx0 - x0) / (x1 - x0);
    const float u1 = glyph->uLeft + du * (cx1 - x0) / (x1 - x0);
    // y grows upward on the sign; the glyph's top row is at y1.
    const float vTop = glyph->vTop + dv * (y1 - cy1) / (y1 - y0);
    // Needs no cut, since glyphs stand on y = 0, the rectangle's lower edge.
    const float vBottom = glyph->vBottom;
    // Order is bottom left, top left, top right, bottom right; the indices in drawText depend on
    // it.
    out.push_back({cx0, y0, 0.0f, 0, r.colour, 0, u0, vBottom});
    out.push_back({cx0, cy1, 0.0f, 0, r.colour, 0, u0, vTop});
    out.push_back({cx1, cy1, 0.0f, 0, r.colour, 0, u1, vTop});
    out.push_back({cx1, y0, 0.0f, 0, r.colour, 0, u1, vBottom});
    ++quads;
  }
  return quads;
}

void CSign::drawText(const SSignDrawRecord& record) {
  // Shared by every sign: four vertices and six indices per glyph, up to
  // three copies of a full message.
  static std::vector<SSignVertex> s_vertices;
  static std::vector<uint16_t> s_indices;
  s_vertices.clear();
  const int32_t quads = buildQuads(record, s_vertices);
  // Also covers a missing font, for which buildQuads answers 0, so the font fetched below is not
  // null.
  if (quads == 0) return;
  s_indices.resize(static_cast<size_t>(quads) * 6);
  for (int32_t q = 0; q < quads; ++q) {
    // Fits 16 bits: three copies of 255 glyphs make 765 quads, or 3060 vertices. Quad 1 gets the
    // indices 4, 5, 6 and 4, 6, 7.
    const auto base = static_cast<uint16_t>(q * 4);
    const uint16_t corners[6] = {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2),
                                 base, static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 3)};
    std::memcpy(&s_indices[static_cast<size_t>(q) * 6], corners, sizeof corners);
  }
  CMini3D::resetTextureStages();
  CBitFont::fromHandle(0)->selectTexture(0);
  SMini3DState& state = g_mini3d;
  // These settings are shared with whatever is drawn next, so each one changed here is saved first
  // and put back after the draw.
  const uint32_t savedBlend = state.blendEnabled;
  const uint32_t savedFlags = state.renderFlags;
  const uint32_t savedFog = state.fogEnabled;
  const uint32_t savedMode = g_stateCache.shaderMode;
  state.blendEnabled = 1;
  state.renderFlags = 0;
  state.fogEnabled = 0;
  CMini3D::setShaderMode(0);
  CMini3D::polyListColored(s_vertices.data(), quads * 4, s_indices.data(), quads * 2);
  CMini3D::setShaderMode(savedMode);
  state.fogEnabled = savedFog;
  state.renderFlags = savedFlags;
  state.blendEnabled = savedBlend;
}

namespace {

void drawSignEntry(SRenderContext* ctx) {
  if (ctx == nullptr || ctx->currentItem == nullptr || ctx->currentItem->userData == nullptr) return;
  CSign::drawText(*static_cast<const SSignDrawRecord*>(ctx->currentItem->userData));
}

}  // namespace

int32_t CSign::addToDisplayList(IDisplayList*) {
  CDisplayList& list = g_displayList;
  const uint32_t depth = list.depth;
  list.pushMatrix(getPosition(), dirMat);
  SSignDrawRecord record;
  fillDrawRecord(record);
  // The record is a local that ends with this call, so its size goes along with the pointer for
  // the entry's copy.
  list.addIfVisible(getBounds(), drawSignEntry, kSignRenderFlags, static_cast<int32_t>(sizeof record), &record);
  // Undoes the pushed matrix whether or not an entry was added.
  list.depth = depth;
  return 0;
}

// ---------------------------------------------------------------- registration

namespace {

// Reports the script error itself, so the natives only have to skip their work on null.
CSign* signOf(CMirtoArgs& args, int32_t offset, const char* method) {
  CSign* sign = asSign(getActorFromScriptRef(args.getRaw(offset)));
  if (sign == nullptr) setNullObjectError("CSign", method);
  return sign;
}

void nativeGetMessage(CMirtoArgs& args) {
  // Sets the result first, so a bad reference still returns an empty string. The result takes
  // offset 0 here, which puts the object at 4; setMessage returns nothing, so its object is at 0
  // and its text at 4.
  args.setString(0, "");
  if (CSign* s = signOf(args, 4, "getMessage")) args.setString(0, s->getMessage());
}
void nativeSetMessage(CMirtoArgs& args) {
  if (CSign* s = signOf(args, 0, "setMessage")) s->setMessage(args.getString(4));
}

}  // namespace

void CSign::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makeSign);
  setStartupEntityClassSize(s_classType, sizeof(CSign));
  // Members are bound only once, however often the class is registered. The script declarations
  // below stand outside this test, so they are repeated on each call.
  if (s_classType.getMemberCount() == 0) {
    s_classType.inheritFromParent();
    CSign prototype;
    TEntityMemberBinder<CSign> b(s_classType, prototype);
    b.add<eEntityMember_CharArray>("Message", "message", &CSign::message);
    b.add<eEntityMember_Float>("Scroll speed X", "scrollX", &CSign::scrollX);
    b.add<eEntityMember_Int>("Red", "red", &CSign::red);
    b.add<eEntityMember_Int>("Green", "green", &CSign::green);
    b.add<eEntityMember_Int>("Blue", "blue", &CSign::blue);
  }
  using VM = MirtoVirtualMachine;
  VM::declareClass("CSign", "CActor", 0);
  VM::declareNative("CSign", "string getMessage()", nativeGetMessage);
  VM::declareNative("CSign", "void setMessage(string text)", nativeSetMessage);
}
