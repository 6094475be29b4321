// Writes the starting corpora of the game-file loader targets, made by the
// project's writers (tools/*_writer) and the content builder's file lists,
// each with the target's selector bytes in front, into
// <corpus>/skinned, models, packets, nav, sets, fonts, textures, physics,
// grass, catalogue and profile. Named materials of the models are made
// embedded, since the targets' working folders hold no material files; the
// profile file's records are built by the game's own profile.
//   make_loader_seeds <corpus folder>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "anim_writer.h"
#include "bfm_writer/bfm_writer.h"
#include "bfm_writer/fish_model.h"
#include "bfm_writer/sample_angler.h"
#include "bfm_writer/sample_boat.h"
#include "bfm_writer/sample_chain.h"
#include "bfm_writer/sample_character.h"
#include "bfm_writer/sample_creatures.h"
#include "catalogue_writer.h"
#include "character_content.h"
#include "core/inventory.h"
#include "core/item.h"
#include "core/profile.h"
#include "core/statistics.h"
#include "first_level_set.h"
#include "first_level_sky.h"
#include "fish_content.h"
#include "font_content.h"
#include "font_writer.h"
#include "foliage_writer/grass_files.h"
#include "fuzz_support.h"
#include "grass_content.h"
#include "gps_device_content.h"
#include "lake_content.h"
#include "model_writer/model_writer.h"
#include "model_writer/weed_model.h"
#include "nav_writer.h"
#include "phys_writer.h"
#include "render_fixtures/material_writer.h"
#include "render_fixtures/packet_writer.h"
#include "render_fixtures/texture_writer.h"
#include "set_writer/set_writer.h"
#include "softbody_writer.h"
#include "tackle_content.h"

namespace {

using Bytes = std::vector<uint8_t>;
using SFile = std::pair<std::string, Bytes>;

// Set by main before the first seed is written, because seed() builds every path from it.
std::string g_root;
int32_t g_written = 0;
// Seeds written for each corpus. The map keeps its keys sorted, so main prints the corpora by name
// and not in the order they were made.
std::map<std::string, int32_t> g_counts;

// Drops seeds larger than this: the targets' inputs stay quick to run.
constexpr size_t kMaxSeed = 1 << 20;

// Writes one seed as <root>/<corpus>/<name>. The corpus folder is made on first use and later
// mkdir calls simply find it there. Names must stay distinct within a corpus, because a later seed
// of the same name replaces the earlier file while still being counted. Seeds over the size limit
// or with a path that cannot be opened are left out without a message.
void seed(const std::string& corpus, const std::string& name, const Bytes& bytes) {
  if (bytes.size() > kMaxSeed) return;
  const std::string folder = g_root + "/" + corpus;
  mkdir(folder.c_str(), 0755);
  std::string safe = name;
  // Font and creature names go into file names, so separators and spaces are flattened: "menu_a
  // b/c" becomes "menu_a_b_c". Two names that differ only in these characters end up as the same
  // file.
  for (char& c : safe) {
    if (c == '/' || c == '\\' || c == ' ') c = '_';
  }
  const std::string path = folder + "/" + safe;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  // An empty vector may have a null data pointer, so it is not passed to fwrite. The file is still
  // created, with no bytes in it, and counted.
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  ++g_written;
  ++g_counts[corpus];
}

// Puts the target's selector bytes before the file: with({1, 40}, rest) gives the bytes 1 and 40
// and then rest.
Bytes with(std::initializer_list<uint8_t> front, const Bytes& rest) {
  Bytes out(front);
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// Selector, the first file's size as a word, the first file, the second.
Bytes pair(uint8_t selector, const Bytes& first, const Bytes& second) {
  Bytes out{selector};
  const uint32_t size = static_cast<uint32_t>(first.size());
  // The size goes out lowest byte first, so 0x1234 becomes 34 12 00 00. The first file therefore
  // starts at byte 5 and the second at 5 + size. An empty first file gives four zero bytes with
  // the second right behind them.
  for (int32_t i = 0; i < 4; ++i) out.push_back(uint8_t(size >> (8 * i)));
  out.insert(out.end(), first.begin(), first.end());
  out.insert(out.end(), second.begin(), second.end());
  return out;
}

Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Only the text is lowered before comparing, so the ending must be passed in lower case: "A.SKB"
// matches ".skb", but nothing matches ".SKB".
bool endsWith(const std::string& text, const char* end) {
  const size_t n = std::strlen(end);
  if (text.size() < n) return false;
  return std::equal(text.end() - n, text.end(), end, [](char a, char b) { return std::tolower(a) == b; });
}

// Turns the model writer's sample files into the path and bytes pairs used by the rest of the seed
// code, so that files from different sources can be filtered by ending in the same way.
std::vector<SFile> fromSamples(const std::vector<bfm_writer::SSampleFile>& files) {
  std::vector<SFile> out;
  for (const bfm_writer::SSampleFile& f : files) out.push_back({f.path, f.bytes});
  return out;
}

// ---------------------------------------------------------------- skinned

// A model whose materials are all embedded (the target has no material files)
// and carry no shader-set block (without a device a material reads its body
// only, as the tests' materials are written).
Bytes embeddedBfm(bfm_writer::SBfmFile model) {
  // The model came in by value, so the changes stay in this copy. A missing body must be filled in
  // before the reset, which reaches through the optional, and the reset then strips the shader-set
  // block from filled-in and existing bodies alike.
  for (bfm_writer::SBfmMaterial& m : model.materials) {
    if (!m.embedded) m.embedded = bfm_writer::skinnedMaterial();
    m.embedded->shaderSets.reset();
  }
  return bfm_writer::writeBfmFile(model);
}

// Writes two groups. The first pairs each model, with embedded materials, with its skeleton and
// also writes it alone under selector 0. The second goes through whole sets of sample files and
// pairs each skeleton with nothing, with its animations under selector 1 and with the untouched
// models under selector 0.
void skinnedSeeds() {
  struct SPair {
    const char* name;
    bfm_writer::SBfmFile model;
    SSkbFile skeleton;
  };
  // The names become part of the seed names, so they must differ. The angler has no skeleton of
  // its own in this list and uses the character's.
  std::vector<SPair> pairs = {
      {"hero", bfm_writer::sampleCharacterModel(), bfm_writer::sampleCharacterSkeleton()},
      {"bass", bfm_writer::sampleBassModel(), bfm_writer::sampleBassSkeleton()},
      {"angler", bfm_writer::sampleAnglerModel(), bfm_writer::sampleCharacterSkeleton()},
      {"boat", bfm_writer::sampleBoatModel(), bfm_writer::sampleBoatSkeleton()},
  };
  for (bfm_writer::ECreature c : {bfm_writer::ECreature::kAnimal, bfm_writer::ECreature::kAlligator,
                                  bfm_writer::ECreature::kMallard, bfm_writer::ECreature::kHuman}) {
    pairs.push_back({bfm_writer::creatureName(c), bfm_writer::creatureModel(c), bfm_writer::creatureSkeleton(c)});
  }
  // Declared outside the pair list because the same description also produces the fish's complete
  // file set further down.
  bfm_writer::SFishModelDesc fish;
  fish.modelName = "LargeMouthBass_lg";
  fish.skeletonName = "LargeMouthBass";
  pairs.push_back({"fish", bfm_writer::fishModel(fish), bfm_writer::fishSkeleton(fish)});
  for (const SPair& p : pairs) {
    const Bytes skeleton = writeSkeletonFile(p.skeleton);
    seed("skinned", std::string("model_") + p.name, pair(0, skeleton, embeddedBfm(p.model)));
    // A model without its skeleton file.
    seed("skinned", std::string("model_alone_") + p.name, pair(0, {}, embeddedBfm(p.model)));
  }
  // Skeletons with each of their animation files.
  std::vector<std::vector<SFile>> sets = {fromSamples(bfm_writer::sampleCharacterFiles()),
                                          fromSamples(bfm_writer::sampleBassFiles()),
                                          fromSamples(bfm_writer::sampleBoatFiles()),
                                          fromSamples(bfm_writer::sampleChainFiles("flag", 6, 1.0f)),
                                          fromSamples(bfm_writer::fishModelFiles(fish))};
  for (bfm_writer::ECreature c : {bfm_writer::ECreature::kAnimal, bfm_writer::ECreature::kHuman}) {
    sets.push_back(fromSamples(bfm_writer::creatureFiles(c)));
  }
  int32_t n = 0;
  for (const std::vector<SFile>& files : sets) {
    // These point into the file lists held by sets, which must not change while the loop runs.
    std::vector<const SFile*> skeletons, animations, models;
    for (const SFile& f : files) {
      if (endsWith(f.first, ".skb")) skeletons.push_back(&f);
      if (endsWith(f.first, ".ani")) animations.push_back(&f);
      if (endsWith(f.first, ".bfm")) models.push_back(&f);
    }
    // A set without a skeleton writes nothing. The number n counts skeletons and not sets, so a
    // set with two skeletons uses two numbers and the names stay distinct.
    for (const SFile* skeleton : skeletons) {
      seed("skinned", "skeleton_" + std::to_string(n), pair(1, skeleton->second, {}));
      int32_t k = 0;
      for (const SFile* animation : animations) {
        // At most six animations are taken per skeleton. As k is raised by the test itself, they
        // are named _1 to _6, and a seventh leaves the loop with k at 7.
        if (k++ >= 6) break;
        // The animation's last byte picks the record it is written for.
        seed("skinned", "animation_" + std::to_string(n) + "_" + std::to_string(k),
             pair(1, skeleton->second, animation->second));
      }
      // The files as the content holds them (materials by name).
      for (const SFile* model : models) {
        // Carries on from the k left by the animations: after two animations the first model is
        // content_<n>_2. The different prefix keeps it apart from the animation seeds.
        seed("skinned", "content_" + std::to_string(n) + "_" + std::to_string(k++),
             pair(0, skeleton->second, model->second));
      }
      ++n;
    }
  }
}

// ---------------------------------------------------------------- models

render_fixtures::SMaterialDesc plainMaterial(uint32_t id) {
  // The base material for the model, set, texture and physics seeds. Dropping the shader-set block
  // leaves only the body, which a target without a device can read.
  render_fixtures::SMaterialDesc m;
  m.id = id;
  m.shaderSets.reset();
  return m;
}

// Does for a render model what embeddedBfm does for a skinned one. Materials without a body get a
// plain one with an id from 30 up by position, while existing bodies keep their id and lose only
// the shader-set block.
model_writer::SModelDesc embedded(model_writer::SModelDesc m) {
  for (size_t i = 0; i < m.materials.size(); ++i) {
    if (!m.materials[i].embedded) m.materials[i].embedded = plainMaterial(uint32_t(30 + i));
    m.materials[i].embedded->shaderSets.reset();
  }
  return m;
}

void modelSeeds() {
  using model_writer::SModelDesc;
  // The base of the tagged and animated models: two render quads and one collision part. Both
  // copies are taken after it is complete, so a change here shows in all three.
  SModelDesc flat;
  flat.materials = {{"stone", plainMaterial(21)}, {"glass", plainMaterial(22)}};
  flat.renderParts = {model_writer::quadPart("left", 0, -2, -1, 0, 1, 5),
                      model_writer::quadPart("right", 1, 0, -1, 2, 1, 5)};
  model_writer::SCollisionPartDesc floor;
  floor.name = "Floor";
  floor.surfaceCode = 0x1234;
  floor.vertices = {CVector(-2, -1, 4), CVector(2, -1, 4), CVector(2, -1, 6), CVector(-2, -1, 6)};
  // Six indices make two triangles over the four corners, and faceFlags below has one entry for
  // each triangle. The two lists must grow together.
  floor.faces = {0, 1, 2, 0, 2, 3};
  floor.faceFlags = {0x0F, 0x31};
  flat.collisionParts = {floor};
  flat.boundsMin = CVector(-2, -1, 4);
  flat.boundsMax = CVector(2, 1, 6);
  SModelDesc tagged = flat;
  tagged.tagParts = {"Grip", "Tip"};
  // The tree has five entries, and so does the single frame below: two render parts, one collision
  // part and two tags. Adding a part or a tag means extending both. The one entry that is not left
  // at its default is a quarter turn moved by 3 along y.
  tagged.partTree = {2, 2, 0xFFFF, 0, 0};
  tagged.frames = {{{}, {}, {}, {CQuaternion(0.7071f, 0, 0, 0.7071f), CVector(0, 3, 0)}, {}}};
  SModelDesc animated = flat;
  animated.frameCount = 3;
  animated.frames.resize(3);
  // Each of the three frames has three entries, for the two render parts and the collision part.
  // Entry 0 slides along x to 0, 2 and 4 without turning, and the others keep their defaults.
  for (int32_t f = 0; f < 3; ++f) {
    animated.frames[f].resize(3);
    animated.frames[f][0] = {CQuaternion(1, 0, 0, 0), CVector(2.0f * float(f), 0, 0)};
  }
  const std::vector<std::pair<const char*, SModelDesc>> models = {
      {"flat", flat}, {"tagged", tagged}, {"animated", animated}, {"empty", SModelDesc()},
      {"hydrilla", embedded(model_writer::hydrillaModel(true))},
      {"hydrilla_plain", embedded(model_writer::hydrillaModel(false))}};
  // The same bytes go out under selectors 0 and 3, so each model gives two seeds that differ only
  // in their first byte.
  for (const auto& [name, m] : models) {
    const Bytes bytes = model_writer::writeModel(m);
    seed("models", std::string(name) + "_memory", with({0}, bytes));
    seed("models", std::string(name) + "_file_twice", with({3}, bytes));
  }
  // Models as the content holds them (materials by name).
  std::vector<SFile> content = firstLevelSkyModels();
  for (const auto& f : gps_device_content::gpsDeviceModelFiles()) content.push_back(f);
  for (const STackleFile& f : tackleModelFiles()) content.push_back({f.name, f.bytes});
  int32_t n = 0;
  for (const SFile& f : content) {
    // The counter moves only when a file is taken, so the limit is twelve .smb files and not the
    // first twelve files of the list. They are named content_0 to content_11.
    if (endsWith(f.first, ".smb") && n < 12) seed("models", "content_" + std::to_string(n++), with({0}, f.second));
  }
}

// ---------------------------------------------------------------- packets

render_fixtures::SLayout vertexLayout() {
  // Each slot holds a byte offset and a type code. The offsets 0, 12 and 24 leave 12, 12 and 8
  // bytes, which add up to the vertex size of 32. A changed slot needs a matching vertexSize.
  render_fixtures::SLayout layout;
  layout.vertexSize = 32;
  layout.slots[0] = {0, 3};
  layout.slots[1] = {12, 3};
  layout.slots[2] = {24, 2};
  return layout;
}

// Builds one drawable of four vertices and two triangles, as a mesh or as a packet. Only the
// header differs: vertices, faces and the optional morph vertices follow in the same order for
// both, so the counts in the header must agree with the calls below it.
Bytes quad(bool mesh, const render_fixtures::SLayout& layout, bool morph) {
  render_fixtures::CPacketWriter w;
  std::vector<render_fixtures::SMorphHeader> morphs;
  // The final 2 matches the two morphVertex calls at the end. The header goes out before any of
  // the data, so the number has to be known here.
  if (morph) morphs.push_back({7, 1, 2});
  // Four vertices plus twelve bytes for the six face indices at two bytes each: with the 32-byte
  // layout 4 * 32 + 12 = 140. Only the packet header carries this size.
  const uint32_t dataSize = 4 * layout.vertexSize + 12;
  if (mesh) {
    // The box is exactly the one spanned by the vertices written below, whose x runs from 0 to 3
    // while y stays at 2 and z at -1. Change them together.
    const float low[3] = {0, 2, -1};
    const float high[3] = {3, 2, -1};
    w.meshHeader(2, low, high, layout, 4, 2, morphs);
  } else {
    w.packetHeader(layout, 9, dataSize, 4, 2, 0x1234, morphs);
  }
  for (int32_t i = 0; i < 4; ++i) {
    render_fixtures::SValue values[render_fixtures::kSlots];
    values[0].f[0] = float(i);
    values[0].f[1] = 2.0f;
    values[0].f[2] = -1.0f;
    values[1].f[2] = 1.0f;
    values[1].word = 0x7FC00000;
    values[2].f[0] = 0.5f;
    values[2].f[1] = 0.25f;
    values[3].word = 0xFF808080u;
    // Slots from 3 up get a value that tells them apart, 0.375 for slot 3 and 1.0 for slot 8. All
    // slots are filled whatever the layout, so one loop serves every layout passed in.
    for (int32_t s = 3; s < render_fixtures::kSlots; ++s) values[s].f[0] = 0.125f * float(s);
    w.vertex(layout, values);
  }
  w.faces({0, 1, 2, 0, 2, 3});
  if (morph) {
    w.morphVertex({1, {0.5f, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}});
    w.morphVertex({3, {0, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}});
  }
  return w.bytes;
}

void packetSeeds() {
  std::vector<std::pair<const char*, render_fixtures::SLayout>> layouts = {
      {"vertex", vertexLayout()}, {"bone", bfm_writer::boneVertexLayout()}};
  // A tight layout in which slot 0 takes 12 bytes and six more slots take 4 each, 36 in all. Slot
  // 11 lies at 32, behind slot 12 at 28, so the slot order is not the order in memory.
  render_fixtures::SLayout packed;
  packed.vertexSize = 36;
  packed.slots[0] = {0, 3};
  packed.slots[1] = {12, 10};
  packed.slots[2] = {16, 5};
  packed.slots[5] = {20, 10};
  packed.slots[8] = {24, 10};
  packed.slots[11] = {32, 9};
  packed.slots[12] = {28, 5};
  layouts.push_back({"packed", packed});
  for (const auto& [name, layout] : layouts) {
    // Each layout gives eight seeds: packet and mesh, each drawn and not drawn, with and without a
    // morph. The lowest selector bit is set exactly for the mesh form and must agree with the
    // first argument of quad(). The drawn seeds add 6 to the selector.
    for (const bool morph : {false, true}) {
      const std::string suffix = std::string(name) + (morph ? "_morph" : "");
      seed("packets", "packet_" + suffix, with({0}, quad(false, layout, morph)));
      seed("packets", "packet_drawn_" + suffix, with({6}, quad(false, layout, morph)));
      seed("packets", "mesh_" + suffix, with({1}, quad(true, layout, morph)));
      seed("packets", "mesh_drawn_" + suffix, with({7}, quad(true, layout, morph)));
    }
  }
}

// ---------------------------------------------------------------- navigation and sets

void navSeeds() {
  SNavLakeSettings small;
  small.cellsX = 3;
  small.cellsZ = 3;
  SNavLakeSettings islands;
  islands.cellsX = 8;
  islands.cellsZ = 6;
  islands.islandChance = 0.2f;
  islands.partCells = 3;
  islands.regionColumns = 2;
  islands.seed = 7;
  // Copied from islands, so it keeps the 8 by 6 cells, the island chance and the regions, and
  // differs in its volume settings and its seed.
  SNavLakeSettings water = islands;
  water.volume = true;
  water.volumeMask = 2;
  water.seed = 3;
  int32_t n = 0;
  for (const SNavLakeSettings& s : {small, islands, water}) {
    const Bytes block = navBlockBytes(generateNavLake(s));
    seed("nav", "lake_" + std::to_string(n) + "_land", with({0x01, uint8_t(n)}, block));
    // Nav seeds carry two selector bytes. The second varies with the lake: 0, 1 and 2 for the land
    // seeds, and 1, 6 and 11 for these.
    seed("nav", "lake_" + std::to_string(n) + "_sea", with({0x2C, uint8_t(5 * n + 1)}, block));
    ++n;
  }
  seed("nav", "empty", with({0, 0}, navBlockBytes(SNavFileDescription())));
}

// Every material entry becomes an embedded body without a shader-set block
// (the target has no material files and no device).
void embedSetMaterials(SSetDescription& set) {
  // Only entries already in the list are replaced, whatever they held, and their number stays the
  // same. A set with an empty list therefore gets no material. The ids count up from 60.
  for (size_t i = 0; i < set.materials.size(); ++i) {
    set.materials[i] = setEmbeddedMaterial(plainMaterial(uint32_t(60 + i)));
  }
}

void setSeeds() {
  std::vector<std::pair<std::string, SSetDescription>> sets = {
      {"lake_small", makeLakeSet(2, 2, 40.0f, 3, -1.0f)},
      {"lake_wide", makeLakeSet(3, 1, 30.0f, 2, 0.5f)},
      {"first_level", makeFirstLevelSet()},
  };
  SNavLakeSettings nav;
  nav.cellsX = 4;
  nav.cellsZ = 4;
  // Must be stored before the loop below, which writes this block inside the set and also as a nav
  // seed of its own.
  sets[0].second.navigation = navBlockBytes(generateNavLake(nav));
  // One empty entry as a placeholder, because embedSetMaterials replaces entries but adds none.
  sets[0].second.materials = {Bytes()};
  // The lake's water wave frames (set_writer's wdf writer, through the
  // content builder).
  Bytes waves;
  // If several .wdf files turn up, the last one is kept. If there is none, waves stays empty and
  // the water seeds hold the set alone.
  for (const SFile& f : lakeSetFiles()) {
    if (endsWith(f.first, ".wdf")) waves = f.second;
  }
  for (auto& [name, set] : sets) {
    // Has to come before writeSetBytes, so that the bytes shared by all the seeds of this set hold
    // the embedded materials.
    embedSetMaterials(set);
    const Bytes bytes = writeSetBytes(set);
    seed("sets", name, pair(0, bytes, {}));
    seed("sets", name + "_length", pair(1, bytes, {}));
    if (set.hasWater) seed("sets", name + "_water", pair(3, bytes, waves));
    // The set's navigation block is also a valid nav input, so it goes to that corpus behind two
    // selector bytes. The nav total is therefore more than navSeeds alone writes.
    if (!set.navigation.empty()) seed("nav", "set_" + name, with({0x09, 3}, set.navigation));
  }
}

// ---------------------------------------------------------------- fonts, textures, materials

void fontSeeds() {
  font_writer::SFontHeader h;
  h.spacing = 2;
  h.height = 10;
  h.lineGap = 3;
  h.tallestGlyph = 10;
  h.widestGlyph = 6;
  const std::vector<font_writer::SGlyphLine> glyphs = {
      font_writer::glyphFor("A", 0, 0, 6, 8, 1), font_writer::glyphFor("B", 8, 0, 4, 8, 1),
      font_writer::glyphFor("g", 16, 0, 5, 8, 3), font_writer::glyphFor("\xC3\xA9", 24, 0, 5, 9, 0, 1)};
  std::vector<font_writer::SGlyphLine> v1 = {font_writer::glyphFor("A", 1, 2, 6, 9, 1),
                                             font_writer::glyphFor("B", 10, 2, 7, 8, 0)};
  // Set by hand after glyphFor, so that this glyph's texture coordinates are these values and not
  // the ones the helper gave it.
  v1[0].uLeft = 0.25f;
  v1[0].vBottom = 0.5f;
  seed("fonts", "version1", textBytes(font_writer::fontVersion1(h, 'A', v1)));
  // Version 2 gets only the first three glyphs, which have one-byte names. The fourth has a
  // two-byte UTF-8 name and appears in version 3 alone.
  std::vector<font_writer::SGlyphLine> ascii(glyphs.begin(), glyphs.begin() + 3);
  seed("fonts", "version2", textBytes(font_writer::fontVersion2(h, ascii)));
  seed("fonts", "version3", textBytes(font_writer::fontVersion3(h, glyphs)));
  std::vector<SBuiltFont> fonts;
  std::string error;
  // If the fonts cannot be built, their seeds are left out and the remaining ones are still
  // written.
  if (buildGameFonts(&fonts, error)) {
    for (const SBuiltFont& f : fonts) seed("fonts", "game_" + f.name, textBytes(f.description));
  }
  // Emptied so that no game font can be written a second time under a menu_ name.
  fonts.clear();
  if (buildMenuFonts(&fonts, error)) {
    for (const SBuiltFont& f : fonts) seed("fonts", "menu_" + f.name, textBytes(f.description));
  }
}

void textureSeeds() {
  // Textures of each stored format the writer makes, and the content's own.
  struct SFormat {
    int32_t format, width, height, lastMip, bytesPerTexel;
  };
  for (const SFormat& f : {SFormat{3, 2, 2, 0, 4}, SFormat{3, 64, 64, 2, 4}, SFormat{24, 1, 1, 0, 24}}) {
    render_fixtures::CTextureWriter w;
    render_fixtures::STextureHeader header;
    header.format = f.format;
    header.width = f.width;
    header.height = f.height;
    header.lastMip = f.lastMip;
    size_t texels = 0;
    // Adds up the texels of all levels, halving each side per level but never going below 1. For
    // 64 by 64 with lastMip 2 that is 4096 + 1024 + 256 = 5376 texels, or 21504 bytes at 4 bytes
    // each. The data must cover every level that the header announces.
    for (int32_t level = 0; level <= f.lastMip; ++level) {
      texels += size_t(std::max(1, f.width >> level)) * size_t(std::max(1, f.height >> level));
    }
    w.file(header, Bytes(texels * size_t(f.bytesPerTexel), 0x80));
    seed("textures", "texture_" + std::to_string(f.format) + "_" + std::to_string(f.width), with({0}, w.bytes));
    seed("textures", "texture_low_" + std::to_string(f.format) + "_" + std::to_string(f.width), with({2}, w.bytes));
  }
  {
    render_fixtures::CTextureWriter w;
    render_fixtures::STextureHeader header;
    header.format = 43;
    header.width = 8;
    header.height = 8;
    Bytes blocks;
    // DXT1 stores 4 by 4 texels per block, so an 8 by 8 picture needs four. The end colours are
    // pure red and pure blue, and multiplying the index word by 1 to 4 gives each block its own
    // pattern, such as 0x36363636 for the second.
    for (int32_t i = 0; i < 4; ++i) {
      const Bytes block = render_fixtures::dxtColourBlock(0xF800, 0x001F, 0x1B1B1B1Bu * uint32_t(i + 1));
      blocks.insert(blocks.end(), block.begin(), block.end());
    }
    w.file(header, blocks);
    seed("textures", "texture_dxt1", with({0}, w.bytes));
  }
  std::vector<SFile> textures = firstLevelSetTextures();
  for (const SFile& f : firstLevelSkyTextures()) textures.push_back(f);
  for (const SFile& f : gps_device_content::gpsDeviceTextures()) textures.push_back(f);
  int32_t n = 0;
  for (const SFile& f : textures) {
    if (endsWith(f.first, ".tex") && n < 16) seed("textures", "content_texture_" + std::to_string(n++), with({0}, f.second));
  }

  // Materials: plain, with textures, transforms, variables and a shader set
  // whose programs are token streams.
  render_fixtures::SMaterialDesc plain = plainMaterial(5);
  render_fixtures::SMaterialDesc textured = plainMaterial(6);
  render_fixtures::SMaterialTextureDesc diffuse;
  diffuse.file = "rock.tga";
  render_fixtures::SMaterialTextureDesc bump;
  bump.id = "bump";
  bump.file = "set\\bumps.tga";
  bump.stage = 1;
  textured.textures = {diffuse, bump};
  render_fixtures::STransformDesc scroll;
  scroll.controllers[4].type = 1;
  scroll.controllers[4].amplitude = 0.5f;
  scroll.controllers[4].frequency = 2.0f;
  textured.transforms = {scroll};
  textured.variables = {{"tint", 3, {1.0f, 0.5f, 0.25f, 1.0f}, std::nullopt}};
  // Copied once textured is complete, so the shaded material also carries its textures, transform
  // and variable.
  render_fixtures::SMaterialDesc shaded = textured;
  shaded.id = 7;
  shaded.geometryTypes = 1;
  // plainMaterial removed the shader-set block, so a new one must be put in place before the lines
  // below reach into it.
  shaded.shaderSets = render_fixtures::shaderSetBlockCovering(1);
  shaded.shaderSets->vertexPrograms = {{{2, render_fixtures::tokenStreamMicrocode(true, 1), {}}, 0x19}};
  shaded.shaderSets->pixelPrograms = {{{2, render_fixtures::tokenStreamMicrocode(false, 2), {}}, {}}};
  shaded.shaderSets->entries = {{46, 0, 0}};
  int32_t k = 0;
  for (const render_fixtures::SMaterialDesc& m : {plain, textured, shaded}) {
    const Bytes bytes = render_fixtures::materialFile(m);
    seed("textures", "material_" + std::to_string(k), with({1}, bytes));
    // The counter is raised only here, in the second call, so both seeds of a material share a
    // number: material_0 goes with material_selected_0.
    seed("textures", "material_selected_" + std::to_string(k++), with({3}, bytes));
  }
  std::vector<SFile> materials = firstLevelSetMaterials();
  for (const SFile& f : lakeMaterials()) materials.push_back(f);
  for (const SFile& f : firstLevelSkyMaterials()) materials.push_back(f);
  for (const SFile& f : gps_device_content::gpsDeviceMaterials()) materials.push_back(f);
  // Started again so that the materials get their own limit of 16 and are not cut short by the
  // textures taken above.
  n = 0;
  for (const SFile& f : materials) {
    if (endsWith(f.first, ".mtb") && n < 16) seed("textures", "content_material_" + std::to_string(n++), with({3}, f.second));
  }
}

// ---------------------------------------------------------------- physics

void physicsSeeds() {
  // Sets: one definition of each geom kind with a body and a chunk, one that
  // references another, one over a model named "fuzz" (the model beside it).
  SPhysFile simple;
  SPhysDefRecord crate;
  crate.name = "Crate";
  crate.chunks = {SPhysChunkRecord()};
  crate.bodies = {SPhysBodyRecord()};
  crate.bodies[0].mass.mass = 10.0f;
  // Entries 0, 5 and 10 are the diagonal of the upper three by three part of a four by four
  // matrix, so the body has unit inertia about each axis.
  crate.bodies[0].mass.inertia[0] = crate.bodies[0].mass.inertia[5] = crate.bodies[0].mass.inertia[10] = 1.0f;
  // Adds one geom for each kind from 1 to 4 and raises its centre along y by the kind number, so
  // the four have different centres.
  for (uint32_t kind = 1; kind <= 4; ++kind) {
    SPhysGeomRecord geom;
    geom.desc.kind = kind;
    geom.desc.centre[1] = float(kind);
    crate.geoms.push_back(geom);
  }
  simple.definitions = {crate};
  simple.properties = {SPhysPropsRecord()};
  SPhysFile linked = simple;
  SPhysDefRecord lid = crate;
  lid.name = "Lid";
  SPhysDefRecord box = crate;
  box.name = "Box";
  // The reference is by name and must match the name given to lid above. Lid also stands before
  // box in the definition list.
  box.chunks[0].reference = "Lid";
  box.chunks[0].links = {0};
  linked.definitions = {lid, box};
  SPhysFile modelled = simple;
  modelled.models = {"fuzz"};
  modelled.debrisLists = {{{0, 1}}};
  modelled.definitions[0].bindings = {SPhysBindingRecord{0, 0, 0}};
  // Index 0 is the only entry of modelled.models, "fuzz". Both this index and the part number
  // below must stay within the lists they point into.
  modelled.definitions[0].geoms[0].model = 0;
  modelled.definitions[0].geoms[0].part = 2;
  modelled.properties[0].effect3 = "fx_splash";
  model_writer::SModelDesc model;
  model.materials = {{"stone", plainMaterial(21)}};
  model.renderParts = {model_writer::quadPart("top", 0, -1, -1, 1, 1, 1),
                       model_writer::quadPart("side", 0, -1, -1, 1, 1, -1)};
  model_writer::SCollisionPartDesc hull;
  hull.name = "Hull";
  hull.vertices = {CVector(-1, -1, -1), CVector(1, -1, -1), CVector(0, 1, -1), CVector(0, 0, 1)};
  // Four triangles over four corners make a closed tetrahedron. Each edge is used twice, once in
  // each direction, so all faces wind the same way round. Keep that when changing the indices.
  hull.faces = {0, 2, 1, 0, 1, 3, 1, 2, 3, 2, 0, 3};
  model.collisionParts = {hull};
  const Bytes modelBytes = model_writer::writeModel(model);
  seed("physics", "set_simple", pair(0, writePhysicsObjectFile(simple), {}));
  seed("physics", "set_linked", pair(0, writePhysicsObjectFile(linked), {}));
  seed("physics", "set_modelled", pair(0, writePhysicsObjectFile(modelled), modelBytes));

  // Soft bodies and bone springs over the stand-in's spine bones.
  const char* const spine[6] = {"Bip01", "Bip01 Spine", "Bip01 Spine1", "Bip01 Head", "Bip01 Tail", "Bip01 Tail1"};
  for (const int32_t version : {1, 7, 12, 13}) {
    softbody_writer::SSbsFile f;
    f.version = version;
    for (int32_t b = 0; b < 6; ++b) {
      softbody_writer::SSbsBone bone;
      bone.name = spine[b];
      // The remainders spread the kinds over the six bones: joint types run 0, 1, 2, 3, 4, 0 and
      // shapes 0, 1, 2, 3, 0, 1.
      bone.jointType = b % 5;
      bone.shape = b % 4;
      f.bones.push_back(bone);
    }
    // Both names must be among the bones added above. They are entries 1 and 3 of spine.
    f.links = {{"Bip01 Spine", "Bip01 Head"}};
    seed("physics", "sbs_" + std::to_string(version), with({1}, textBytes(softbody_writer::writeSbs(f))));
  }
  seed("physics", "sbs_chain", with({1}, textBytes(softbody_writer::chainSbs(4, 1.0f))));
  for (const int32_t version : {7, 13, 16}) {
    softbody_writer::SJugFile f;
    f.version = version;
    softbody_writer::SJugSim a;
    a.name = "Bip01 Tail";
    // The index is the position of the bone of the same name in spine: 4 for "Bip01 Tail" and 5
    // for "Bip01 Tail1" below. Name and index have to be changed together.
    a.boneIndex = 4;
    a.offset[2] = -1;
    softbody_writer::SJugSim b = a;
    b.name = "Bip01 Tail1";
    b.boneIndex = 5;
    f.sims = {a, b};
    softbody_writer::SJugCollide head;
    head.name = "Bip01 Spine1";
    f.collides = {head};
    softbody_writer::SJugLink link;
    link.nameA = "Bip01 Tail";
    link.nameB = "Bip01 Tail1";
    f.links = {link};
    seed("physics", "jug_" + std::to_string(version), with({2}, textBytes(softbody_writer::writeJug(f))));
  }
  seed("physics", "jug_chain", with({2}, textBytes(softbody_writer::chainJug(4, 1.0f))));
  // The content's soft bodies and bone springs (other skeletons).
  std::vector<SFile> content = cinematicModelFiles();
  for (const auto& f : bfm_writer::creatureFiles(bfm_writer::ECreature::kHuman)) content.push_back({f.path, f.bytes});
  int32_t n = 0;
  for (const SFile& f : content) {
    // Both kinds share one counter, so the numbers do not start again for each: a .sbs file
    // followed by a .jug file gives content_sbs_0 and content_jug_1.
    if (endsWith(f.first, ".sbs")) seed("physics", "content_sbs_" + std::to_string(n++), with({1}, f.second));
    if (endsWith(f.first, ".jug")) seed("physics", "content_jug_" + std::to_string(n++), with({2}, f.second));
  }
}

// ---------------------------------------------------------------- grass

void grassSeeds() {
  foliage_writer::SSffFile blades;
  foliage_writer::SSffObject patch;
  patch.name = "patch one";
  // Three blades at widely spread positions, with upright, slanted and sideways second vectors.
  // The second patch covers the case of an empty name.
  patch.blades = {{{12, 24, 36}, {0, 0, 1}}, {{-120, 48, 6}, {0.5f, 0.5f, 0.7f}}, {{600, 600, 0}, {0, 1, 0}}};
  foliage_writer::SSffObject second;
  second.name = "";
  second.blades = {{{1, 2, 3}, {0, 0, 1}}};
  blades.objects = {patch, second};
  seed("grass", "blades", with({0}, foliage_writer::writeSff(blades)));
  foliage_writer::SBsfFile shapes;
  foliage_writer::SBsfShape ring;
  // The second square lies within the first, so this shape has one contour inside another, while
  // the shape after it has a single contour well away from both.
  ring.contours = {foliage_writer::bsfSquare(0, 0, 240), foliage_writer::bsfSquare(60, 60, 60)};
  foliage_writer::SBsfShape square;
  square.contours = {foliage_writer::bsfSquare(-480, 120, 120)};
  shapes.shapes = {ring, square};
  // In grass_file_fuzz, bit 0 of the first byte chooses the boundary file and the second byte is
  // the number of blades, here 40. The next seed also sets bit 1, which changes the third argument
  // of Populate, and asks for 200 blades.
  seed("grass", "shapes", with({1, 40}, foliage_writer::writeBsf(shapes)));
  seed("grass", "shapes_any_ground", with({3, 200}, foliage_writer::writeBsf(shapes)));
  int32_t n = 0;
  for (const SFile& f : grass_content::firstLevelGrassFiles()) {
    if (endsWith(f.first, ".sff")) seed("grass", "content_" + std::to_string(n++), with({0}, f.second));
    if (endsWith(f.first, ".bsf")) seed("grass", "content_" + std::to_string(n++), with({1, 64}, f.second));
  }
}

// ---------------------------------------------------------------- catalogue and profile

void catalogueSeeds() {
  // These seeds are bare catalogue files with no selector byte in front.
  seed("catalogue", "game", buildGameCatalogue());
  seed("catalogue", "game_with_tackle", buildGameCatalogue(tackleCatalogueItems()));
  seed("catalogue", "generated", buildGeneratedCatalogue(12));
}

// The profile target's inventory: one category of three lures in the box.
void fillInventory(CInventory& inventory) {
  CInventoryContainer* box = new CInventoryContainer;
  std::snprintf(box->name, sizeof box->name, "Tackle Box");
  // The box is added while still empty. The list is given a pointer, so what is put into the box
  // afterwards is seen through the inventory as well.
  inventory.containers.add(box);
  CInventoryCategory* lures = new CInventoryCategory;
  std::snprintf(lures->name, sizeof lures->name, "Lures");
  box->categories.add(lures);
  for (int32_t i = 0; i < 3; ++i) {
    CItem* item = new CItem;
    std::snprintf(item->name, sizeof item->name, "Lure %d", i);
    inventory.catalogue.add(item);
    // The entry points to the same item that was just added to the catalogue. Only the first lure
    // has values other than zero, 1 and -1 in turn.
    lures->entries.add(SInventoryEntry{item, i == 0 ? 1 : 0, i == 0 ? -1 : 0, i == 0 ? 1 : 0, i == 0 ? -1 : 0});
  }
}

// Builds three profile records and writes them as a single slot, as three slots under two
// selectors and as a padded container. All three profiles share one inventory and one statistics
// object, so what an earlier round changed there is still present when a later record is built.
void profileSeeds() {
  CInventory inventory;
  fillInventory(inventory);
  CStatistics statistics;
  std::vector<std::pair<std::string, Bytes>> records;
  int32_t k = 0;
  // The names are already in alphabetical order, and the records are joined in this order. A new
  // name must be put in its sorted place to keep the slots ordered, and k must stay a valid index
  // into lakeFlags.
  for (const char* name : {"Angler", "Bass Pro", "Zed"}) {
    PlayerProfile profile;
    profile.inventory = &inventory;
    profile.statistics = &statistics;
    profile.name = name;
    profile.difficulty = k % 2;
    profile.money = 100.0f + 250.0f * float(k);
    profile.lakeFlags[k][1] = 1;
    inventory.setEquipped(0, 0, k % 3);
    statistics.addStat(k, 5 + k);
    // buildRecord writes through a bare pointer, so the full record size has to be allocated
    // first. It is called last, once the profile, inventory and statistics have been set for this
    // round.
    Bytes record(kProfileRecordSize);
    profile.buildRecord(record.data(), false);
    records.push_back({name, record});
    ++k;
  }
  // Slots ordered by name, vacant slots empty.
  Bytes payload;
  for (const auto& r : records) payload.insert(payload.end(), r.second.begin(), r.second.end());
  Bytes one(records[0].second);
  seed("profile", "one_slot", with({0}, one));
  seed("profile", "three_slots", with({0}, payload));
  seed("profile", "three_slots_deleted", with({2}, payload));
  // Pads the three records with zero bytes up to the full payload size. This comes after the seeds
  // above on purpose of order: they must hold just the three records.
  payload.resize(kProfilePayloadSize, 0);
  seed("profile", "stored_container", with({1}, payload));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_loader_seeds <corpus folder>\n");
    return 2;
  }
  // Must be set before any of the seed functions run. mkdir makes one level only, so the parent of
  // the corpus folder has to exist.
  g_root = argv[1];
  mkdir(g_root.c_str(), 0755);
  skinnedSeeds();
  modelSeeds();
  packetSeeds();
  navSeeds();
  setSeeds();
  fontSeeds();
  textureSeeds();
  physicsSeeds();
  grassSeeds();
  catalogueSeeds();
  profileSeeds();
  // Only files that were opened for writing are counted. A corpus whose seeds were all too large
  // or could not be opened has no entry and gets no line.
  for (const auto& [corpus, count] : g_counts) std::printf("%s: %d seeds\n", corpus.c_str(), count);
  std::printf("%d seed files written\n", g_written);
  return 0;
}
