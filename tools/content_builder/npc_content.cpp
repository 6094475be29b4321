#include "npc_content.h"

#include "anim_writer.h"
#include "bfm_writer/sample_character.h"

const char* const kNpcAnglerAnimationNames[13] = {
    "angler_idle",
    "angler_waiting",
    "NPC_IDLE",
    "NPC_WAVE",
    "NPC_behindCounter",
    "NPC_UNDERHAND_CAST_LEFTSIDE",
    "NPC_UNDERHAND_CAST_RIGHTSIDE",
    "NPC_OVERHAND_CAST",
    "NPC_PULLBACK",
    "NPC_REEL",
    "DRIVE_BOAT_LEFT",
    "DRIVE_BOAT_NEUTRAL",
    "DRIVE_BOAT_RIGHT",
};

std::vector<std::pair<std::string, std::vector<uint8_t>>> npcAnglerModelFiles() {
  const std::string name = kNpcAnglerModel;
  bfm_writer::SBfmFile model = bfm_writer::sampleCharacterModel();
  model.skeletonName = name + ".skb";
  SSkbFile skeleton = bfm_writer::sampleCharacterSkeleton();
  for (const char* record : kNpcAnglerAnimationNames) {
    SSkbAnimation animation;
    animation.name = record;
    // Idles and the driving poses loop on the sample's idle; the casts, the
    // retrieves and the wave play the sample's wave once, so the NPC's cast
    // and retrieve reach their end frame.
    const std::string n = record;
    const bool once = n.find("CAST") != std::string::npos || n == "NPC_PULLBACK" || n == "NPC_REEL" || n == "NPC_WAVE";
    animation.fileName = once ? "hero_wave.ani" : "hero_idle.ani";
    if (!once) animation.nextAnimation = -2;
    skeleton.animations.push_back(animation);
  }
  return {{"skeletal\\" + name + ".bfm", bfm_writer::writeBfmFile(model)},
          {"skeletal\\" + name + ".skb", writeSkeletonFile(skeleton)}};
}
