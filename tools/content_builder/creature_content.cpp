/*
 * Turns the sample creatures of bfm_writer into archive-ready pairs of backslashed name and bytes,
 * and lists the actors that put some of them on the lake. Model files and common files are built
 * by separate functions that share no changing state, so either can run first; they agree through
 * kCreatures and the bone lists they ask for anew. Those bone lists decide the soft bodies, the
 * spring indices and the part counts alike. The decoy ties the actor list to the cinemat, since
 * both use its name and starting place.
 */
#include "creature_content.h"

#include "lake_content.h"
#include "bfm_writer/sample_creatures.h"
#include "cib_writer.h"
#include "cinemat_writer.h"
#include "effect_content.h"
#include "effect_writer/sample_effects.h"
#include "lake_content.h"
#include "softbody_writer.h"

namespace creature_content {

namespace {

using bfm_writer::ECreature;

// The order matters: creatureCommonFiles pairs entry i here with entry i of creatureInfoNames, so
// a creature must be added to both at the same position. A name without a creature would read past
// this array.
constexpr ECreature kCreatures[] = {ECreature::kAnimal, ECreature::kAlligator, ECreature::kMallard,
                                    ECreature::kHuman};

std::string backslashes(std::string name) {
  for (char& c : name) c = c == '/' ? '\\' : c;
  return name;
}

std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// One box a bone, a foot long along the bone's z, ball-jointed.
std::string softBody(ECreature creature) {
  softbody_writer::SSbsFile f;
  for (const std::string& bone : bfm_writer::creatureBones(creature)) {
    softbody_writer::SSbsBone b;
    b.name = bone;
    f.bones.push_back(b);
  }
  return softbody_writer::writeSbs(f);
}

// A spring on each arm of the person.
std::string personSprings() {
  softbody_writer::SJugFile jug;
  const std::vector<std::string> bones = bfm_writer::creatureBones(ECreature::kHuman);
  for (size_t i = 0; i < bones.size(); ++i) {
    // A match at position 0 makes this a prefix test: "arm_x" passes, "forearm_x" does not.
    if (bones[i].rfind("arm_", 0) != 0) continue;
    softbody_writer::SJugSim sim;
    sim.name = bones[i];
    // The index counts the skipped bones too: if the only arms were bones 4 and 7, the sims would
    // get 4 and 7, not 0 and 1.
    sim.boneIndex = int32_t(i);
    jug.sims.push_back(sim);
  }
  return softbody_writer::writeJug(jug);
}

// The sinking swirl: the splash's droplets, thrown low and slow.
std::string sinkEffect() {
  return dropletEffectText();
}

// The decoy's drift over the water, one element per frame.
std::string decoyDrift() {
  SCinematDescription cinemat;
  cinemat.framesPerSecond = 30.0f;
  cinemat.tracks = {{kLakeDecoyName, false, {}}};
  const float start[3] = {kLakeDecoyX, kLakeSurfaceHeight, kLakeDecoyZ};
  for (int32_t f = 0; f < kDecoyDriftFrames; ++f) {
    SCinematWriterFrame frame;
    SCinematWriterElement decoy;
    // Each place is worked out from the start, so rounding does not build up over the frames.
    // Frame 0 is the actor's own place, and the last, 299, lies 59.8 further in x and 29.9 in z,
    // at about (-80.2, 89.9).
    for (int32_t a = 0; a < 3; ++a) decoy.position[a] = start[a] + float(f) * kDecoyDriftStep[a];
    frame.tracks = {{decoy}};
    cinemat.frames.push_back(frame);
  }
  return cinematBytes(cinemat);
}

}  // namespace

std::vector<SLevelActor> lakeCreatureActors() {
  const auto at = [](float x, float y, float z) {
    return std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(z);
  };
  // An animal is built with no hit points: the level gives each its own,
  // or it dies in its first frame.
  const auto points = [](float value) { return std::to_string(value); };
  return {{kLakeDuckName,
           "CMallard",
           {{"pos", at(kLakeDuckX, kLakeSurfaceHeight, kLakeDuckZ)},
            {"hitPoints", points(kLakeDuckHitPoints)},
            {"maxHitPoints", points(kLakeDuckHitPoints)}}},
          {kLakeDecoyName,
           "CProp",
           {{"pos", at(kLakeDecoyX, kLakeSurfaceHeight, kLakeDecoyZ)}, {"modelInstance", "LAKE\\BUOY_A.smf"}}},
          {kLakeAlligatorName,
           "CAlligator",
           {{"pos", at(kLakeAlligatorX, kLakeSurfaceHeight, kLakeAlligatorZ)},
            {"hitPoints", points(kLakeAlligatorHitPoints)},
            {"maxHitPoints", points(kLakeAlligatorHitPoints)}}},
          // The yard's ground lies half a foot above the calm surface.
          {kLakeShoreAnglerName,
           "CAngler",
           {{"pos", at(kLakeShoreAnglerX, kLakeSurfaceHeight + 0.5f, kLakeShoreAnglerZ)},
            {"orient", at(-90.0f, 0.0f, 0.0f)},
            {"npcType", std::to_string(kLakeShoreAnglerType)}}}};
}

std::vector<std::string> creatureInfoNames() { return {"Animal", "Alligator", "Mallard", "ranger"}; }

std::vector<SNamedFile> creatureModelFiles() {
  std::vector<SNamedFile> files;
  for (ECreature creature : kCreatures) {
    for (bfm_writer::SSampleFile& file : bfm_writer::creatureFiles(creature))
      files.emplace_back(backslashes(file.path), std::move(file.bytes));
    // Only the mallard is left out, so a creature added to kCreatures gets a soft body unless it
    // is excluded here too.
    if (creature != ECreature::kMallard) {
      files.emplace_back(std::string("skeletal\\") + bfm_writer::creatureName(creature) + ".sbs",
                         bytesOf(softBody(creature)));
    }
  }
  files.emplace_back("skeletal\\human.jug", bytesOf(personSprings()));
  return files;
}

std::vector<SNamedFile> creatureCommonFiles() {
  std::vector<SNamedFile> files;
  const std::vector<std::string> names = creatureInfoNames();
  for (size_t i = 0; i < names.size(); ++i) {
    const ECreature creature = kCreatures[i];
    // The count comes from the same bone list that softBody walks, so it matches the number of
    // boxes in the creature's .sbs file.
    const int32_t parts = int32_t(bfm_writer::creatureBones(creature).size());
    SCibFile cib;
    cib.name = names[i] + ".cit";
    SCibVariant variant = makeCibVariant(bfm_writer::creatureName(creature), "Default", parts);
    if (creature == ECreature::kHuman) variant.word = 1;  // the person's arms swing on their springs
    cib.variants = {variant};
    files.emplace_back("data\\" + names[i] + ".cib", writeCibFile(cib));
  }
  files.emplace_back("fx\\fx_water_alligator_sink.pyx", bytesOf(sinkEffect()));
  files.emplace_back(std::string("cinemats\\") + kDecoyDriftCinemat, bytesOf(decoyDrift()));
  return files;
}

}  // namespace creature_content
