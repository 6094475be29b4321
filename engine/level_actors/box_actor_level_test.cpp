// A box actor read from level text written by the level writer: every key
// lands in its field, the legacy sound keys included, and the anchor actor
// named in the level is found. Also the collision queries by purpose.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/io/memory_stream.h"
#include "base/text/property_reader.h"
#include "collision/actor_query.h"
#include "collision/collision_query.h"
#include "entity/property_members.h"
#include "level_actors/box_actor_test_support.h"
#include "level_writer/level_actor_properties.h"

namespace {

// The naming lambdas in the first test capture nothing, so they reach the actor they answer for
// through this file-level pointer; it must be set before the level text is read.
CBoxActor* s_named = nullptr;

// The actor block of the level text, read into the actor.
bool readActorBlock(CBoxActor& actor, const std::string& levelTextValue, const std::string& name, String& error) {
  const std::string open = "<" + name + ">";
  // The last opening tag of that name is taken. If it is missing, start is npos, the search for
  // the closing tag finds nothing either, and the check below refuses before substr can throw.
  const size_t start = levelTextValue.rfind(open);
  const size_t end = levelTextValue.find("</" + name + ">", start);
  if (start == std::string::npos || end == std::string::npos) {
    error = "no actor block";
    return false;
  }
  // The cut keeps both tags: the closing one is the name plus three characters of punctuation, so
  // for "Crate" the block runs 8 characters past end.
  const std::string block = levelTextValue.substr(start, end + name.size() + 3 - start);
  CInStreamMemory in(block.data(), static_cast<int32_t>(block.size()));
  CReader reader(&in);
  return reader.readBlockStart(name.c_str(), error) && actor.readProperties(&reader, error);
}

}  // namespace

TEST_F(BoxActorTest, EveryLevelKeyLandsInItsField) {
  CBoxActor* post = make("cube", CVector(9, 0, 0));
  post->setName("Post");
  s_named = post;
  // hAnchorActor is a name in the level text but a handle in the actor, so a lookup has to be
  // installed before reading. It knows just "Post" and answers null for another name.
  SEntityActorNaming naming;
  naming.findActorByName = [](const char* name) -> CEntity* {
    return std::strcmp(name, s_named->getName()) == 0 ? s_named : nullptr;
  };
  naming.getActorName = [](const CEntity* e) { return static_cast<const CActorBase*>(e)->getName(); };
  setEntityActorNaming(naming);

  namespace lap = level_actor_properties;
  std::vector<SLevelPair> box = lap::boxActor();
  const SLevelPair values[] = {{"modelInstance", "cube.smf"},
                               {"isHeavy", "1"},
                               {"castShadows", "0"},
                               {"simMaterial", "7"},
                               {"activeFlag", "0"},
                               {"weightLBS", "64"},
                               {"groundType", "3"},
                               {"geomType", "2"},
                               {"anchorType", "1"},
                               {"bAnchorPos", "0, 1.5, 0"},
                               {"hAnchorActor", "Post"},
                               {"anchorJointData.type", "3"},
                               {"anchorJointData.axis", "0, 0, 1"},
                               {"anchorJointData.loStop", "-45"},
                               {"anchorJointData.hiStop", "30"},
                               {"anchorJointData.stopERP", "0.5"},
                               {"anchorJointData.stopCFM", "0.1"},
                               {"buoyData.enabled", "1"},
                               {"buoyData.side", "1"},
                               {"buoyData.waterline", "0.25"},
                               {"impactSound", "new_impact"},
                               {"impactPfxFilename", "splinters"},
                               {"scrapePfxFilename", "dust"},
                               {"obsType", "3"},
                               {"odeCollideFlags", "20695"}};
  for (const SLevelPair& v : values) ASSERT_TRUE(lap::set(box, v.first, v.second)) << v.first;
  // The values above set no current scrape or tumble key, while impactSound uses its current one,
  // so the checks below cover both ways for a sound name to reach its field.
  lap::append(box, lap::kLegacyScrapeSoundKey, "old_scrape");
  lap::append(box, lap::kLegacyTumbleSoundKey, "old_roll");
  SLevelActor crate{"Crate", "CBoxActor", {{"pos", "1, 2, 3"}, {"orient", "0, 0, 0"}}};
  crate.properties.insert(crate.properties.end(), box.begin(), box.end());
  SLevelDescription level;
  level.actors = {crate};
  const std::string text = levelText(level);

  CBoxActor actor;
  String error;
  ASSERT_TRUE(readActorBlock(actor, text, "Crate", error)) << error.c_str() << "\n" << text;
  EXPECT_EQ(actor.getPosition(), CVector(1, 2, 3));
  EXPECT_STREQ(actor.modelInstance.getModelName(), "cube.smf");
  EXPECT_EQ(actor.isHeavy, 1);
  EXPECT_EQ(actor.castShadows, 0);
  EXPECT_EQ(actor.simMaterial, 7);
  EXPECT_EQ(actor.activeFlag, 0);
  EXPECT_EQ(actor.weightLBS, 64.0f);
  EXPECT_EQ(actor.groundType, 3);
  EXPECT_EQ(actor.geomType, 2);
  EXPECT_EQ(actor.anchorType, 1);
  EXPECT_EQ(actor.bAnchorPos, CVector(0, 1.5f, 0));
  // The single name "Post" has to fill two places: the actor's handle and the actor the joint data
  // refers to.
  EXPECT_EQ(actor.hAnchorActor, post->getHandle());
  EXPECT_EQ(actor.anchorJointData.getActor(), post);
  EXPECT_EQ(actor.anchorJointData.type, 3);
  EXPECT_EQ(actor.anchorJointData.axis, CVector(0, 0, 1));
  EXPECT_EQ(actor.anchorJointData.loStop, -45.0f);
  EXPECT_EQ(actor.anchorJointData.hiStop, 30.0f);
  EXPECT_EQ(actor.anchorJointData.stopERP, 0.5f);
  // 0.1 has no exact binary form, so this exact comparison also requires the value to come back
  // from text as the nearest float.
  EXPECT_EQ(actor.anchorJointData.stopCFM, 0.1f);
  EXPECT_EQ(actor.buoyData.enabled, 1);
  EXPECT_EQ(actor.buoyData.side, 1);
  EXPECT_EQ(actor.buoyData.waterline, 0.25f);
  EXPECT_STREQ(actor.impactSound.c_str(), "new_impact");
  EXPECT_STREQ(actor.scrapeSound.c_str(), "old_scrape") << "the legacy key, read after the current one";
  EXPECT_STREQ(actor.tumbleSound.c_str(), "old_roll");
  EXPECT_STREQ(actor.impactPfxFilename.c_str(), "splinters");
  EXPECT_STREQ(actor.scrapePfxFilename.c_str(), "dust");
  EXPECT_EQ(actor.obsType, 3);
  // The text holds the flags in decimal: 20695 is 0x50D7, from 20480 + 215.
  EXPECT_EQ(actor.odeCollideFlags, 0x50D7u);
  EXPECT_TRUE(actor.isCarryable());
  // Empty hooks are put back so that later tests do not look names up through s_named.
  setEntityActorNaming(SEntityActorNaming());
}

// Each row sends one vertical segment through its own actor, with the purpose in collisionClass.
// Neighbouring rows show what flips the answer: purpose 8 hits once resting on the actor is
// allowed, purpose 12 hits for obsType 1 and 2 but not 0 and 3, and geomType 0 misses purpose 0
// yet answers 7.
TEST_F(BoxActorTest, QueriesAreAnsweredByPurpose) {
  struct SCase {
    int32_t geomType;
    int32_t obsType;
    bool restOn;
    int32_t purpose;
    bool hit;
  } cases[] = {
      {1, 0, false, 0, true},  {1, 0, false, 1, false}, {1, 0, false, 4, false}, {1, 0, false, 8, false},
      {1, 0, true, 8, true},   {1, 0, false, 12, false}, {1, 1, false, 12, true}, {1, 2, false, 12, true},
      {1, 3, false, 12, false}, {1, 0, false, 7, true}, {0, 0, false, 0, false}, {0, 0, false, 7, true},
      {5, 0, false, 0, true},  {5, 0, false, 2, true},
  };
  int32_t row = 0;
  for (const SCase& c : cases) {
    // Actors stand 3 ft apart and are 1 ft wide, so a segment crosses just its own row's actor.
    // The increment happens here, which is why the message prints row - 1.
    const CVector at(static_cast<float>(3 * row++), 0, 0);
    CBoxActor* a = make(c.geomType == 5 ? "parts10" : "cube", at, c.geomType, nullptr, true);
    a->obsType = c.obsType;
    a->setRestOnActorValid(c.restOn);
    CCollisionInfo q;
    q.setSegment(at + CVector(0, 10, 0), at + CVector(0, -10, 0));
    q.collisionClass = c.purpose;
    CActorCollisionQuery wrapped(q);
    EXPECT_EQ(a->collidesWith(&wrapped), c.hit) << "row " << row - 1;
    EXPECT_EQ(q.current.material, 0) << "the ground type is put back";
  }
  // A query made by the actor's carrier passes through it.
  CBoxActor* carried = make("cube", CVector(0, 0, 20));
  CBoxActor* carrier = make("cube", CVector(0, 0, 30));
  carried->onPickedUp(carrier);
  EXPECT_EQ(carried->whoIsCarryingMe(), carrier);
  CCollisionInfo q;
  q.setSegment(CVector(0, 10, 20), CVector(0, -10, 20));
  // The ignore list names the carrier, not the carried actor, so the miss has to come from the
  // carrying link. After the drop the same query hits, though the list still holds the carrier.
  q.ignoreActors[0] = carrier;
  q.ignoreCount = 1;
  CActorCollisionQuery wrapped(q);
  EXPECT_FALSE(carried->collidesWith(&wrapped));
  carried->onDropped(nullptr);
  EXPECT_TRUE(carried->collidesWith(&wrapped));
  // A carrier that is gone is no carrier: the handle resolves to nothing.
  carried->onPickedUp(carrier);
  // carrier was made last, so pop_back takes out exactly its entry; the list must not keep a
  // pointer to a deleted actor.
  actors.pop_back();
  delete carrier;
  EXPECT_EQ(carried->whoIsCarryingMe(), nullptr);
}
