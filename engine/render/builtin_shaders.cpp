/*
 * Describes the built-in vertex and pixel shaders, creates their device objects and chooses the
 * two programs for a draw. Tables of shader rows and named pairs are turned into entries in
 * g_shaderLists and a key-sorted pair table in g_manualShaders, which points into those lists.
 * Storage comes first, then the entries, then the device objects, and createShaders keeps that
 * order. Shader key, vertex elements, draw flags and selected material decide the pair, and the
 * last decision is remembered so that a repeat skips the search. installShaderSystem fills the
 * renderer's hooks and must run before they are used.
 */
#include "render/builtin_shaders.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "base/core/fatal_error.h"
#include "base/core/string_utils.h"
#include "render/builtin_shader_code.h"
#include "render/device_errors.h"
#include "render/render_device.h"
#include "render/texture_cache.h"
#include "render/render_state_cache.h"
#include "render/shader_constants.h"
#include "render/shader_sets.h"
#include "render/vertex_types.h"

SShaderLists g_shaderLists;
// Its pairs point into the arrays of g_shaderLists, so the two must be reset together;
// freeShaderLists does this by setting the pair count to 0.
SManualShaderTable g_manualShaders;

namespace {

// Code and description are matched by position alone. These checks catch a different length but
// not a different order, so a new shader must go at the same place in both lists.
static_assert(kBuiltinVertexCodeCount == kBuiltinVertexShaderCount);
static_assert(kBuiltinPixelCodeCount == kBuiltinPixelShaderCount);

// Size of the buffer that the create functions write their message to; a caller passing its own
// buffer must provide at least this much.
constexpr int32_t kErrorTextSize = 256;

struct SConstantList {
  // Says how many of the ids are used. A zero can't end the list, because 0 is itself a valid id
  // in many rows.
  uint8_t count;
  uint8_t ids[16];
};

struct SBuiltinVertexShader {
  const char* name;
  // Bit mask of the vertex elements the shader reads. A vertex type may have more elements than
  // these, but not fewer.
  uint32_t requiredElements;
  // Compared for equality with the 0 or 1 that findBuiltinPair derives from the key and the draw
  // flags.
  uint32_t variant;
  SConstantList constants;
};

struct SBuiltinPixelShader {
  const char* name;
  uint32_t variant;
  // Texture slots in sampler order: {0, 3} makes sampler 0 read slot 0 and sampler 1 read slot 3,
  // so this order matters, unlike that of the constants, which are sorted later.
  SConstantList slots;
  SConstantList constants;
};

// Rows follow the order of g_builtinVertexShaderCode. The _bone rows differ from their plain forms
// in the low element bits: dirlight needs 0x19 and dirlight_bone 0x1A, so a vertex type with only
// one of the bits 0x1 and 0x2 can match only one of them.
const SBuiltinVertexShader kVertexShaders[kBuiltinVertexShaderCount] = {
    {"dirlight", 0x19, 0, {10, {9, 3, 4, 18, 11, 26, 13, 28, 0, 24}}},
    {"texgen", 0x9, 1, {10, {9, 3, 4, 18, 33, 11, 26, 13, 28, 24}}},
    {"cubic", 0x19, 0, {12, {9, 3, 4, 18, 6, 32, 11, 26, 13, 28, 0, 24}}},
    {"prelit", 0x811, 0, {2, {4, 0}}},
    {"pretex", 0x801, 1, {3, {3, 4, 33}}},
    {"vlmap", 0x31, 0, {3, {3, 4, 0}}},
    {"vlmap2", 0x19, 0, {3, {3, 4, 0}}},
    {"vomnin", 0x19, 0, {4, {3, 0, 16, 22}}},
    {"tlvertex", 0x814, 0, {3, {0, 29, 30}}},
    {"shdwbkfc", 0x1, 0, {2, {4, 33}}},
    {"vspecmap", 0x19, 0, {10, {9, 3, 4, 6, 11, 26, 13, 28, 0, 24}}},
    {"prelitsp", 0x1, 0, {2, {3, 4}}},
    {"vstencil", 0x1, 0, {0, {}}},
    {"membrane", 0x9, 0, {4, {3, 4, 6, 0}}},
    {"vrefmap", 0x9, 0, {9, {9, 3, 4, 18, 11, 26, 13, 28, 24}}},
    {"vomniprj", 0x9, 1, {4, {3, 33, 16, 22}}},
    {"vrefmapl", 0x1, 0, {1, {4}}},
    {"vlmbds", 0x499, 0, {3, {4, 6, 0}}},
    {"vplbds", 0xC99, 0, {3, {4, 6, 0}}},
    {"vbs", 0x99, 0, {6, {7, 3, 4, 6, 0, 20}}},
    {"vomnibs", 0x99, 0, {6, {3, 4, 6, 0, 16, 22}}},
    {"vglass", 0x99, 0, {12, {9, 3, 4, 18, 6, 32, 11, 26, 13, 28, 0, 24}}},
    {"vwater", 0x9, 0, {11, {9, 3, 4, 18, 6, 11, 26, 13, 28, 15, 24}}},
    {"vglass_reflect", 0x419, 0, {4, {4, 6, 32, 0}}},
    {"vheat_shimmer", 0x819, 0, {3, {3, 6, 0}}},
    {"dirlight_bone", 0x1A, 0, {10, {9, 3, 4, 18, 11, 26, 13, 28, 0, 24}}},
    {"texgen_bone", 0xA, 1, {10, {9, 3, 4, 18, 33, 11, 26, 13, 28, 24}}},
    {"membrane_bone", 0xA, 0, {4, {3, 4, 6, 0}}},
    {"vtranslucent", 0x419, 0, {10, {9, 3, 4, 18, 11, 26, 13, 28, 0, 24}}},
    {"vdirect_light_prelit", 0x811, 0, {7, {3, 4, 33, 0, 16, 22, 34}}},
    {"vdistortion", 0x811, 0, {2, {3, 0}}},
    {"vdistortion_bone", 0x12, 0, {2, {3, 0}}},
    {"vshadowmap", 0x11, 0, {2, {33, 52}}},
    {"vshadowmap_bone", 0x12, 0, {2, {33, 52}}},
    {"vshadowcube", 0x11, 0, {2, {6, 16}}},
    {"vshadowcube_bone", 0x12, 0, {2, {6, 16}}},
    {"vmodel_decal", 0xA, 1, {4, {4, 33, 32, 6}}},
    {"vparticle", 0x811, 0, {4, {3, 4, 33, 0}}},
    {"vmetaball", 0x19, 0, {1, {30}}},
    {"v4bit", 0x814, 0, {3, {0, 29, 30}}},
    {"vcheap_shadow", 0x1, 0, {1, {33}}},
    {"vkwdwater", 0x99, 0, {6, {91, 92, 93, 94, 15, 4}}},
    {"vdirect_light", 0x19, 0, {7, {3, 4, 33, 0, 16, 22, 34}}},
};

// Rows follow the order of g_builtinPixelShaderCode. Two rows can differ in variant alone, as
// pkwdwater and pkwdwater_plain do, which lets a draw flag switch between them under one key.
const SBuiltinPixelShader kPixelShaders[kBuiltinPixelShaderCount] = {
    {"decal", 0, {1, {0}}, {1, {5}}},
    {"decalkil", 1, {1, {0}}, {1, {5}}},
    {"model_decalkil", 1, {2, {0, 1}}, {8, {46, 17, 10, 23, 12, 25, 14, 27}}},
    {"pdecal_projected", 0, {1, {0}}, {0, {}}},
    {"pgloss", 0, {2, {2, 6}}, {0, {}}},
    {"plmap", 0, {2, {0, 3}}, {2, {17, 5}}},
    {"pstencil", 0, {0, {}}, {0, {}}},
    {"pblkwht", 0, {1, {0}}, {1, {17}}},
    {"pbs", 0, {3, {1, 6, 0}}, {1, {36}}},
    {"plmap2", 0, {2, {0, 3}}, {1, {5}}},
    {"plmbds2", 0, {4, {1, 6, 0, 3}}, {1, {17}}},
    {"pplbds2", 0, {3, {1, 6, 0}}, {1, {17}}},
    {"pprelit2", 0, {1, {0}}, {0, {}}},
    {"pglass", 0, {5, {1, 6, 0, 2, 9}}, {0, {}}},
    {"pwater", 0, {1, {0}}, {0, {}}},
    {"pheat_shimmer", 0, {2, {1, 2}}, {0, {}}},
    {"pglass_reflect", 0, {3, {9, 6, 11}}, {0, {}}},
    {"pdirect_light_prelit", 0, {3, {0, 35, 8}}, {0, {}}},
    {"pdirect_light_prelit_shadowmap", 0, {4, {0, 35, 8, 15}}, {0, {}}},
    {"pparticle", 0, {4, {0, 35, 8, 15}}, {2, {17, 23}}},
    {"ptranslucent", 0, {2, {0, 11}}, {0, {}}},
    {"pshadowmap", 0, {0, {}}, {0, {}}},
    {"pshadowcube", 0, {0, {}}, {0, {}}},
    {"pdepth", 0, {1, {18}}, {1, {41}}},
    {"pdepth_of_field", 0, {1, {0}}, {0, {}}},
    {"pmetaball", 0, {0, {}}, {0, {}}},
    {"pmetaball_2ndpass", 0, {0, {}}, {0, {}}},
    {"pmetaball_3rdpass", 0, {0, {}}, {0, {}}},
    {"pexport_constant_value", 0, {0, {}}, {0, {}}},
    {"paverage_4x4", 0, {1, {0}}, {1, {50}}},
    {"pmodulate", 0, {2, {0, 24}}, {0, {}}},
    {"pbright_pass_filter", 0, {1, {0}}, {2, {48, 49}}},
    {"pgaussian_blur", 0, {1, {0}}, {2, {50, 51}}},
    {"pDoubleVision", 0, {1, {0}}, {0, {}}},
    {"pRadialBlur", 0, {1, {0}}, {5, {76, 77, 78, 79, 80}}},
    {"pScopeView", 0, {1, {0}}, {4, {81, 82, 83, 84}}},
    {"pMotionBlur", 0, {1, {0}}, {2, {85, 86}}},
    {"pColourOverlay", 0, {1, {0}}, {2, {87, 88}}},
    {"pbloom", 0, {1, {0}}, {2, {50, 51}}},
    {"phdr_composite", 0, {2, {0, 1}}, {6, {48, 49, 47, 56, 57, 58}}},
    {"pUnderwaterRipple", 0, {2, {0, 1}}, {0, {}}},
    {"p4bit", 0, {2, {0, 3}}, {0, {}}},
    {"paverage_2x2", 0, {1, {0}}, {1, {50}}},
    {"ycrcb_to_rgb", 0, {3, {0, 1, 2}}, {0, {}}},
    {"pcheap_shadow", 0, {1, {15}}, {2, {3, 74}}},
    {"pradial_blur", 0, {2, {0, 1}}, {3, {75, 3, 67}}},
    {"pkwdwater", 0, {3, {1, 24, 25}}, {4, {5, 95, 96, 97}}},
    {"punderwatersquiggle", 0, {1, {0}}, {1, {15}}},
    {"pscenedesaturate", 0, {2, {0, 26}}, {1, {97}}},
    {"pdirect_light_prelit_shadowcube", 0, {4, {0, 35, 8, 15}}, {1, {39}}},
    {"pkwdwater_plain", 1, {3, {1, 24, 25}}, {4, {5, 95, 96, 97}}},
};

// The registration table: each key's pairs in the order shader choice tries
// them.
struct SPairName {
  // Compared with the state cache's shader mode. Key 0 also serves as the fallback when another
  // key has no fitting pair.
  int32_t key;
  const char* vertex;
  const char* pixel;
};
// The first fitting pair of a key wins, so demanding shaders stand before modest ones. In key 49
// the prelit pair (0x811) precedes vdirect_light (0x19): a vertex type with 0x819 satisfies both
// and gets the prelit one. Pairs of one key needn't be adjacent, since sorting gathers them.
const SPairName kPairs[] = {
    {0, "dirlight", "decal"}, {0, "dirlight_bone", "decal"}, {0, "texgen", "decalkil"},
    {0, "texgen_bone", "decalkil"}, {0, "prelit", "decal"}, {0, "pretex", "decalkil"},
    {0, "tlvertex", "decal"}, {0, "vstencil", "pstencil"},
    {1, "cubic", "pgloss"},
    {2, "shdwbkfc", "decalkil"},
    {3, "vlmap", "plmap"}, {3, "vlmap2", "plmap"},
    {4, "vomnin", "decal"}, {4, "vomniprj", "decalkil"},
    {5, "vspecmap", "decal"},
    {6, "prelit", "decal"},
    {7, "membrane", "decal"}, {7, "membrane_bone", "decal"},
    {8, "prelitsp", "decal"},
    {9, "dirlight", "decal"}, {9, "texgen", "decalkil"}, {9, "dirlight_bone", "decal"},
    {9, "texgen_bone", "decalkil"},
    {10, "vrefmap", "pdecal_projected"}, {10, "vrefmapl", "pdecal_projected"},
    {11, "tlvertex", "pblkwht"},
    {12, "vbs", "pbs"}, {13, "vbs", "pbs"}, {14, "vbs", "pbs"},
    {15, "vlmap", "plmap2"},
    {16, "vlmbds", "plmbds2"},
    {17, "prelit", "pprelit2"},
    {18, "vplbds", "pplbds2"},
    {21, "vomnibs", "pbs"},
    {22, "vglass", "pglass"},
    {23, "vwater", "pwater"},
    {25, "vglass_reflect", "pglass_reflect"},
    {26, "vheat_shimmer", "pheat_shimmer"},
    {27, "vtranslucent", "ptranslucent"},
    {28, "vdistortion", "pheat_shimmer"}, {28, "vdistortion_bone", "pheat_shimmer"},
    {29, "tlvertex", "pdepth"},
    {30, "tlvertex", "pdepth_of_field"},
    {31, "tlvertex", "pbright_pass_filter"},
    {32, "tlvertex", "pgaussian_blur"},
    {33, "tlvertex", "pDoubleVision"},
    {34, "tlvertex", "pScopeView"},
    {35, "tlvertex", "pbloom"},
    {36, "tlvertex", "phdr_composite"},
    {37, "tlvertex", "pUnderwaterRipple"},
    {38, "vmodel_decal", "model_decalkil"},
    {39, "vmetaball", "pmetaball"},
    {40, "vmetaball", "pmetaball_2ndpass"},
    {41, "vmetaball", "pmetaball_3rdpass"},
    {42, "vmetaball", "pexport_constant_value"},
    {43, "vparticle", "pparticle"},
    {44, "tlvertex", "paverage_4x4"},
    {45, "tlvertex", "pmodulate"},
    {47, "vshadowmap", "pshadowmap"}, {47, "vshadowmap_bone", "pshadowmap"},
    {48, "vshadowcube", "pshadowcube"}, {48, "vshadowcube_bone", "pshadowcube"},
    {49, "vdirect_light_prelit", "pdirect_light_prelit"},
    {51, "vdirect_light_prelit", "pdirect_light_prelit_shadowmap"},
    // Vertices without colours take the light pass that lights by normal.
    {49, "vdirect_light", "pdirect_light_prelit"},
    {51, "vdirect_light", "pdirect_light_prelit_shadowmap"},
    // Lights with a cube shadow map take the same light pass, shadowed by
    // the cube map.
    {52, "vdirect_light_prelit", "pdirect_light_prelit_shadowcube"},
    {52, "vdirect_light", "pdirect_light_prelit_shadowcube"},
    {61, "v4bit", "p4bit"}, {61, "prelit", "p4bit"},
    {62, "tlvertex", "paverage_2x2"},
    {66, "tlvertex", "ycrcb_to_rgb"},
    {67, "vcheap_shadow", "pcheap_shadow"},
    {68, "tlvertex", "pRadialBlur"},
    {69, "tlvertex", "pMotionBlur"},
    {70, "tlvertex", "pColourOverlay"},
    {80, "vkwdwater", "pkwdwater"}, {80, "vkwdwater", "pkwdwater_plain"},
    {81, "tlvertex", "punderwatersquiggle"},
    {82, "tlvertex", "pscenedesaturate"},
};
constexpr int32_t kPairCount = static_cast<int32_t>(sizeof(kPairs) / sizeof(kPairs[0]));
// A change in the number of pairs must be made here too. The total also has to stay within
// kMaxManualShaderPairs, or registration stops with a fatal error.
static_assert(kPairCount == 80);

// Exact, case-sensitive search. buildManualShaders uses the result directly as a subscript, so
// each vertex name in kPairs must be spelled as in kVertexShaders.
int32_t vertexCodeIndex(const char* name) {
  for (int32_t i = 0; i < kBuiltinVertexShaderCount; ++i) {
    if (std::strcmp(kVertexShaders[i].name, name) == 0) {
      return i;
    }
  }
  return -1;
}

// Same rule for the pixel names. Case counts here: pRadialBlur and pradial_blur are two different
// shaders.
int32_t pixelCodeIndex(const char* name) {
  for (int32_t i = 0; i < kBuiltinPixelShaderCount; ++i) {
    if (std::strcmp(kPixelShaders[i].name, name) == 0) {
      return i;
    }
  }
  return -1;
}

// Length in characters without the terminating zero; this is the size handed to the device along
// with the text.
uint32_t codeSize(const char* code) { return static_cast<uint32_t>(std::strlen(code)); }

// The last choice, so that a draw like the one before chooses nothing.
struct SChoiceMemory {
  // No real vertex type has the number -1, so a reset memory doesn't match a draw with a valid
  // type.
  int32_t vertexType = -1;
  uint32_t key = 0;
  uint32_t flags = 0;
  // Part of the comparison because the selected material's generated shaders are searched before
  // the built-in ones.
  int32_t materialId = 0;
};
SChoiceMemory g_lastChoice;
IRenderTexture* g_emptySlotTexture = nullptr;

// Makes a single white texel to stand in for an empty slot; white leaves a colour unchanged when
// multiplied with it. Does nothing without a device or when the texture already exists, so
// repeated calls create just one.
void createEmptySlotTexture() {
  IRenderDevice* device = g_renderer.device;
  if (device == nullptr || g_emptySlotTexture != nullptr) {
    return;
  }
  reportDirectXError(
      device->createTexture(1, 1, 1, 0, kFmtA8R8G8B8, kPoolManaged, &g_emptySlotTexture),
      "Create the empty slot texture");
  SLockedRect locked = {};
  reportDirectXError(g_emptySlotTexture->lockRect(0, &locked, nullptr, 0),
                     "Lock the empty slot texture");
  if (locked.bits != nullptr) {
    // One A8R8G8B8 texel is four bytes, so this single value fills the whole 1x1 level and the row
    // pitch doesn't matter.
    const uint32_t white = 0xFFFFFFFFu;
    std::memcpy(locked.bits, &white, sizeof(white));
  }
  g_emptySlotTexture->unlockRect(0);
}

// Walks the key's pairs in registration order and takes the first whose elements are covered by
// mask and whose two variants are the wanted ones. The outputs are written only on success, so the
// caller can chain searches over the same pointers.
bool findBuiltinPair(uint32_t key, uint32_t mask, uint32_t flags, CVertexShaderProgram** vertex,
                     CPixelShaderProgram** pixel) {
  uint32_t vertexWish = 0;
  uint32_t pixelWish = 0;
  // Under these keys the flag selects both halves together: for key 4, vomnin with decal when
  // clear, vomniprj with decalkil when set. Key 38 has only a variant 1 pair, so without the flag
  // its search fails and the caller goes on to key 0.
  if (key == 0 || key == 4 || key == 9 || key == 38) {
    vertexWish = pixelWish = (flags & kDrawFlagShaderVariant) != 0 ? 1 : 0;
  } else if (key == 2) {
    // The one pair of key 2 joins a variant 0 vertex shader with decalkil, which is variant 1, so
    // the wishes must differ.
    pixelWish = 1;
  } else if (key == 80) {
    // Both pairs of key 80 share vkwdwater, which is variant 0; only the pixel half follows the
    // flag.
    pixelWish = (flags & kDrawFlagShaderVariant) != 0 ? 1 : 0;
  }
  // Must come before the table lookup, as start has entries only for keys below kShaderKeyCount.
  if (key >= static_cast<uint32_t>(kShaderKeyCount)) {
    return false;
  }
  const SManualShaderTable& table = g_manualShaders;
  // Sorting made a key's pairs contiguous, so the walk ends at the first other key. For a key
  // without pairs start equals count and the loop doesn't run.
  for (int32_t i = table.start[key]; i < table.count && table.pairs[i].key == static_cast<int32_t>(key);
       ++i) {
    const SManualShaderPair& pair = table.pairs[i];
    // Registration leaves a half null when its code isn't in the lists; such a pair can't be drawn
    // with.
    if (pair.vertex == nullptr || pair.pixel == nullptr) {
      continue;
    }
    // Registered programs are built-in ones, which carry the variant flags.
    const auto* vertexEntry = static_cast<const SManualVertexShader*>(pair.vertex);
    const auto* pixelEntry = static_cast<const SManualPixelShader*>(pair.pixel);
    // The mask test leaves the bits that are needed but absent. For key 0 and mask 0x9 with the
    // flag clear, dirlight leaves 0x10 and fails, texgen leaves 0 but has variant 1, and the
    // search ends at vstencil, which needs only 0x1. With the flag set, texgen is taken.
    if ((pair.vertex->requiredElements & ~mask) == 0 && vertexEntry->variant == vertexWish &&
        pixelEntry->variant == pixelWish) {
      *vertex = pair.vertex;
      *pixel = pair.pixel;
      return true;
    }
  }
  return false;
}

}  // namespace

// Frees earlier storage first, so it can be called again. Only raw arrays are made here;
// buildManualShaders fills the built-in ones afterwards.
void allocShaderLists() {
  freeShaderLists();
  SShaderLists& lists = g_shaderLists;
  // The non-throwing form returns null on failure, which lets the error be reported with the name
  // of the list.
  lists.manualVertex = new (std::nothrow) SManualVertexShader[kManualVertexShaderCapacity];
  if (lists.manualVertex == nullptr) {
    FATAL_ERROR("Can't allocate manualVertexShaderList");
  }
  lists.manualPixel = new (std::nothrow) SManualPixelShader[kManualPixelShaderCapacity];
  if (lists.manualPixel == nullptr) {
    FATAL_ERROR("Can't allocate manualPixelShaderList");
  }
  lists.autoGenVertex = new (std::nothrow) CVertexShaderProgram[kAutoGenVertexShaderCapacity];
  if (lists.autoGenVertex == nullptr) {
    FATAL_ERROR("Can't allocate autoGenVertexShaderList");
  }
  lists.autoGenPixel = new (std::nothrow) CPixelShaderProgram[kAutoGenPixelShaderCapacity];
  if (lists.autoGenPixel == nullptr) {
    FATAL_ERROR("Can't allocate autoGenPixelShaderList");
  }
  // The built-in lists are refilled into the new storage.
  g_manualShaders.built = false;
}

void freeShaderLists() {
  // The sets point into the generated lists.
  if (g_shaderLists.autoGenVertex != nullptr) {
    // Has to run while the generated arrays still exist, hence before the deletes below.
    freeAutoGenShaders();
  }
  SShaderLists& lists = g_shaderLists;
  delete[] lists.manualVertex;
  delete[] lists.manualPixel;
  delete[] lists.autoGenVertex;
  delete[] lists.autoGenPixel;
  // Clears the pointers, so a second call has nothing left to delete and createShaders sees that
  // it must allocate again.
  lists = SShaderLists{};
  g_manualShaders.count = 0;
  g_manualShaders.built = false;
  g_lastChoice = SChoiceMemory{};
}

// Adds a pair and resolves both code addresses to entries in the built-in lists. The lists must
// therefore be filled before this is called, and sortManualShaders must run after the last
// registration, since it builds the index the search uses.
void registerManualShader(int32_t key, const void* vertexMicrocode, const void* pixelMicrocode) {
  SManualShaderTable& table = g_manualShaders;
  if (table.count >= kMaxManualShaderPairs) {
    FATAL_ERROR("Too many manual shaders!");
    return;
  }
  SManualShaderPair& pair = table.pairs[table.count++];
  pair = {key, nullptr, nullptr};
  const SShaderLists& lists = g_shaderLists;
  for (int32_t i = 0; i < lists.manualVertexCount; ++i) {
    // Compares addresses, not text, which is why two shaders must not share one code string.
    if (lists.manualVertex[i].sourceMicrocode == vertexMicrocode) {
      pair.vertex = &lists.manualVertex[i];
    }
  }
  for (int32_t i = 0; i < lists.manualPixelCount; ++i) {
    if (lists.manualPixel[i].sourceMicrocode == pixelMicrocode) {
      pair.pixel = &lists.manualPixel[i];
    }
  }
}

void sortManualShaders() {
  SManualShaderTable& table = g_manualShaders;
  // A bubble sort swapping only when the earlier key is greater keeps the
  // pairs of one key in registration order.
  for (int32_t end = table.count - 1; end > 0; --end) {
    for (int32_t i = 0; i < end; ++i) {
      if (table.pairs[i].key > table.pairs[i + 1].key) {
        const SManualShaderPair swap = table.pairs[i];
        table.pairs[i] = table.pairs[i + 1];
        table.pairs[i + 1] = swap;
      }
    }
  }
  // The end marker goes one place past the last pair, so the array needs room for it beyond the
  // pairs in use. The scan below relies on it to stop.
  table.pairs[table.count] = {-1, nullptr, nullptr};
  // Records where each key begins. Key 0 has eight pairs, so key 1 starts at 8, key 2 at 9 and key
  // 3 at 10; key 19 has none and gets 80, the marker's position.
  for (int32_t key = 0; key < kShaderKeyCount; ++key) {
    int32_t i = 0;
    while (table.pairs[i].key != -1 && table.pairs[i].key != key) {
      ++i;
    }
    table.start[key] = i;
  }
}

// Fills the entries from the tables, then registers and sorts the pairs. It returns at once when
// already built, so re-creating device objects doesn't register the pairs twice; allocating or
// freeing the lists clears the mark.
void buildManualShaders() {
  SManualShaderTable& table = g_manualShaders;
  SShaderLists& lists = g_shaderLists;
  if (table.built || lists.manualVertex == nullptr) {
    return;
  }
  table.built = true;
  table.count = 0;
  lists.manualVertexCount = 0;
  for (int32_t i = 0; i < kBuiltinVertexShaderCount; ++i) {
    const SBuiltinVertexShader& def = kVertexShaders[i];
    SManualVertexShader& entry = lists.manualVertex[lists.manualVertexCount++];
    entry.name = def.name;
    entry.variant = def.variant;
    entry.constantCount = 0;
    // The entry receives the address of the shared code string; registerManualShader later finds
    // the entry by that same address.
    entry.setMicrocode(g_builtinVertexShaderCode[i], codeSize(g_builtinVertexShaderCode[i]));
    entry.requiredElements = def.requiredElements;
    for (int32_t c = 0; c < def.constants.count; ++c) {
      entry.addConstant(def.constants.ids[c]);
    }
    // Sorting waits until the last constant has been added, so the order of ids in a table row has
    // no effect.
    entry.sortConstants();
  }
  lists.manualPixelCount = 0;
  for (int32_t i = 0; i < kBuiltinPixelShaderCount; ++i) {
    const SBuiltinPixelShader& def = kPixelShaders[i];
    SManualPixelShader& entry = lists.manualPixel[lists.manualPixelCount++];
    entry.name = def.name;
    entry.variant = def.variant;
    entry.constantCount = 0;
    entry.setMicrocode(g_builtinPixelShaderCode[i], codeSize(g_builtinPixelShaderCode[i]));
    entry.textureCount = def.slots.count;
    for (int32_t s = 0; s < def.slots.count; ++s) {
      entry.textureSlots[s] = def.slots.ids[s];
    }
    for (int32_t c = 0; c < def.constants.count; ++c) {
      entry.addConstant(def.constants.ids[c]);
    }
    entry.sortConstants();
  }
  // Runs after both lists are complete, because registration looks the entries up there.
  for (const SPairName& pair : kPairs) {
    registerManualShader(pair.key, g_builtinVertexShaderCode[vertexCodeIndex(pair.vertex)],
                         g_builtinPixelShaderCode[pixelCodeIndex(pair.pixel)]);
  }
  sortManualShaders();
}

namespace {

// Both kinds create the same way; only the device entry and its name in the
// message differ.
template <typename TProgram, typename TShader, typename TCreate>
bool createShaderObject(TProgram* program, char* errorText, const char* entryName,
                        TCreate create) {
  // The reason for a failure is written to errorText, which stays untouched on success.
  if (program->microcode == nullptr) {
    snprintf(errorText, kErrorTextSize, "No microcode!");
    return false;
  }
  IRenderDevice* device = g_renderer.device;
  if (device == nullptr) {
    snprintf(errorText, kErrorTextSize, "Direct3D device not open");
    return false;
  }
  TShader* shader = nullptr;
  const HRESULT result = create(device, program->microcode, program->microcodeSize, &shader);
  // A success code with a null object also counts as failure, so program->shader is not null after
  // a true result.
  if (failed(result) || shader == nullptr) {
    snprintf(errorText, kErrorTextSize, "IDirect3DDevice::%s returned error code %08X", entryName,
             result);
    return false;
  }
  program->shader = shader;
  return true;
}

}  // namespace

// Releases the program's previous shader before trying, so the old object isn't kept as a fallback
// if creation fails.
bool createVertexShader(CVertexShaderProgram* program, char* errorText) {
  releaseVertexShader(program);
  return createShaderObject<CVertexShaderProgram, IRenderVertexShader>(
      program, errorText, "CreateVertexShader",
      [](IRenderDevice* device, const auto* code, auto size, IRenderVertexShader** shader) {
        return device->createVertexShader(code, size, shader);
      });
}

// Pixel counterpart, with the same release before creation.
bool createPixelShader(CPixelShaderProgram* program, char* errorText) {
  releasePixelShader(program);
  return createShaderObject<CPixelShaderProgram, IRenderPixelShader>(
      program, errorText, "CreatePixelShader",
      [](IRenderDevice* device, const auto* code, auto size, IRenderPixelShader** shader) {
        return device->createPixelShader(code, size, shader);
      });
}

// Brings the system up for the current device and can be repeated after releaseShaders: the lists
// and pairs are kept, and only the device objects are made anew. A shader that can't be created is
// a fatal error.
void createShaders() {
  if (g_shaderLists.manualVertex == nullptr) {
    allocShaderLists();
  }
  buildManualShaders();
  SShaderLists& lists = g_shaderLists;
  char error[kErrorTextSize] = "";
  for (int32_t i = 0; i < lists.manualVertexCount; ++i) {
    if (!createVertexShader(&lists.manualVertex[i], error)) {
      FATAL_ERROR("Can't create vertex shader '%s'.  %s", lists.manualVertex[i].name, error);
    }
  }
  for (int32_t i = 0; i < lists.manualPixelCount; ++i) {
    if (!createPixelShader(&lists.manualPixel[i], error)) {
      FATAL_ERROR("Can't create pixel shader '%s'.  %s", lists.manualPixel[i].name, error);
    }
  }
  // Generated programs already in the lists need new device objects too when the device was
  // replaced.
  for (int32_t i = 0; i < lists.autoGenVertexCount; ++i) {
    if (!createVertexShader(&lists.autoGenVertex[i], error)) {
      FATAL_ERROR("Can't create auto-gen vertex shader.  %s", error);
    }
  }
  for (int32_t i = 0; i < lists.autoGenPixelCount; ++i) {
    if (!createPixelShader(&lists.autoGenPixel[i], error)) {
      FATAL_ERROR("Can't create auto-gen pixel shader.  %s", error);
    }
  }
  createEmptySlotTexture();
  // No program lists the object-to-clip matrix: it goes straight to its
  // registers whenever it changes, and again on a new device.
  if (g_renderer.device != nullptr) {
    g_renderer.device->setVertexShaderConstantF(
        static_cast<uint32_t>(g_shaderConstantInfo[31].vertexRegister),
        g_renderer.worldViewProjection, 4);
  }
  // Forces a fresh search on the next draw, which also marks the constants for upload to the new
  // device.
  g_lastChoice = SChoiceMemory{};
}

// Releases the device objects but keeps the lists, their counts and the pair table, so
// createShaders can restore everything from the code held there.
void releaseShaders() {
  SShaderLists& lists = g_shaderLists;
  for (int32_t i = 0; i < lists.manualVertexCount; ++i) {
    releaseVertexShader(&lists.manualVertex[i]);
  }
  for (int32_t i = 0; i < lists.manualPixelCount; ++i) {
    releasePixelShader(&lists.manualPixel[i]);
  }
  for (int32_t i = 0; i < lists.autoGenVertexCount; ++i) {
    releaseVertexShader(&lists.autoGenVertex[i]);
  }
  for (int32_t i = 0; i < lists.autoGenPixelCount; ++i) {
    releasePixelShader(&lists.autoGenPixel[i]);
  }
  if (g_emptySlotTexture != nullptr) {
    // The texture may be bound in several slots. Each is cleared on the device and in the cache
    // before the release, so the cache keeps no pointer to a dead texture. As bound refers into
    // the array, its distance from the start is the slot number.
    for (IRenderBaseTexture*& bound : g_stateCache.boundTextures) {
      if (bound == g_emptySlotTexture) {
        if (g_renderer.device != nullptr) {
          g_renderer.device->setTexture(static_cast<uint32_t>(&bound - g_stateCache.boundTextures),
                                        nullptr);
        }
        bound = nullptr;
      }
    }
    checkedRelease(g_emptySlotTexture);
    g_emptySlotTexture = nullptr;
  }
  g_lastChoice = SChoiceMemory{};
}

// Prefers the stock white texture and falls back to the one made by createShaders. The result can
// be null when neither exists.
IRenderBaseTexture* emptySlotTexture() {
  IRenderBaseTexture* stock = stockWhiteDeviceTexture();
  return stock != nullptr ? stock : g_emptySlotTexture;
}

// Searches in four steps: the material's shaders for the current key, the built-in pairs for it,
// then both again for key 0. With key 3 and mask 0x811, for example, vlmap lacks 0x20 and vlmap2
// lacks 0x8, so if the material offers nothing the built-in search under key 0 gives prelit with
// decal.
void findShaderForVertexType(int32_t vertexType, uint32_t flags,
                             CVertexShaderProgram** vertexProgram,
                             CPixelShaderProgram** pixelProgram) {
  // The cache's pointer is read as a program entry, not as the device's shader object.
  auto* boundVertex =
      static_cast<CVertexShaderProgram*>(const_cast<void*>(g_stateCache.currentVertexShader));
  auto* boundPixel =
      static_cast<CPixelShaderProgram*>(const_cast<void*>(g_stateCache.currentPixelShader));
  *vertexProgram = boundVertex;
  *pixelProgram = boundPixel;
  const uint32_t key = g_stateCache.shaderMode;
  SChoiceMemory& last = g_lastChoice;
  const int32_t materialId = selectedMaterialShaderId();
  // The memory holds only the inputs of the last choice; the programs themselves come from the
  // state cache. So a repeat needs a bound vertex program, and the cache must still hold the
  // programs last chosen.
  if (boundVertex != nullptr && vertexType == last.vertexType && key == last.key &&
      flags == last.flags && materialId == last.materialId) {
    return;
  }
  const bool known = vertexType >= 0 && vertexType < kVertexTypeTableSize;
  // An unknown type gets an empty mask. No built-in pair can match it, since each vertex row needs
  // at least one element.
  const uint32_t mask = known ? g_vertexTypes[vertexType].elementMask : 0;
  // The selected material's generated shaders first, then the built-in ones.
  bool found = findMaterialShaderEntry(key, mask, vertexProgram, pixelProgram) ||
               findBuiltinPair(key, mask, flags, vertexProgram, pixelProgram);
  // Key 0 has just been searched if it was the current key, so the fallback is skipped then.
  if (!found && key != 0) {
    found = findMaterialShaderEntry(0, mask, vertexProgram, pixelProgram) ||
            findBuiltinPair(0, mask, flags, vertexProgram, pixelProgram);
  }
  if (!found) {
    FATAL_ERROR("Can't find appropriate shader for vertex type '%s', MTB %d, flags = 0x%X",
                known ? g_vertexTypes[vertexType].name : "?", 0, flags);
    return;
  }
  // Reached only after a successful search; a failed one isn't remembered, and the same draw
  // searches again.
  last = {vertexType, key, flags, materialId};
  // The chosen programs may list other constants than the previous ones, so these have to be
  // uploaded even if no value has changed.
  g_stateCache.constantsDirty = 1;
}

// Returns the first entry with exactly this name, or null if there is none, which includes the
// time before the lists are built. The pointer is valid until the lists are freed.
SManualVertexShader* findManualVertexShader(const char* name) {
  SShaderLists& lists = g_shaderLists;
  for (int32_t i = 0; i < lists.manualVertexCount; ++i) {
    if (std::strcmp(lists.manualVertex[i].name, name) == 0) {
      return &lists.manualVertex[i];
    }
  }
  return nullptr;
}

// Pixel counterpart, with the same lifetime for the returned pointer.
SManualPixelShader* findManualPixelShader(const char* name) {
  SShaderLists& lists = g_shaderLists;
  for (int32_t i = 0; i < lists.manualPixelCount; ++i) {
    if (std::strcmp(lists.manualPixel[i].name, name) == 0) {
      return &lists.manualPixel[i];
    }
  }
  return nullptr;
}

namespace {

// Spreads the chosen programs into the renderer's own structure. Null programs give null shaders
// and a sampler count of 0, so the loop doesn't touch pixel in that case.
void hookChooseShaders(int32_t vertexType, uint32_t flags, SShaderChoice* choice) {
  CVertexShaderProgram* vertex = nullptr;
  CPixelShaderProgram* pixel = nullptr;
  findShaderForVertexType(vertexType, flags, &vertex, &pixel);
  choice->vertexEntry = vertex;
  choice->vertexShader = vertex != nullptr ? vertex->shader : nullptr;
  choice->pixelEntry = pixel;
  choice->pixelShader = pixel != nullptr ? pixel->shader : nullptr;
  choice->samplerCount = pixel != nullptr ? pixel->textureCount : 0;
  for (int32_t s = 0; s < choice->samplerCount; ++s) {
    // The index is the sampler and the value is the texture slot it reads: pmodulate, with slots
    // {0, 24}, gives sampler 1 slot 24.
    choice->samplerSlots[s] = static_cast<int32_t>(pixel->textureSlots[s]);
  }
}

// The entries are cast back to the program types that hookChooseShaders stored, so a choice filled
// elsewhere must hold pointers of the same types. Either half may be null and is then skipped.
void hookUploadConstants(const SShaderChoice& choice) {
  if (g_renderer.device == nullptr) {
    return;
  }
  if (choice.vertexEntry != nullptr) {
    uploadVertexConstants(*static_cast<const CVertexShaderProgram*>(choice.vertexEntry));
  }
  if (choice.pixelEntry != nullptr) {
    uploadPixelConstants(*static_cast<const CPixelShaderProgram*>(choice.pixelEntry));
  }
}

// Handles the object-to-clip matrix apart from the other constants: it goes straight to the
// device, because no built-in program lists it and uploadVertexConstants would not send it for
// them.
void hookSetShaderConstant(int32_t id, const float* values) {
  const SShaderConstantInfo& objectToView = g_shaderConstantInfo[31];
  if (id == static_cast<int32_t>(objectToView.id)) {
    if (g_renderer.device != nullptr) {
      // Writes four registers of four floats, so values must hold 16 floats for this id.
      g_renderer.device->setVertexShaderConstantF(
          static_cast<uint32_t>(objectToView.vertexRegister), values, 4);
    }
    return;
  }
  // Other ids are passed on with the float count from their table row; an id outside the table is
  // ignored, as it has no row to read.
  if (id >= 0 && id < kShaderConstantIdCount) {
    APIDLLsetShaderConstant(id, values,
                            static_cast<int32_t>(g_shaderConstantInfo[id].floatCount));
  }
}

}  // namespace

// Only stores function pointers. Nothing is allocated and no device is needed until the hooks are
// called.
void installShaderSystem() {
  g_renderHooks.allocShaderLists = allocShaderLists;
  g_renderHooks.freeShaderLists = freeShaderLists;
  g_renderHooks.createShaders = createShaders;
  g_renderHooks.releaseShaders = releaseShaders;
  g_renderHooks.chooseShaders = hookChooseShaders;
  g_renderHooks.uploadConstants = hookUploadConstants;
  g_renderHooks.setShaderConstant = hookSetShaderConstant;
}
