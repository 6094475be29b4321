/*
 * Generates the player angler's content as pairs of archive name and bytes: bodies, character
 * infos, materials and textures, and beside them effects and voice lines. The word tables at the
 * top are combined into part names and texture names, and those two lists drive nearly everything
 * else. bodyPartNames feeds the models, the infos and the dressed variant, so that they agree on
 * the parts and their order. appearanceMaterialNames feeds the materials and textures, whose
 * colours are read back out of the words in each name. A word changed in a table therefore has to
 * stay in step with the colour tables.
 */
#include "angler_content.h"

#include <set>

#include "bfm_writer/angler_figure.h"
#include "bfm_writer/sample_angler.h"
#include "character_content.h"
#include "cib_writer.h"
#include "effect_content.h"
#include "effect_writer/sample_effects.h"
#include "render_fixtures/material_writer.h"
#include "render_fixtures/texture_writer.h"

namespace {

std::string withBackslashes(std::string name) {
  for (char& c : name) c = c == '/' ? '\\' : c;
  return name;
}

// The appearance screen's words, as the profile's part and texture names
// spell them.
const char* const kGenders[] = {"m", "f"};
// The position in this table is the face number that bodyPartNames takes, as the position in
// kGenders is the gender number: (2, 0) is "cau", "m". Part names use these spellings, while
// texture names use those of kSkinFaces, which are also the keys of kSkinRgb.
const char* const kFaces[] = {"asn", "blk", "cau", "lat"};
const char* const kSkinFaces[] = {"as", "bla", "cau", "lat"};
const char* const kAges[] = {"teen", "yng", "mid"};
const char* const kSkinAges[] = {"t", "y", "mid"};
const char* const kFacialHair[] = {"shaved", "beard", "full", "goatee", "mus"};
const char* const kHairColours[] = {"black", "blonde", "brown", "red", "white"};
const char* const kEyeColours[] = {"blue", "brown", "green", "hazel"};
const char* const kTorsoStyles[] = {"hoodie", "ls", "ss", "ts", "hoodie2"};
const char* const kMaleHairStyles[] = {"", "short", "spik", "lng"};
const char* const kFemaleHairStyles[] = {"short", "med", "pt", "bob"};
const char* const kMaleHairCaps[] = {"", "reg"};
const char* const kFemaleHairCaps[] = {"reg", "pt"};
// The outfits: (torso style, torso colour).
const char* const kOutfits[][2] = {
    {"hoodie", "green"}, {"ls", "mist"},  {"ls", "orange"}, {"ls", "sage"},   {"ls", "tan"},
    {"ls", "white"},     {"ss", "mist"},  {"ss", "orange"}, {"ss", "sage"},   {"ss", "tan"},
    {"ss", "white"},     {"ts", "x"},     {"hoodie2", "x"}, {"hoodie2", "pink"},
};

// Changes ASCII letters only, so the result does not depend on the locale: "cau" becomes "CAU".
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return text;
}

/// Every part name the appearance can give a body of this face and gender,
/// then the sample body's own (for appearances written before).
std::vector<std::string> bodyPartNames(int32_t face, int32_t gender) {
  // The order of the list matters, because a variant's parts are matched to it by position. The
  // appearance's names come first: 3 ages with eyes, head and 4 hair styles make 18, then 5
  // torsos, pants and shoes make 25.
  const std::string g = kGenders[gender];
  const std::string f = kFaces[face];
  std::vector<std::string> names;
  for (const char* age : kAges) {
    names.push_back("eyes_" + g + "_" + f + "_" + age);
    names.push_back("head_" + g + "_" + f + "_" + age);
    // The bound of 4 has to match the length of both hair style tables.
    for (int32_t style = 0; style < 4; ++style) {
      const char* hair = gender == 0 ? kMaleHairStyles[style] : kFemaleHairStyles[style];
      names.push_back("hair_" + g + "_" + hair + "_" + f + "_" + age);
    }
  }
  for (const char* style : kTorsoStyles) names.push_back("torso_" + g + "_" + style);
  names.push_back("pants_" + g);
  names.push_back("shoes");
  // Starts with the names already listed, so a sample part that shares a name with one of them is
  // not added twice. The vector keeps the order; the set only answers whether a name is taken.
  std::set<std::string> seen(names.begin(), names.end());
  for (const char* sample : bfm_writer::kSampleAnglerPartNames) {
    if (seen.insert(sample).second) names.push_back(sample);
  }
  return names;
}

}  // namespace

SCibVariant dressedAnglerVariant(const std::string& modelName, const std::string& variantName) {
  // Face 2 and gender 0 are the CAU male body; the names shown below are spelled for that body and
  // would match no face or hair part of another.
  const std::vector<std::string> names = bodyPartNames(2, 0);
  const std::set<std::string> shown = {"eyes_m_cau_yng", "head_m_cau_yng", "hair_m_short_cau_yng",
                                       "torso_m_ls",     "pants_m",        "shoes"};
  // The part count passed here is what lets the loop write variant.parts by index.
  SCibVariant variant = makeCibVariant(modelName, variantName, static_cast<int32_t>(names.size()));
  for (size_t i = 0; i < names.size(); ++i) {
    variant.parts[i].name = names[i];
    // Flag 2 goes to the parts that are shown and 0 to the rest. A name in the shown set that is
    // missing from the body's list has no effect, so a misspelling there leaves a part hidden
    // without an error.
    variant.parts[i].flags = shown.count(names[i]) != 0 ? 2u : 0u;
  }
  return variant;
}

namespace {

/// Every texture name the appearance writes, with backslashes.
std::vector<std::string> appearanceMaterialNames() {
  // A set, because some names come up for both genders; it also makes the returned order
  // alphabetical and the same on each run.
  std::set<std::string> names;
  for (const char* eye : kEyeColours) names.insert(std::string("chars\\eyes\\eyes_") + eye);
  names.insert("chars\\pants\\pants_brown");
  names.insert("chars\\shoes\\shoes_brown");
  for (int32_t gender = 0; gender < 2; ++gender) {
    const std::string g = kGenders[gender];
    for (const char* colour : kHairColours) {
      for (int32_t cap = 0; cap < 2; ++cap) {
        const std::string c = gender == 0 ? kMaleHairCaps[cap] : kFemaleHairCaps[cap];
        names.insert("chars\\hair\\haircap_" + g + "_" + c + "_" + colour);
        names.insert("chars\\hair\\haircards_" + g + "_" + c + "_" + colour);
      }
      for (const char* skinFace : kSkinFaces) {
        for (const char* skinAge : kSkinAges) {
          // Female skins have no facial-hair word: "skin_f_cau_t_red" has five words where
          // "skin_m_cau_t_beard_red" has six. anglerMaterialColour tells the two apart by that
          // count. The loops give 60 female skins and 300 male ones.
          if (gender == 1) {
            names.insert(std::string("chars\\skin\\skin_f_") + skinFace + "_" + skinAge + "_" + colour);
            continue;
          }
          for (const char* beard : kFacialHair) {
            names.insert(std::string("chars\\skin\\skin_m_") + skinFace + "_" + skinAge + "_" + beard + "_" + colour);
          }
        }
      }
    }
    for (const char* skinFace : kSkinFaces) names.insert("chars\\skin\\hands_" + g + "_" + skinFace);
    for (const auto& outfit : kOutfits) {
      const std::string style = outfit[0];
      // Only these styles carry the gender in their texture name: "hoodie" with "green" gives
      // "torso_m_hoodie_green" and "torso_f_hoodie_green". "ls" with "mist" gives "torso_ls_mist"
      // for both genders, which the set keeps once.
      const bool gendered = style == "hoodie" || style == "ts" || style == "hoodie2";
      names.insert("chars\\shirt\\torso_" + (gendered ? g + "_" : std::string()) + style + "_" + outfit[1]);
    }
  }
  return std::vector<std::string>(names.begin(), names.end());
}

/// The words of a material's file name: "chars\\hair\\haircap_m_reg_red" ->
/// "haircap", "m", "reg", "red".
std::vector<std::string> fileNameWords(const std::string& name) {
  // Expects a name without an extension, since an extension would stay attached to the last word
  // and keep it from matching a colour.
  const size_t slash = name.find_last_of('\\');
  const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
  // Starting with one empty word means front() and back() are valid even for an empty name. Two
  // underscores in a row leave an empty word between them, so the words after them keep their
  // positions.
  std::vector<std::string> words(1);
  for (char c : file) {
    if (c == '_') {
      words.emplace_back();
    } else {
      words.back() += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
  }
  return words;
}

// A word and its value. The value is a colour 0xRRGGBB in most tables, but kBeardShare uses the
// same field for a percentage.
struct SNamedColour {
  const char* word;
  uint32_t rgb;
};

// The first entry with exactly this word wins; an unknown word gives the caller's fallback and no
// error.
uint32_t colourOf(const std::string& word, const SNamedColour* table, size_t count, uint32_t otherwise) {
  for (size_t i = 0; i < count; ++i) {
    if (word == table[i].word) return table[i].rgb;
  }
  return otherwise;
}

// Takes the table's length from its type, so that adding a row needs no count changed elsewhere.
template <size_t N>
uint32_t colourOf(const std::string& word, const SNamedColour (&table)[N], uint32_t otherwise) {
  return colourOf(word, table, N, otherwise);
}

// Row 2, brown, doubles as the fallback for unknown hair words. The skin, eye and cloth tables are
// also indexed by fixed rows for their fallbacks, so reordering any of these tables changes a
// default colour.
const SNamedColour kHairRgb[] = {
    {"black", 0x1C1A19}, {"blonde", 0xE6C65A}, {"brown", 0x6A3F1F}, {"red", 0xB3361A}, {"white", 0xE8E8E4},
};
// Skin by the skin face word ("hands_m_cau_tan" and the sample's
// "skin_m_cau" name the same faces).
const SNamedColour kSkinRgb[] = {
    {"as", 0xE2BC8E}, {"bla", 0x5E3B28}, {"cau", 0xF1C9A5}, {"lat", 0xC08A5E},
};
const SNamedColour kEyeRgb[] = {
    {"blue", 0x3A6FD0}, {"brown", 0x5A3418}, {"green", 0x3C8C3C}, {"hazel", 0x8C6A2C},
};
// Torso colours; "x" is the plain tee's and the second hoodie's navy.
const SNamedColour kClothRgb[] = {
    {"green", 0x2E7D32}, {"mist", 0x9DB6CC}, {"orange", 0xE2701E}, {"sage", 0x8DA877}, {"tan", 0xC9A872},
    {"white", 0xF2F2F0}, {"x", 0x27324E},    {"pink", 0xE46FA4},   {"blue", 0x2C4C86}, {"brown", 0x5C3F2A},
};
// How much of the hair colour a facial-hair style lays over the skin.
const SNamedColour kBeardShare[] = {
    {"shaved", 0}, {"mus", 15}, {"goatee", 22}, {"beard", 38}, {"full", 50},
};

// Blends each of the three colour bytes on its own and rounds down; the top byte of the result is
// 0. percentOfB must lie between 0 and 100, as 100 - percentOfB would wrap around above that. For
// example, 0xF1C9A5 with 12 percent black gives 0xD4B091.
uint32_t mix(uint32_t a, uint32_t b, uint32_t percentOfB) {
  uint32_t out = 0;
  for (int32_t shift = 0; shift < 24; shift += 8) {
    const uint32_t ca = (a >> shift) & 0xFF;
    const uint32_t cb = (b >> shift) & 0xFF;
    out |= ((ca * (100 - percentOfB) + cb * percentOfB) / 100) << shift;
  }
  return out;
}

/// An 8 x 8 texture of one opaque colour: the bodies' parts carry no
/// texture coordinates of their own, so one colour is all a part shows.
std::vector<uint8_t> flatTextureFile(uint32_t rgb) {
  constexpr int32_t kSide = 8;
  // The alpha byte is set to full. The loop below writes the low byte first, so each texel is
  // stored as blue, green, red, alpha: 0xF1C9A5 becomes A5 C9 F1 FF.
  const uint32_t argb = 0xFF000000u | rgb;
  std::vector<uint8_t> texels;
  texels.reserve(kSide * kSide * 4);
  for (int32_t i = 0; i < kSide * kSide; ++i) {
    for (int32_t shift = 0; shift < 32; shift += 8) texels.push_back(static_cast<uint8_t>(argb >> shift));
  }
  render_fixtures::STextureHeader header;
  header.format = 3;
  header.width = kSide;
  header.height = kSide;
  render_fixtures::CTextureWriter writer;
  writer.file(header, texels);
  return writer.bytes;
}

}  // namespace

// The first word picks the kind of material and the last is in most cases its colour word, so the
// path before the file name plays no part. A kind that is not handled here comes out grey.
uint32_t anglerMaterialColour(const std::string& name) {
  const std::vector<std::string> words = fileNameWords(name);
  const std::string& kind = words.front();
  const std::string& last = words.back();
  constexpr uint32_t kGrey = 0x808080;
  if (kind == "haircap" || kind == "haircards") return colourOf(last, kHairRgb, kHairRgb[2].rgb);
  if (kind == "eyes") return colourOf(last, kEyeRgb, kEyeRgb[0].rgb);
  if (kind == "torso" || kind == "pants" || kind == "shoes") {
    // Row 0 is green and row 9 brown, so a torso with an unknown colour word still looks different
    // from pants and shoes.
    const uint32_t fallback = kind == "torso" ? kClothRgb[0].rgb : kClothRgb[9].rgb;
    return colourOf(last, kClothRgb, fallback);
  }
  if (kind == "skin" || kind == "hands") {
    // "skin_<g>_<face>_<age>[_<facial hair>]_<hair colour>", "hands_<g>_<face>".
    const uint32_t skin = colourOf(words.size() > 2 ? words[2] : "", kSkinRgb, kSkinRgb[2].rgb);
    // Hands have no age or hair words, and a short skin name such as the sample's "skin_m_cau" has
    // none either, so both show the plain skin colour. From here on words[3] and words[4] exist.
    if (kind == "hands" || words.size() < 5) return skin;
    // Age darkens the skin a little; facial hair lays the hair colour over it.
    const uint32_t aged = words[3] == "mid" ? mix(skin, 0x000000, 12) : words[3] == "t" ? mix(skin, 0xFFFFFF, 10) : skin;
    // Only a six-word name has a facial-hair word. With a share of 0 the mix below returns the
    // aged skin unchanged. "skin_m_cau_y_full_black" takes 50 percent of 0x1C1A19 over 0xF1C9A5
    // and gives 0x86715F.
    const uint32_t beard = words.size() > 5 ? colourOf(words[4], kBeardShare, 0) : 0;
    return mix(aged, colourOf(last, kHairRgb, kHairRgb[2].rgb), beard);
  }
  return kGrey;
}

// Runs through the faces and, within each, male before female: "Angler_ASN_M", "Angler_ASN_F",
// "Angler_BLK_M" and so on. The names are put together the same way in anglerFigureModelFiles and
// anglerCharacterInfoFiles, and all three must agree.
std::vector<std::string> dressedAnglerModels() {
  std::vector<std::string> names;
  for (const char* face : kFaces) {
    for (const char* gender : kGenders) names.push_back("Angler_" + upper(face) + "_" + upper(gender));
  }
  return names;
}

std::vector<SAnglerContentFile> anglerFigureModelFiles() {
  std::vector<SAnglerContentFile> files;
  // The figure's skeleton and animations; its sample bodies give way to the
  // dressed ones under the same names.
  for (const bfm_writer::SSampleFile& file : bfm_writer::anglerFigureFiles({})) {
    files.emplace_back(withBackslashes(file.path), file.bytes);
  }
  for (int32_t face = 0; face < 4; ++face) {
    for (int32_t gender = 0; gender < 2; ++gender) {
      const std::string name = "Angler_" + upper(kFaces[face]) + "_" + upper(kGenders[gender]);
      // The body is built from the same list whose length the character info records below.
      const bfm_writer::SBfmFile body = bfm_writer::customizedAnglerFigureModel(bodyPartNames(face, gender));
      files.emplace_back("skeletal\\" + name + ".bfm", bfm_writer::writeBfmFile(body));
    }
  }
  return files;
}

std::vector<SAnglerContentFile> anglerCharacterInfoFiles() {
  std::vector<SAnglerContentFile> files;
  for (int32_t f = 0; f < 4; ++f) {
    for (int32_t g = 0; g < 2; ++g) {
      const std::string face = kFaces[f];
      const std::string gender = kGenders[g];
      const std::string info = "angler_" + face + "_" + gender;
      SCibFile file;
      // The info calls itself ".cit" and its model ".dfm", while the archive holds them as
      // "data\angler_cau_m.cib" and "skeletal\Angler_CAU_M.bfm".
      file.dependencies = {"source\\" + info + ".cit"};
      file.name = info + ".cit";
      // One entry per part of the dressed body: a shorter list leaves the
      // level a warning at every load.
      // The variant names the model file: the appearance finds its body by
      // the character info's name up to and including the '.'.
      file.variants = {makeCibVariant("Angler_" + upper(face) + "_" + upper(gender) + ".dfm", "Default",
                                      static_cast<int32_t>(bodyPartNames(f, g).size()))};
      files.emplace_back("data\\" + info + ".cib", writeCibFile(file));
    }
  }
  return files;
}

std::vector<SAnglerContentFile> anglerAppearanceMaterialFiles() {
  std::set<std::string> present;
  for (const std::string& name : bfm_writer::sampleAnglerMaterialFiles()) present.insert(name);
  std::vector<SAnglerContentFile> files;
  for (const std::string& name : appearanceMaterialNames()) {
    // Names the sample body already has a material for are skipped, so this list adds no second
    // file under them.
    if (present.count(name) != 0) continue;
    files.emplace_back("materials\\" + name + ".mtb", anglerMaterialFile(name));
  }
  return files;
}

std::vector<uint8_t> anglerMaterialFile(const std::string& name) {
  render_fixtures::SMaterialDesc desc = bfm_writer::skinnedMaterial();
  render_fixtures::SMaterialTextureDesc diffuse;
  diffuse.file = name + ".tga";
  desc.textures.push_back(diffuse);
  return render_fixtures::materialFile(desc);
}

std::vector<SAnglerContentFile> anglerMaterialTextureFiles() {
  // Joins both name lists, and the set drops the overlap so that a texture is written once. Unlike
  // the materials above, the sample body's names are included here.
  std::set<std::string> names;
  for (const std::string& name : bfm_writer::sampleAnglerMaterialFiles()) names.insert(name);
  for (const std::string& name : appearanceMaterialNames()) names.insert(name);
  std::vector<SAnglerContentFile> files;
  for (const std::string& name : names) {
    files.emplace_back("art\\" + name + ".tex", flatTextureFile(anglerMaterialColour(name)));
  }
  return files;
}

std::vector<SAnglerContentFile> anglerContentFiles() {
  std::vector<SAnglerContentFile> files = anglerFigureModelFiles();
  // The returned vector lives until its loop ends, so the files can be moved out of it without
  // copying their bytes.
  for (SAnglerContentFile& file : anglerCharacterInfoFiles()) files.push_back(std::move(file));
  for (SAnglerContentFile& file : anglerAppearanceMaterialFiles()) files.push_back(std::move(file));
  for (SAnglerContentFile& file : anglerMaterialTextureFiles()) files.push_back(std::move(file));
  return files;
}

std::vector<std::pair<std::string, std::string>> anglerEffectFiles() {
  const std::string splash = dropletEffectText();
  std::vector<std::string> names = {"fx_ring_score.pyx", "fx_unlock_lures.pyx", "fx_unlock_giftcard.pyx",
                                    "fx_unlock_reputation.pyx"};
  // These seven names and the four above share one effect text, so a change to the splash shows in
  // all eleven.
  for (int32_t points : {5, 10, 15, 20, 30, 45, 60}) names.push_back("fx_Points_" + std::to_string(points) + ".pyx");
  std::vector<std::pair<std::string, std::string>> files;
  for (const std::string& name : names) files.emplace_back("fx\\" + name, splash);
  // The lure's splashes play where the camera that follows the lure under
  // the water sees them from a couple of feet: one burst as it lands, and a
  // low spray while it is reeled near the surface.
  files.emplace_back("fx\\fx_water_lure_splash.pyx", landingSplashEffectText());
  const std::string wake = lureWakeEffectText();
  for (const char* name : {"fx_water_lure_surface_splash.pyx", "fx_water_lure_surface_splash_close.pyx",
                           "fx_water_lure_surface_splash_Yarv.pyx"}) {
    files.emplace_back(std::string("fx\\") + name, wake);
  }
  return files;
}

namespace {

// Both ends are included, which makes 11 lines. The definitions and the samples loop over the same
// range, so widening it here extends both.
constexpr int32_t kFirstVoiceLine = 235;
constexpr int32_t kLastVoiceLine = 245;

// Ties a line's definition to its sample: "dialog_235" plays "angler_dialog_235", which is stored
// as "sound\angler_dialog_235.smp".
std::string voiceLineName(int32_t line) { return "dialog_" + std::to_string(line); }

}  // namespace

std::vector<STestSoundDefinition> anglerVoiceDefinitions() {
  std::vector<STestSoundDefinition> out;
  for (int32_t line = kFirstVoiceLine; line <= kLastVoiceLine; ++line) {
    STestSoundDefinition d =
        makeTestDefinition(voiceLineName(line), {makeTestSound("angler_" + voiceLineName(line))});
    d.is3D = 1;
    d.minDistance = 5.0f;
    d.maxDistance = 120.0f;
    out.push_back(d);
  }
  return out;
}

std::vector<SAnglerContentFile> anglerVoiceSamples() {
  // Three syllables falling in pitch, a man's speaking range, each line a
  // little higher than the one before so that no two sound alike.
  constexpr int32_t kRate = 22050;
  std::vector<SAnglerContentFile> out;
  for (int32_t line = kFirstVoiceLine; line <= kLastVoiceLine; ++line) {
    const float base = 150.0f + 8.0f * static_cast<float>(line - kFirstVoiceLine);
    out.emplace_back("sound\\angler_" + voiceLineName(line) + ".smp",
                     makeTestToneSample({base * 1.3f, base * 1.15f, base}, kRate * 18 / 100, 7000.0f, kRate).build());
  }
  return out;
}
