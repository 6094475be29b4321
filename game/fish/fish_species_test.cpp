// The thirteen species: their rows and the claim, hook and carry names at
// the size boundaries.

#include <gtest/gtest.h>

#include <string>

#include "fish/fish_species.h"

// The expected rows are written out by hand, so a change to the species table or to the way file
// names are put together fails here for the species concerned. The loop index serves as species
// index and row number at once, which ties the table's order to the order of the species classes.
TEST(FishSpecies, TheThirteenRows) {
  const struct {
    const char* className;
    const char* mouth;
    const char* head;
    bool jumps;
    const char* plain;
    const char* large;  ///< "" without a large model
    const char* legendary;
  } rows[eFishSpeciesCount] = {
      {"CBlack_Crappie", "Mouth_03", "Head_01", false, "Black_Crappie.dfm", "", "Black_Crappie_xl.dfm"},
      {"CCatfish", "Mouth_02", "Head_01", false, "CATFISH.dfm", "", "CATFISH_xl.dfm"},
      {"CLMBass", "Mouth_02", "Head_01", true, "LargeMouthBass.dfm", "LargeMouthBass_lg.dfm", "LargeMouthBass_xl.dfm"},
      {"CMusky", "Mouth_01", "Head_01", true, "Musky.dfm", "", "Musky_xl.dfm"},
      {"CNorthern_Pike", "Mouth_01", "Head_01", true, "Northern_Pikepose.dfm", "", "Northern_Pikepose_xl.dfm"},
      {"CSMBass", "Mouth_03", "Head_01", true, "Smouth_Bass.dfm", "Smouth_Bass_lg.dfm", "Smouth_Bass_xl.dfm"},
      {"CSpotted_Bass", "Mouth_03", "Head_01", true, "Spotted_Bass.dfm", "", "Spotted_Bass_xl.dfm"},
      {"CStriped_Bass", "Mouth_03", "Head_01", true, "StripedBass.dfm", "StripedBass_lg.dfm", "StripedBass_xl.dfm"},
      {"CSunfish", "Mouth_03", "Head_01", false, "Sunfish.dfm", "", ""},
      {"CWalleye", "Mouth_03", "Head_01", false, "Walleye.dfm", "", "Walleye_xl.dfm"},
      {"CWhite_Crappie", "Mouth_03", "Head_01", false, "White_Crappie.dfm", "", "White_Crappie_xl.dfm"},
      {"CTrout", "Mouth_03", "Head_01", false, "Trout.dfm", "Trout_lg.dfm", "Trout_xl.dfm"},
      {"CEel", "joint8", "joint8", false, "EEL.dfm", "", ""},
  };
  for (int32_t i = 0; i < eFishSpeciesCount; ++i) {
    const SFishSpeciesInfo& info = kFishSpecies[i];
    EXPECT_EQ(info.index, i);
    EXPECT_STREQ(info.className, rows[i].className);
    EXPECT_STREQ(info.mouthBone, rows[i].mouth);
    // A null head bone stands for the fish default, so it is replaced by "Head_01" before the
    // comparison. The eel has to name its own bone, "joint8", or this line would read the default
    // for it.
    EXPECT_STREQ(info.headBone != nullptr ? info.headBone : "Head_01", rows[i].head) << i;
    EXPECT_EQ(info.jumps, rows[i].jumps) << i;
    EXPECT_STREQ(fishModelFileName(i, 0, ".dfm").c_str(), rows[i].plain);
    // An empty expected name means that the species has no such model, so the flag has to agree
    // with the first character. The name is asked for only where the flag is set; what the
    // function answers for a missing model is left open.
    EXPECT_EQ(info.hasLargeModel, rows[i].large[0] != '\0') << i;
    if (info.hasLargeModel) { EXPECT_STREQ(fishModelFileName(i, eFishSizeLarge, ".dfm").c_str(), rows[i].large); }
    EXPECT_EQ(info.hasLegendaryModel, rows[i].legendary[0] != '\0') << i;
    if (info.hasLegendaryModel) {
      EXPECT_STREQ(fishModelFileName(i, eFishSizeLegendary, ".dfm").c_str(), rows[i].legendary);
    }
    // The class entry is found by the same index, so this catches a class registered in another
    // row's place.
    EXPECT_STREQ(fishSpeciesClassType(i)->getName(), rows[i].className);
  }
  // The character info shares the model's base name, and the size suffix goes before the
  // extension: "Musky" gives "Musky_xl.cit".
  EXPECT_STREQ(fishModelFileName(eFishMusky, eFishSizeLegendary, ".cit").c_str(), "Musky_xl.cit");
  EXPECT_STREQ(fishModelFileName(eFishNorthernPike, 0, ".cit").c_str(), "Northern_Pikepose.cit");
  // 13 is one past the last species and has to give null.
  EXPECT_EQ(fishSpeciesClassType(13), nullptr);
}

// The cases sit on both sides of the length and weight limits, because the comparisons differ by
// species. A catfish of 3.3 ft and 29.99 lb is still claimed with two hands, while 3.31 ft at 10
// lb, or 30 lb at 1.9 ft, makes it large.
TEST(FishSpecies, ClaimHookAndCarryNamesAtTheBoundaries) {
  const struct {
    int32_t species;
    float length, weight;
    const char* claim;
    const char* hook;
    const char* carry;
  } cases[] = {
      // "Large" is L >= 3.3 for the trout, L > 3.3 for the catfish.
      {eFishTrout, 3.3f, 10.0f, "claim_lrg_catch", "LrgCatch", "LegClaim"},
      {eFishTrout, 3.29f, 10.0f, "claim", "hook", "Claim"},
      {eFishCatfish, 3.3f, 29.99f, "claim_twohands", "hook", "Claim"},
      {eFishCatfish, 3.31f, 10.0f, "claim_lrg_catch", "LrgClaim", "LegClaim"},
      {eFishCatfish, 1.9f, 30.0f, "claim_lrg_catch", "LrgClaim", "LegClaim"},
      {eFishCatfish, 1.99f, 5.0f, "claim", "hook", "Claim"},
      // The walleye claims small ones by hand whatever their weight.
      {eFishWalleye, 1.99f, 40.0f, "claim", "LrgCatch", "LegClaim"},
      {eFishWalleye, 2.0f, 5.0f, "claim_twohands", "hook", "Claim"},
      {eFishWalleye, 3.3f, 5.0f, "claim_lrg_catch", "LrgCatch", "LegClaim"},
      // The pike never claims with "claim"; its hook and tag go by weight.
      {eFishNorthernPike, 1.0f, 1.0f, "claim_twohands", "hook", "Claim"},
      {eFishNorthernPike, 3.5f, 20.0f, "claim_lrg_catch", "hook", "Claim"},
      {eFishNorthernPike, 2.0f, 30.0f, "claim_lrg_catch", "LrgCatch", "LegClaim"},
      {eFishMusky, 3.3f, 29.0f, "claim_twohands", "hook", "Claim"},
      {eFishMusky, 3.4f, 29.0f, "claim_lrg_catch", "LrgCatch", "LegClaim"},
      {eFishStripedBass, 1.5f, 30.0f, "claim_lrg_catch", "LrgCatch", "LegClaim"},
      {eFishStripedBass, 1.5f, 3.0f, "claim", "hook", "Claim"},
      {eFishLMBass, 1.99f, 30.0f, "claim", "hook", "Claim"},
      {eFishLMBass, 2.0f, 3.0f, "claim_twohands", "hook", "Claim"},
      {eFishSpottedBass, 3.0f, 40.0f, "claim", "hook", "Claim"},
      {eFishSMBass, 3.0f, 40.0f, "claim", "hook", "Claim"},
      {eFishEel, 4.0f, 40.0f, "claim", "hook", "Claim"},
  };
  // All three names are checked for the same size since they need not change together: a pike of
  // 3.5 ft and 20 lb has the large claim but the ordinary hook and carry tag.
  for (const auto& c : cases) {
    const std::string where = std::to_string(c.species) + " " + std::to_string(c.length) + " ft " +
                              std::to_string(c.weight) + " lb";
    // Length comes before weight; both are floats, so swapped arguments would still compile.
    EXPECT_STREQ(fishClaimAnimation(c.species, c.length, c.weight), c.claim) << where;
    EXPECT_STREQ(fishHookAnimation(c.species, c.length, c.weight), c.hook) << where;
    EXPECT_STREQ(fishCarryTagName(c.species, c.length, c.weight), c.carry) << where;
  }
}
