/*
 * Supplies the content around buying and showing boats: the garage's menu textures, a hull model
 * for each boat in the catalogue, the purchase sound and the fish tip texts. The boats are tied
 * together by position alone: row i of the names, the looks and the hull shapes describes the same
 * boat, and the hull shapes are paired in that order with the catalogue's hulls. Inserting or
 * moving a boat therefore means changing all three tables and the catalogue alike. The menu
 * windows follow the boats in the name table and take their colours from a table of their own.
 */
#include "boat_content.h"

#include <set>

#include "base/core/fatal_error.h"
#include "catalogue_writer.h"
#include "drawn_art.h"

namespace {

// The boats in the catalogue's "Garage" order, then the shop's windows.
constexpr const char* kNames[] = {
    "ui\\Brennic_Panline16_Diff.tga",
    "ui\\Brennic_Duoline15_Diff.tga",
    "ui\\Brennic_Duoline16QR_Diff.tga",
    "ui\\Brennic_Duoline18Q_Diff.tga",
    "ui\\Brennic_CircuitM7_Diff.tga",
    "ui\\Vasko_510_Diff.tga",
    "ui\\Vasko_730_Diff.tga",
    "ui\\Vasko_R5_Diff.tga",
    "ui\\Vasko_R8_Diff.tga",
    "ui\\MENU_GARAGE_BG_DIFF.tga",
    "ui\\MENU_GARAGE_HIGHLIGHT_A_DIFF.tga",
    "ui\\MENU_GARAGE_HIGHLIGHT_B_DIFF.tga",
    "ui\\MENU_GARAGE_HIGHLIGHT_C_DIFF.tga",
    "ui\\MENU_GARAGE_SELECTIONARM_DIFF.tga",
    "ui\\kwd_boatGarage.tga",
};

// Each boat as its picture shows it: hull, stripe, length, motor, console.
const drawn_art::SBoatLook kLooks[kBoatPictureCount] = {
    {0xFF2E7A3Cu, 0xFFF0F0F0u, 0.40f, 0.3f, true},   // Panline 16
    {0xFFD8B020u, 0xFF202020u, 0.32f, 0.4f, true},   // Duoline 15
    {0xFF6A2E8Au, 0xFFF0F0F0u, 0.42f, 0.5f, true},   // Duoline 16 QR
    {0xFF1E8A8Au, 0xFFF0F0F0u, 0.60f, 0.6f, true},   // Duoline 18 Q
    {0xFFD8661Eu, 0xFF202020u, 0.70f, 0.8f, true},   // Circuit M-7
    {0xFF1E2E5Au, 0xFFC0C8D0u, 0.36f, 0.4f, true},   // Vasko 510
    {0xFF6A7A2Eu, 0xFFF0F0F0u, 0.65f, 0.7f, true},   // Vasko 730
    {0xFF7A1E2Eu, 0xFFE8C040u, 0.50f, 0.6f, true},   // Vasko R5
    {0xFF202428u, 0xFFC8CED4u, 0.90f, 1.0f, true},   // Vasko R8
};

// Each boat's hull on the water, in the colours of its picture: the
// Panline a square-ended 16-ft jon boat the size of the sample hull; the
// Duolines and the Circuit bass boats with pointed, decked bows, longer
// and with a windshield the dearer they are; the Vasko runabouts a
// shorter, blunter bow under a windshield; the Vasko racers long, low and
// sharp. Half lengths, half beams, bow steps, bow length, console height,
// windshield; hull, trim and deck colours; stripe.
const bfm_writer::SBoatHullShape kHullShapes[kBoatPictureCount] = {
    {8.0f, 3.0f, 0, 3.0f, 2.0f, false, 0xFF2E7A3Cu, 0xFFF0F0F0u, 0xFF3E4A5Cu, false},   // Panline 16
    {7.5f, 3.0f, 3, 3.0f, 1.9f, false, 0xFFD8B020u, 0xFF202020u, 0xFF3E4A5Cu, true},    // Duoline 15
    {8.0f, 3.0f, 3, 3.0f, 2.0f, false, 0xFF6A2E8Au, 0xFFF0F0F0u, 0xFF3E4A5Cu, true},    // Duoline 16 QR
    {9.0f, 3.1f, 3, 3.5f, 2.0f, true, 0xFF1E8A8Au, 0xFFF0F0F0u, 0xFF3E4A5Cu, true},     // Duoline 18 Q
    {10.0f, 3.25f, 4, 4.0f, 2.2f, true, 0xFFD8661Eu, 0xFF202020u, 0xFF3E4A5Cu, true},   // Circuit M-7
    {8.5f, 3.0f, 2, 2.5f, 2.2f, true, 0xFF1E2E5Au, 0xFFC0C8D0u, 0xFF6A5A48u, false},    // Vasko 510
    {10.0f, 3.25f, 2, 3.0f, 2.4f, true, 0xFF6A7A2Eu, 0xFFF0F0F0u, 0xFF6A5A48u, false},  // Vasko 730
    {9.0f, 2.9f, 4, 4.5f, 1.8f, false, 0xFF7A1E2Eu, 0xFFE8C040u, 0xFF2A2A2Eu, true},    // Vasko R5
    {10.0f, 3.0f, 5, 5.0f, 1.8f, true, 0xFF202428u, 0xFFC8CED4u, 0xFF2A2A2Eu, true},    // Vasko R8
};

// One colour for each name after the boats, in the same order.
constexpr uint32_t kWindowColours[] = {0xFF203040u, 0xFFD0B040u, 0xFFB0D040u, 0xFF40D0B0u, 0xFF1C2836u, 0xFF1C2836u};
// Stops the build when a name is added without its colour or the other way round: 15 names are 9
// boats and 6 windows. It cannot see a wrong order. kLooks and kHullShapes are sized by the boat
// count, so a row left out of them would still compile and leave a default entry at the end.
static_assert(std::size(kNames) == kBoatPictureCount + std::size(kWindowColours));

}  // namespace

std::vector<SMenuTexture> boatMenuTextures() {
  std::vector<SMenuTexture> out;
  for (size_t i = 0; i < std::size(kNames); ++i) {
    std::string file = std::string("art\\") + kNames[i];
    file.replace(file.size() - 4, 4, ".tex");
    // Boats take the hull colour of their look, and the index of a window starts again at 0 after
    // the boats: entry 9, the garage background, gets 0xFF203040.
    const uint32_t colour = i < kBoatPictureCount ? kLooks[i].hull : kWindowColours[i - kBoatPictureCount];
    out.push_back({kNames[i], file, colour});
  }
  return out;
}

// Boats are recognised by the texture's name, not its file, and get a picture drawn from their
// look. The rest are asked for by file from drawn_art, and an empty answer there falls back to
// menuTextureFile, so a window without drawn art still gets a texture.
std::vector<uint8_t> boatMenuTextureFile(const SMenuTexture& texture) {
  for (size_t i = 0; i < kBoatPictureCount; ++i) {
    if (texture.name == kNames[i]) return drawn_art::textureFile(drawn_art::boatPicture(kLooks[i]));
  }
  const std::vector<uint8_t> drawn = drawn_art::drawnFile(texture.file);
  return drawn.empty() ? menuTextureFile(texture) : drawn;
}

std::vector<bfm_writer::SSampleFile> boatHullModelFiles() {
  const std::vector<SCatalogueHullModel> hulls = gameCatalogueHullModels();
  // The loop below pairs hull i with shape i, so the counts have to agree before kHullShapes is
  // indexed. Only the number is checked; a catalogue in another order would give boats each
  // other's hulls.
  if (hulls.size() != kBoatPictureCount) {
    fatalError("boatHullModelFiles: the catalogue has %zu boats, the hull shapes %zu", hulls.size(),
               kBoatPictureCount);
  }
  // The default hull first; the hulls share its console's and motor's
  // materials, written once.
  std::vector<bfm_writer::SSampleFile> out = bfm_writer::sampleBoatFiles();
  // Paths already in the output, starting with those of the default hull.
  std::set<std::string> written;
  for (const bfm_writer::SSampleFile& file : out) written.insert(file.path);
  for (size_t i = 0; i < hulls.size(); ++i) {
    for (bfm_writer::SSampleFile& file : bfm_writer::sampleBoatFiles(hulls[i].model, true, kHullShapes[i])) {
      // The insert reports false for a path that is already there, so the first file under a path
      // is kept and later ones are dropped. Files that differ between hulls must therefore have
      // different paths. The set stores its own copy of the path, which is why the file can be
      // moved afterwards.
      if (written.insert(file.path).second) out.push_back(std::move(file));
    }
  }
  return out;
}

// Definition and sample share the name "purchase"; the tone itself comes from purchaseSample.
STestSoundDefinition purchaseDefinition() {
  STestSoundDefinition definition = makeTestDefinition("purchase", {makeTestSound("purchase")});
  definition.maxInstances = 2;
  definition.volume = 0.7f;
  return definition;
}

std::vector<uint8_t> purchaseSample() {
  constexpr int32_t kRate = 22050;
  // Two tones, the second one and a half times the pitch of the first. The length works out at
  // 22050 * 8 / 100 = 1764, or 0.08 s at this rate.
  return makeTestToneSample({880.0f, 1320.0f}, kRate * 8 / 100, 7000.0f, kRate).build();
}

// Pairs of a message name and its text. The keys, timings and distances in the texts are plain
// words that nothing here ties to the game's values, so a change to the controls or the cast
// timing needs the text edited as well. The compiler joins neighbouring string pieces with nothing
// between them, so the space at each join has to be inside one of the two pieces.
std::vector<std::pair<std::string, std::string>> fishTipMessages() {
  return {
      {"Fish Tips Finding Fish",
       "Fish gather in a few places on a lake, not everywhere. Press 1 for the GPS map: each orange buoy with a "
       "fish on it marks a place where fish gather (in Arcade), the green flag is the dock and the white boat is "
       "you, its bow pointing the way you head; the legend beside the map says the same. Press 1 again to see "
       "the whole lake. Drive to a mark, stop on it, press Space to fish from the deck, turn toward the mark "
       "with A and D and cast to it. Press 2 for the fish finder: a fish on it means fish ahead within about "
       "100 feet. No strike after a few casts? Try the next mark."},
      {"Fish Tips Casting",
       "Hold the left mouse button (on a pad, the right trigger) and pull the mouse back toward you (the right "
       "stick back) to lift the rod, and keep it back. About 0.85 s after you began the pull, a little less than a "
       "second, push the mouse forward (the stick forward) and keep the button held: let go about 0.7 s after the "
       "push, a little sooner than you held the rod back. The cast meter's marker runs one way while the rod is back and back "
       "again after the push: push, then let go, when it is in the green. A rod held back over a second, or a "
       "button let go straight after the push or later than you held the rod back, is a bad cast; held back nearer "
       "a full second the cast flies past the distance set. W and S set the distance, A and D turn, R changes "
       "the cast."},
      {"Fish Tips Reeling And Fish Fighting",
       "When a fish strikes a chime sounds and \"Strike!\" shows: pull the mouse back (the right stick back) at "
       "once, until \"Hook is set!\" shows. Reel steadily while the fish swims toward you and ease off when it "
       "runs. Keep the rod tip up and steer the fish away from weeds, stumps and docks. The reel brings a lure "
       "in about a foot a second; once it is back near the boat with no fish after it, R takes the line in and "
       "you cast again."},
      {"Fish Tips Line Tension",
       "The \"Line tension\" meter at the bottom left shows how tight the line is: its white marker rises as the"
       " line tightens. Reel, and let go as it nears the red at the meter's top, where the line may break: the "
       "fish takes line against the drag while the marker falls back; then reel again. The drag is the orange "
       "bars at the foot of the screen, one at first: E tightens it, Q loosens it. When the fish takes line "
       "while you have let go and the marker is well below the red, tighten it a bar at a time; if the marker "
       "stays in the red while you do not reel, loosen it. In the amber at the meter's foot the line is slack "
       "and the fish may throw the hook, so reel. A fish whose stamina squares are all dark is tired and lets "
       "itself be reeled in."},
      {"Fish Tips Equipment Rods",
       "Light rods cast small lures far and feel every bite. Heavy rods pull big fish out of thick cover. "
       "Match the rod to the reel and the water you fish."},
      {"Fish Tips Equipment Reels",
       "Spinning reels handle light lures and light line. Baitcasters give more control and power for "
       "heavy lures. A reel must fit the rod it goes on."},
      {"Fish Tips Equipment Baits",
       "Topwater baits work at dawn and dusk, crankbaits cover water fast, and soft plastics and jigs tempt "
       "fish that hold tight to the bottom. Change baits when the bites stop."},
  };
}
