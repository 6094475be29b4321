#include "content_builder.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <utility>
#include <vector>

#include "base/core/string_utils.h"
#include "base/io/pod_test_writer.h"
#include "bfm_writer/sample_boat.h"
#include "bfm_writer/sample_character.h"
#include "career_content.h"
#include "catalogue_writer.h"
#include "effect_content.h"
#include "front_end_content.h"
#include "angler_content.h"
#include "character_content.h"
#include "creature_content.h"
#include "effect_writer/sample_effects.h"
#include "first_level_set.h"
#include "first_level_sky.h"
#include "forest_content.h"
#include "grass_content.h"
#include "font_content.h"
#include "hud_content.h"
#include "lake_actor_content.h"
#include "snag_content.h"
#include "npc_content.h"
#include "gps_device_content.h"
#include "lake_map_content.h"
#include "lake_shapes.h"
#include "panel_content.h"
#include "lake_boat_content.h"
#include "lake_crate_content.h"
#include "lake_content.h"
#include "level_writer.h"
#include "boat_actor_content.h"
#include "boat_content.h"
#include "store_content.h"
#include "menu_content.h"
#include "music_content.h"
#include "render_fixtures/stock_content.h"
#include "render_fixtures/texture_writer.h"
#include "foliage_writer/foliage_effect_files.h"
#include "screen_effect_textures.h"
#include "decoration_content.h"
#include "drawn_art.h"
#include "legacy_menu_textures.h"
#include "sound/sound_test_writer.h"
#include "script/script_assembler.h"
#include "set_writer/set_writer.h"
#include "outdoor_front_end.h"
#include "tackle_content.h"
#include "fish_content.h"

namespace {

// The shared program: its initialiser, which the level loader calls, and
// every fish's set-up, which binds the fish's claim to the catch message:
// as the angler holds a landed fish up, "You caught a 1.1 pound Large
// Mouth Bass." shows boxed near the top of the screen.
const char* kGlobalProgram = R"asm(
.data 4
.string "You caught a"
.export C "void __global_init()" init
.export C "void setupANewFish(@CFish)" fishsetup
.export C "void onFishClaimed(@CFish)" claimed
init:
  RET
fishsetup:
  MOV [8], [-4]
  MOV [12], %C"void onFishClaimed(@CFish)"
  CALL %N"void CFish::setOnClaimEvent{@CFish}((void(@CFish)))", z, #8
  RET
claimed:
  MOV [12], [-4]
  CALL %N"float CFish::getFishWeight{@CFish}()", z, #8
  MOV [40], [8]
  MOV [12], [-4]
  CALL %N"string CFish::getFishSpecies{@CFish}()", z, #8
  MOVS [16], [8]
  MOVS [8], @D"__global_data"+0
  MOV [12], [40]
  MOV [20], %-1.0
  MOV [24], z
  CALL %N"void displayWeight(string,float,string,float,int)", z, #8
  RET
)asm";

// The first level's program: the front end runs no challenge, whichever
// way the player came back to it (a casting contest left by the pause
// menu's Quit to Menu in the middle of a turn had no frame left to end its
// own: the game stands paused until the level changes), so its setupLevel
// clears the challenge and its start; main gives its slice back every frame
// for as long as the level runs.
const char* kFirstLevelProgramStart = R"asm(
.export C "void __MAINMENU_OUTDOOR_init()" init
.export C "void setupLevel()" setup
.export C "void main()" main
init:
  RET
setup:
  MOV [8], z
  CALL %N"void challengeStarted(bool)", z, #8
  MOV [8], z
  CALL %N"void resetChallengeType(int)", z, #8
)asm";
const char* kFirstLevelProgramEnd = R"asm(  RET
main:
loop:
  CALL %N"void idle()", z, #-1
  JEQI #loop, z, z
  RET
)asm";

// A key or text as the message list holds it: in double quotes, with a
// quote, a backslash, a tab or a line end inside written as its escape.
std::string quotedMessage(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The message list: every text start-up and the game's first Parts look up,
// each its own text in English.
std::string messageListText() {
  static const char* const kKeys[] = {
      "Windows is reporting ",
      "MB of free swap disk space.",
      "This application runs best with at least 200MB free.",
      "See README.TXT for more information.",
      "Loading",
      "Saving",
      "Error reading hard disk.",
      "File not found",
      "Hard disk",
      "Not enough free disk space.",
      "Unable to load.",
      "Unknown error",
      // A damaged profile file (core/profile.cpp, the profile stations).
      "The saved game is damaged and could not be read.",
      "The saved game is damaged and some of its characters could not be read.",
      "A copy of it was kept as Vellicor.sav.damaged.",
      "No copy of it could be kept, so it will not be saved over.",
      "Click to continue.",
      // A store without its equipment catalogue (core/catalogue_load.cpp).
      "The store has no items. Its equipment catalogue is missing:",
      "The store has no items. Its equipment catalogue holds no items:",
      "The store has no items. Its equipment catalogue is damaged:",
  };
  std::string text = "Vellicor messages\n0\nsingle-byte texts follow\n0\nfont\n\"font_text\"\n";
  for (const char* key : kKeys) text += quotedMessage(key) + ", " + quotedMessage(key) + "\n";
  for (const auto& [key, tip] : fishTipMessages()) text += quotedMessage(key) + ", " + quotedMessage(tip) + "\n";
  for (const auto& [key, tip] : loadingTipMessages()) text += quotedMessage(key) + ", " + quotedMessage(tip) + "\n";
  return text;
}

// A 128 x 128 picture of 32-bit texels (ARGB, little-endian) as a texture
// file; paint gives each texel's colour.
template <typename Paint>
std::vector<uint8_t> pictureFile(Paint paint) {
  constexpr int32_t kSide = 128;
  std::vector<uint8_t> texels;
  texels.reserve(kSide * kSide * 4);
  for (int32_t y = 0; y < kSide; ++y) {
    for (int32_t x = 0; x < kSide; ++x) {
      const uint32_t argb = paint(x, y);
      for (int32_t shift = 0; shift < 32; shift += 8) texels.push_back(static_cast<uint8_t>(argb >> shift));
    }
  }
  render_fixtures::STextureHeader header;
  header.format = 3;
  header.width = kSide;
  header.height = kSide;
  render_fixtures::CTextureWriter writer;
  writer.file(header, texels);
  return writer.bytes;
}

bool assembleInto(CPodTestWriter& pod, const char* name, const char* source, std::string& error) {
  std::string text;
  std::string problem;
  if (!CMirtoAssembler::assemble(source, text, problem)) {
    error = std::string(name) + ": " + problem;
    return false;
  }
  pod.addFile(name, text);
  return true;
}

// The first level: the outdoor front end by the lake.
std::string firstLevelText() {
  SLevelDescription level;
  level.setName = "MAINMENU_OUTDOOR";
  level.actors = {lakePoolActor()};
  addOutdoorFrontEnd(level);
  return levelText(level);
}

// The drawing layer's stock textures, where CMini3D::cacheStockTextures
// looks for them ("art\white.tex" and the other four).
void addStockTextures(CPodTestWriter& art) {
  for (const render_fixtures::SContentFile& file : render_fixtures::stockTextureFiles()) {
    art.addFile(file.name, file.bytes);
  }
  // The lights' default textures ("art\lights\default_spot.tex" ...).
  for (const render_fixtures::SContentFile& file : render_fixtures::defaultLightTextureFiles()) {
    art.addFile(file.name, file.bytes);
  }
}

}  // namespace

std::string firstLevelProgram(int32_t startHour, int32_t startMinute) {
  std::string text = kFirstLevelProgramStart;
  if (startHour >= 0 && startHour < 24) {
    // gTOD.setStartTOD(hour, minute, 0): the object in the first word, the
    // three ints after it.
    text += "  MOV [8], @D\"@TOD gTOD\"\n";
    text += "  MOV [12], #" + std::to_string(startHour) + "\n";
    text += "  MOV [16], #" + std::to_string(startMinute < 0 || startMinute > 59 ? 0 : startMinute) + "\n";
    text += "  MOV [20], z\n";
    text += "  CALL %N\"void TOD::setStartTOD{@TOD}(int,int,int)\", z, #8\n";
  }
  return text + kFirstLevelProgramEnd;
}

bool buildGameContent(const std::string& folder, std::string& error, int32_t startHour, int32_t startMinute,
                      ELakeReputation reputation, int32_t tournamentSeconds, int32_t wagerSeconds) {
  const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  CPodTestWriter common(3);
  common.text1 = "Vellicor common content";
  common.addFile("world\\MAINMENU_OUTDOOR.lvl", firstLevelText());
  for (const auto& [name, bytes] : firstLevelSetMaterials()) common.addFile(name, bytes);
  for (const auto& [name, bytes] : lakeMaterials()) common.addFile(name, bytes);
  for (const auto& [name, bytes] : lakeBuoyMaterials()) common.addFile(name, bytes);
  for (const auto& [name, bytes] : snag_content::snagMaterials()) common.addFile(name, bytes);
  {
    const auto crate = lakeCrateDefinitionFile();
    common.addFile(crate.first, crate.second);
  }
  for (const auto& [name, bytes] : firstLevelSkyMaterials()) common.addFile(name, bytes);
  for (const auto& [name, bytes] : panel_content::panelMaterials()) common.addFile(name, bytes);
  for (const auto& [name, bytes] : gps_device_content::gpsDeviceMaterials()) common.addFile(name, bytes);
  for (const auto& [name, bytes] : lake_map_content::lakeMapMaterials()) common.addFile(name, bytes);
  for (const render_fixtures::SContentFile& file : render_fixtures::stockMaterialFiles()) {
    common.addFile(file.name, file.bytes);
  }
  if (!assembleInto(common, "world\\global.mirto", kGlobalProgram, error)) return false;
  if (!assembleInto(common, "world\\MAINMENU_OUTDOOR.mirto", firstLevelProgram(startHour, startMinute).c_str(),
                    error)) {
    return false;
  }
  if (!addCareerContent(common, error, reputation, tournamentSeconds, wagerSeconds)) return false;
  common.addFile("data\\Credits.txt", creditsText());
  common.addFile("world\\MAINMENU_AQUARIUM.lvl", levelText(aquariumLevel()));
  if (!assembleInto(common, "world\\MAINMENU_AQUARIUM.mirto", aquariumProgram().c_str(), error)) return false;
  common.addFile("world\\MAINMENU_KWD.lvl", levelText(storeLevel()));
  if (!assembleInto(common, "world\\MAINMENU_KWD.mirto", storeProgram().c_str(), error)) return false;
  common.addFile("data\\icons.dat", storeIconTable());
  common.addFile("world\\MAINMENU_GARAGE.lvl", levelText(garageLevel()));
  if (!assembleInto(common, "world\\MAINMENU_GARAGE.mirto", garageProgram().c_str(), error)) return false;
  common.addFile("world\\TACKLE_YARD.lvl", tackleLevelText());
  common.addFile("world\\WEED_LAKE.lvl", weedLakeLevelText());
  for (const auto& [name, bytes] : cinematicCharacterInfoFiles()) common.addFile(name, bytes);
  std::vector<SBuiltFont> fonts;
  if (!buildGameFonts(&fonts, error)) return false;
  std::vector<SBuiltFont> menuFonts;
  if (!buildMenuFonts(&menuFonts, error)) return false;
  fonts.insert(fonts.end(), menuFonts.begin(), menuFonts.end());
  for (const SBuiltFont& font : fonts) {
    common.addFile(font.file, font.description);
  }
  // The sample effects, where the effects manager looks for them ("fx"),
  // but for those the underwater ambience supplies.
  const std::vector<std::pair<std::string, std::string>> underwater = underwaterEffectFiles();
  for (const sample_effects::SFile& file : sample_effects::files()) {
    std::string name = file.path;
    for (char& c : name) c = c == '/' ? '\\' : c;
    const bool replaced = std::any_of(underwater.begin(), underwater.end(),
                                      [&name](const auto& entry) { return entry.first == name; });
    if (!replaced) common.addFile(name, file.text);
  }
  common.addFile(fishSplashEffectFile().first, fishSplashEffectFile().second);
  for (const auto& [name, text] : fishFightEffectFiles()) common.addFile(name, text);
  for (const auto& [name, text] : boatEffectFiles()) common.addFile(name, text);
  for (const auto& [name, text] : anglerEffectFiles()) common.addFile(name, text);
  common.addFile(buoyEffectFile().first, buoyEffectFile().second);
  for (const auto& [name, bytes] : dropletMaterialFiles()) common.addFile(name, bytes);
  for (const auto& [name, text] : underwater) common.addFile(name, text);
  // The foliage effect files, where the foliage layer preloads them.
  for (const foliage_writer::SEffectFile& file : foliage_writer::foliageEffectFiles()) {
    common.addFile("fx\\FoliageShaders\\" + file.name, file.text);
  }
  // The creatures' character infos and the alligator's sinking effect.
  for (const auto& [name, bytes] : creature_content::creatureCommonFiles()) common.addFile(name, bytes);
  if (!common.writeFile(base + "COMMON.POD")) {
    error = "can't write " + base + "COMMON.POD";
    return false;
  }
  CPodTestWriter language(3);
  language.text1 = "Vellicor texts";
  language.addFile("world\\en\\msglist.txt", messageListText());
  CPodTestWriter sound(3);
  sound.text1 = "Vellicor sounds";
  // The sound bank: the tackle's sounds over their samples and the menu's
  // scroll sound.
  CSoundBinaryTestWriter bank;
  bank.definitions = tackleSoundDefinitions();
  bank.definitions.push_back(menuScrollDefinition());
  bank.definitions.push_back(purchaseDefinition());
  for (const STestSoundDefinition& d : fishSoundDefinitions()) bank.definitions.push_back(d);
  for (const STestSoundDefinition& d : ambientSoundDefinitions()) bank.definitions.push_back(d);
  bank.definitions.push_back(underwaterLoopDefinition());
  bank.definitions.push_back(fishOnMusicDefinition());
  for (const STestSoundDefinition& d : boatSoundDefinitions()) bank.definitions.push_back(d);
  for (const STestSoundDefinition& d : anglerVoiceDefinitions()) bank.definitions.push_back(d);
  // The bank finds its definitions by a binary search over their names.
  std::sort(bank.definitions.begin(), bank.definitions.end(),
            [](const STestSoundDefinition& a, const STestSoundDefinition& b) {
              return strcmpNoCase(a.name.c_str(), b.name.c_str()) < 0;
            });
  sound.addFile("sound\\Tarvo.snb", bank.build());
  for (const STackleFile& file : tackleSoundSamples()) sound.addFile(file.name, file.bytes);
  sound.addFile("sound\\menu_scroll.smp", menuScrollSample());
  sound.addFile("sound\\purchase.smp", purchaseSample());
  for (const auto& [name, bytes] : fishSoundSamples()) sound.addFile(name, bytes);
  for (const auto& [name, bytes] : ambientSoundSamples()) sound.addFile(name, bytes);
  {
    const auto loop = underwaterLoopSample();
    sound.addFile(loop.first, loop.second);
  }
  for (const auto& [name, bytes] : boatSoundSamples()) sound.addFile(name, bytes);
  for (const auto& [name, bytes] : anglerVoiceSamples()) sound.addFile(name, bytes);
  {
    const auto music = fishOnMusicSample();
    sound.addFile(music.first, music.second);
  }
  for (const auto& [pod, name] : {std::pair<CPodTestWriter*, const char*>{&language, "LANGUAGE.POD"},
                                  std::pair<CPodTestWriter*, const char*>{&sound, "W32SOUND.POD"}}) {
    if (!pod->writeFile(base + name)) {
      error = std::string("can't write ") + base + name;
      return false;
    }
  }
  // Our own splash pictures and message box: the legal screen's lines in
  // white on navy, the engine's orange with dark diagonal stripes, the box a
  // light frame around a dark middle.
  CPodTestWriter art(3);
  art.text1 = "Vellicor pictures";
  art.addFile("art\\ui\\LegalPC.tex", drawn_art::textureFile(drawn_art::legalScreen()));
  art.addFile("art\\ui\\quenhold.tex", pictureFile([](int32_t x, int32_t y) {
    return ((x + y) / 16) % 2 == 0 ? 0xFFF08020u : 0xFF302010u;
  }));
  art.addFile("art\\ui\\kwd_dialogBackground.tex", pictureFile([](int32_t x, int32_t y) {
    // The message box draws nine pieces of it: corners from the columns
    // 0-22 and 104-126 and the rows 0-44 and 66-108, edges between them,
    // the middle from texel (64, 64). Each piece has the light line on its
    // outer side only, as thick on every side once the pieces are drawn as
    // squares, so the frame runs thin around a dark middle.
    const bool leftColumn = x < 23, rightColumn = x >= 103, topRows = y < 48, bottomRows = y >= 62;
    const bool line = (leftColumn && x < 4) || (rightColumn && x >= 122) || (topRows && y < 8) ||
                      (bottomRows && y >= 100);
    return line ? 0xFFD0D8E0u : 0xC0203040u;
  }));
  art.addFile("art\\ui\\hud_elements.tex", hud_content::hudElementsTextureFile());
  // The pointer, the logos and the menu hints are drawn as the screens
  // show them; the rest are flat colours a pixel check tells apart.
  auto drawnOr = [](const std::string& file, std::vector<uint8_t> flat) {
    std::vector<uint8_t> drawn = drawn_art::drawnFile(file);
    return drawn.empty() ? flat : drawn;
  };
  for (const panel_content::SPanelPicture& picture : panel_content::panelPictures()) {
    art.addFile(picture.file, drawnOr(picture.file, panel_content::panelPictureFile(picture)));
  }
  for (const auto& [name, bytes] : gps_device_content::gpsDeviceTextures()) art.addFile(name, bytes);
  addStockTextures(art);
  for (const SMenuTexture& texture : menuTextures()) {
    art.addFile(texture.file, drawnOr(texture.file, menuTextureFile(texture)));
  }
  for (const SMenuTexture& texture : boatMenuTextures()) art.addFile(texture.file, boatMenuTextureFile(texture));
  for (const SMenuTexture& texture : storeIconTextures()) art.addFile(texture.file, menuTextureFile(texture));
  int32_t lake = 0;
  for (const SMenuTexture& picture : lakePictures()) {
    art.addFile(picture.file, drawn_art::textureFile(drawn_art::lakePreview(lake++, picture.colour)));
  }
  art.addFile(levelSelectFrame().file, levelSelectFrameFile());
  for (const auto& [name, bytes] : outdoorFrontEndArt()) art.addFile(name, drawnOr(name, bytes));
  for (const SBuiltFont& font : fonts) {
    for (const SBuiltFontPage& page : font.pages) art.addFile(page.file, page.bytes);
  }
  for (const auto& [name, bytes] : firstLevelSetTextures()) art.addFile(name, bytes);
  for (const auto& [name, bytes] : lakeTextures()) art.addFile(name, bytes);
  for (const auto& [name, bytes] : lakeBuoyTextures()) art.addFile(name, bytes);
  for (const auto& [name, bytes] : snag_content::snagTextures()) art.addFile(name, bytes);
  for (const auto& [name, bytes] : firstLevelSkyTextures()) art.addFile(name, bytes);
  for (const auto& [name, bytes] : screenEffectTextures()) art.addFile(name, bytes);
  {
    const SNamedBytes square = volLiteSquareTexture();
    art.addFile(square.first, square.second);
  }
  {
    const auto noise = waterNoiseTexture();
    art.addFile(noise.first, noise.second);
    const auto drop = dropletTexture();
    art.addFile(drop.first, drop.second);
  }
  for (const auto& [name, bytes] : legacyMenuTextures()) art.addFile(name, bytes);
  {
    // Each lake's set is the first level's under the lake's name: its
    // forest and grass too, and the map of the lake for its GPS devices.
    std::vector<lake_map_content::SNamedFile> foliage = forest_content::firstLevelForestFiles();
    for (auto& file : grass_content::firstLevelGrassFiles()) foliage.push_back(std::move(file));
    for (const auto& [name, bytes] : foliage) art.addFile(name, bytes);
    for (int32_t lake = 0; lake < kLakeCount; ++lake)
      for (const auto& [name, bytes] : lake_map_content::lakeSetCopies(foliage, lake)) art.addFile(name, bytes);
    for (const auto& [name, bytes] : lake_map_content::lakeMapTextures()) art.addFile(name, bytes);
  }
  if (!art.writeFile(base + "W32ART.POD")) {
    error = "can't write " + base + "W32ART.POD";
    return false;
  }
  // The first level's set: a yard with blocks and a spot light, and
  // a house through a doorway.
  CPodTestWriter sets(3);
  sets.text1 = "Vellicor content";
  const SSetDescription firstSet = makeFirstLevelSet();
  sets.addFile("sets\\MAINMENU_OUTDOOR.bst", writeSetBytes(firstSet));
  sets.addFile("sets\\WEED_LAKE.bst", writeSetBytes(weedLakeSet()));
  for (const auto& [name, bytes] : lakeSetFiles()) {
    sets.addFile(name, bytes);
    // The weed lake's water moves with the same wave frames: a set with
    // water does not load without its ".wdf".
    sets.addFile("sets\\WEED_LAKE.wdf", bytes);
  }
  {
    // Each career lake moves with the first level's waves on a set of its
    // own, over its own water.
    const SContentFiles waves = lakeSetFiles();
    for (int32_t lake = 0; lake < kLakeCount; ++lake) {
      for (const auto& [name, bytes] : lake_map_content::lakeSetCopies(waves, lake)) sets.addFile(name, bytes);
      sets.addFile("sets\\" + lake_map_content::lakeSetName(lake) + ".bst", writeSetBytes(makeLakeSet(lake)));
    }
  }
  if (!sets.writeFile(base + "W32SET.POD")) {
    error = "can't write " + base + "W32SET.POD";
    return false;
  }
  // The model archive holds the sample character and the loading screen's
  // bass: their models, skeletons, animations and materials.
  CPodTestWriter models(3);
  models.text1 = "Vellicor content";
  // The fish models replace the loading screen's bass under the same names
  // (the fish's bass swims "FastSwim" too).
  const std::vector<SFishContentFile> fishModels = fishModelContentFiles();
  std::set<std::string> fishNames;
  for (const auto& [name, bytes] : fishModels) fishNames.insert(name);
  std::vector<bfm_writer::SSampleFile> modelFiles = bfm_writer::sampleCharacterFiles();
  for (bfm_writer::SSampleFile& file : bfm_writer::sampleBassFiles()) modelFiles.push_back(std::move(file));
  // The boats' default hull and each catalogue boat's own, with their
  // bones, tags and sweep variable.
  for (bfm_writer::SSampleFile& file : boatHullModelFiles()) modelFiles.push_back(std::move(file));
  for (const bfm_writer::SSampleFile& file : modelFiles) {
    std::string name = file.path;
    for (char& c : name) c = c == '/' ? '\\' : c;
    if (fishNames.count(name) != 0) continue;
    models.addFile(name, file.bytes);
  }
  for (const auto& [name, bytes] : fishModels) models.addFile(name, bytes);
  for (const auto& [name, bytes] : fishCharacterInfoFiles()) models.addFile(name, bytes);
  for (const STackleFile& file : tackleModelFiles()) models.addFile(file.name, file.bytes);
  for (const auto& [name, bytes] : lakeActorModelFiles()) models.addFile(name, bytes);
  for (const auto& [name, bytes] : snag_content::snagModelFiles()) models.addFile(name, bytes);
  {
    const SNamedBytes hair = hairModelFile();
    models.addFile(hair.first, hair.second);
  }
  for (const auto& [name, bytes] : npcAnglerModelFiles()) models.addFile(name, bytes);
  for (const auto& [name, bytes] : lakeBoatModelFiles()) models.addFile(name, bytes);
  {
    const auto crate = lakeCrateModelFile();
    models.addFile(crate.first, crate.second);
  }
  for (const auto& [name, bytes] : aquariumModelFiles()) models.addFile(name, bytes);
  for (const auto& [name, bytes] : anglerModelFiles()) models.addFile(name, bytes);
  for (const auto& [name, bytes] : anglerContentFiles()) models.addFile(name, bytes);
  for (const auto& [name, bytes] : cinematicModelFiles()) models.addFile(name, bytes);
  for (const auto& [name, bytes] : creature_content::creatureModelFiles()) models.addFile(name, bytes);
  for (const auto& [name, bytes] : firstLevelSkyModels()) models.addFile(name, bytes);
  for (const auto& [name, bytes] : panel_content::windIndicatorModels()) models.addFile(name, bytes);
  for (const auto& [name, bytes] : gps_device_content::gpsDeviceModelFiles()) models.addFile(name, bytes);
  for (const auto& [name, bytes] : lake_map_content::markerBuoyModelFiles()) models.addFile(name, bytes);
  if (!models.writeFile(base + "W32MODEL.POD")) {
    error = "can't write " + base + "W32MODEL.POD";
    return false;
  }
  return true;
}

bool buildGameContentWithCatalogue(const std::string& folder, std::string& error, ELakeReputation reputation,
                                   int32_t tournamentSeconds, int32_t wagerSeconds) {
  return buildGameContent(folder, error, -1, 0, reputation, tournamentSeconds, wagerSeconds) &&
         writeGameCatalogue(folder, error);
}

bool writeGameCatalogue(const std::string& folder, std::string& error) {
  std::error_code made;
  std::filesystem::create_directories(folder + "/data", made);
  if (!writeCatalogueFile((folder + "/data/tarvo.inb").c_str(), buildGameCatalogue(tackleCatalogueItems()))) {
    error = "could not write " + folder + "/data/tarvo.inb";
    return false;
  }
  return true;
}
