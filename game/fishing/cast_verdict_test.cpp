/*
 * Runs one table of landings through judgeCast, checking verdict and feet together, then checks
 * the text of the verdicts. The table shares one angler and one aim, so a row differs only in its
 * landing and the perfect flag.
 */
#include "fishing/cast_verdict.h"

#include <gtest/gtest.h>

namespace {

// A cast from the origin aimed 50 ft down +z, judged where it came down.
TEST(CastVerdict, ByWhereTheLureCameDownAgainstTheAim) {
  const CVector from(0.0f, 3.0f, 0.0f);
  const CVector aim(0.0f, 0.0f, 50.0f);
  struct SCase {
    const char* name;
    bool perfect;
    CVector landed;
    ECastVerdict verdict;
    int32_t feet;
  };
  // The aim is 50 ft out, so a miss of up to 10 ft is good: z = 40 passes and z = 39 is short. The
  // feet follow the landing, not the aim: (15, 48) is 50.29 ft away and gives 50, (8, 50) is 50.64
  // and gives 51.
  const SCase cases[] = {
      {"perfect, on the marker", true, {0.0f, -1.0f, 50.0f}, ECastVerdict::kPerfect, 50},
      {"on the marker", false, {0.0f, 0.0f, 50.0f}, ECastVerdict::kGood, 50},
      {"a fifth short", false, {0.0f, 0.0f, 40.0f}, ECastVerdict::kGood, 40},
      {"more than a fifth short", false, {0.0f, 0.0f, 39.0f}, ECastVerdict::kShort, 39},
      {"at a fifth of the distance set", false, {0.0f, 0.0f, 10.0f}, ECastVerdict::kShort, 10},
      {"two fifths long", false, {0.0f, 0.0f, 70.0f}, ECastVerdict::kLong, 70},
      {"well to the side", false, {15.0f, 0.0f, 48.0f}, ECastVerdict::kWide, 50},
      {"short and a little aside", false, {8.0f, 0.0f, 35.0f}, ECastVerdict::kShort, 36},
      {"a little aside", false, {8.0f, 0.0f, 50.0f}, ECastVerdict::kGood, 51},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    const SCastVerdict v = judgeCast(c.perfect, from, aim, c.landed);
    EXPECT_EQ(v.verdict, c.verdict);
    EXPECT_EQ(v.feet, c.feet);
  }
}

TEST(CastVerdict, TheWordsShown) {
  EXPECT_STREQ(castVerdictWords(ECastVerdict::kPerfect), "Perfect cast!");
  EXPECT_STREQ(castVerdictWords(ECastVerdict::kGood), "Good cast!");
  EXPECT_STREQ(castVerdictWords(ECastVerdict::kShort), "Short cast!");
  EXPECT_STREQ(castVerdictWords(ECastVerdict::kLong), "Long cast!");
  EXPECT_STREQ(castVerdictWords(ECastVerdict::kWide), "Wide cast!");
}

}  // namespace
