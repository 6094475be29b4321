/*
 * Exercises the dialog database through real files written into a temporary sound world, checking
 * parsing, ordering, error messages, language fallback and durations. Each test starts a world,
 * writes its text files and then loads them by name. The world defines a single sound, "hello", so
 * other tags show what an entry without a voice does.
 */
#include "sound/dialog_database.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/message_list.h"
#include "sound/sound_definition.h"
#include "sound/sound_test_fixture.h"

namespace {

// Returns void because ASSERT_TRUE can only be used in such a function. The duration of 1.75 is
// set by hand so that the tests can recognise it.
void startWorld(CSoundTestWorld& world) {
  CSoundBinaryTestWriter writer;
  STestSoundDefinition hello = makeTestDefinition("hello", {makeTestSound("hello")});
  hello.duration = 1.75f;
  writer.definitions = {hello};
  world.writeBinary(writer);
  world.writeSample("hello.smp", makeTestPcmSample(100));
  ASSERT_TRUE(world.startEngine());
}

}  // namespace

TEST(DialogDatabase, RecordsAreSortedTrimmedAndFoundWithoutCase) {
  CSoundTestWorld world;
  startWorld(world);
  // Covers a byte-order mark, a comment line, an empty line, a trailing comment, escapes and a
  // carriage return before the line feed. The doubled backslashes are C++ spelling; the file holds
  // one.
  world.writeFile("world/en/guide.txt",
                  "\xEF\xBB\xBFzed.wav ,   last line   \n"
                  "// a whole comment line\n"
                  "\n"
                  "hello, It\\'s me // not this\n"
                  "Mid.snd,\tTab\\tand\\nline \r\n");
  CDialogDatabase db;
  String error;
  ASSERT_TRUE(db.load("scripts\\guide.mirto", error)) << error.c_str();
  ASSERT_EQ(db.getCount(), 3);
  // A comparison by character code would put "Mid" first, as capitals come before small letters;
  // this order shows that case is ignored.
  EXPECT_STREQ(db.getEntry(0)->getTag(), "hello");
  EXPECT_STREQ(db.getEntry(1)->getTag(), "Mid");
  EXPECT_STREQ(db.getEntry(2)->getTag(), "zed");
  EXPECT_STREQ(db.findEntry("ZED")->getText(), "last line");
  EXPECT_STREQ(db.findEntry("hello")->getText(), "It's me");
  EXPECT_STREQ(db.findEntry("mid")->getText(), "Tab\tand\nline");
  EXPECT_EQ(db.findEntry("nobody"), nullptr);
  // The voice of a line is the definition named by its tag.
  EXPECT_TRUE(db.findEntry("hello")->getSound().isValid());
  EXPECT_EQ(db.findEntry("hello")->getSoundDuration(), 1.75f);
  EXPECT_FALSE(db.findEntry("zed")->getSound().isValid());
  EXPECT_EQ(db.findEntry("zed")->getSoundDuration(), 0.0f);
  // The one reference is held by the entry; the lookups above added none, and clear gives it back.
  EXPECT_EQ(g_soundBank.get(0).referenceCount, 1);
  db.clear();
  EXPECT_EQ(g_soundBank.get(0).referenceCount, 0);
  EXPECT_EQ(db.getCount(), 0);
}

TEST(DialogDatabase, Continuations) {
  CSoundTestWorld world;
  startWorld(world);
  world.writeFile("world/en/more.txt",
                  "joined, first part\\\n"
                  "   second \\\\\\\n"
                  "third\n"
                  "kept, ends with two\\\\\n"
                  "next, // comment only\n");
  CDialogDatabase db;
  String error;
  ASSERT_TRUE(db.load("more", error)) << error.c_str();
  ASSERT_EQ(db.getCount(), 3);
  // The second line ends in three backslashes: one joins the next line, the other two become the
  // single one before "third". Nothing is put between joined parts, hence "partsecond".
  EXPECT_STREQ(db.findEntry("joined")->getText(), "first partsecond \\third");
  // Two trailing backslashes are an even number, so the record ends there.
  EXPECT_STREQ(db.findEntry("kept")->getText(), "ends with two\\");
  EXPECT_STREQ(db.findEntry("next")->getText(), "");
}

TEST(DialogDatabase, ErrorsStopTheLoad) {
  struct SCase {
    const char* text;
    const char* message;
  };
  // The expected messages fix the numbering: records count from 0, and empty lines count as lines.
  const SCase cases[] = {
      {"good, one\nno comma here\n", "Error parsing dialog database bad record 1 on line 2"},
      {"\n, no tag\n", "Error parsing dialog database bad record 0 on line 2"},
      {"  \t, blank tag\n", "Error parsing dialog database bad record 0 on line 1"},
      {"a, b\\\n", "Error parsing dialog database bad. Line 1 ends in line-continuation escape character, but nothing follows"},
      {"a, b\\\n// c\n",
       "Error parsing dialog database bad. Illegal comment on line 2, previous line uses line-continuation escape "
       "character"},
  };
  for (const SCase& c : cases) {
    // Prints the file text of the failing case, since the cases share the same checks.
    SCOPED_TRACE(c.text);
    CSoundTestWorld world;
    startWorld(world);
    world.writeFile("world/en/bad.txt", c.text);
    CDialogDatabase db;
    String error;
    EXPECT_FALSE(db.load("bad", error));
    EXPECT_STREQ(error.c_str(), c.message);
  }
}

TEST(DialogDatabase, LinesLongerThanTheLimitFail) {
  CSoundTestWorld world;
  startWorld(world);
  // Two characters for "a," and 2054 more make exactly 2056; the next string has 2057. The line
  // feed is not counted.
  const std::string fits = "a," + std::string(kDialogDatabaseMaxLine - 2, 'x') + "\n";
  const std::string tooLong = "b," + std::string(kDialogDatabaseMaxLine - 1, 'x') + "\n";
  world.writeFile("world/en/fits.txt", fits);
  world.writeFile("world/en/long.txt", fits + tooLong);
  CDialogDatabase db;
  String error;
  EXPECT_TRUE(db.load("fits", error));
  EXPECT_EQ(db.getCount(), 1);
  EXPECT_FALSE(db.load("long", error));
  EXPECT_STREQ(error.c_str(), "Error parsing dialog database long. Line 2 is longer than 2056 characters");
  // The object held one entry from "fits", and the first line of "long" is valid, so 0 shows that
  // neither survives a failed load.
  EXPECT_EQ(db.getCount(), 0);
}

TEST(DialogDatabase, FrenchFallsBackToEnglishAndMissingIsEmpty) {
  CSoundTestWorld world;
  startWorld(world);
  world.writeFile("world/en/lines.txt", "tag, english\n");
  world.writeFile("world/fr/other.txt", "tag, francais\n");
  setLanguageByCode("fr");
  CDialogDatabase db;
  String error;
  const bool english = db.load("lines", error);
  // The text is read under a condition and checked without ASSERT, because leaving the test early
  // would skip the switch back to English and affect later tests.
  const char* englishText = english && db.getCount() == 1 ? db.getEntry(0)->getText() : "";
  EXPECT_STREQ(englishText, "english");
  CDialogDatabase french;
  EXPECT_TRUE(french.load("other", error));
  EXPECT_STREQ(french.getCount() == 1 ? french.getEntry(0)->getText() : "", "francais");
  setLanguageByCode("en");
  EXPECT_TRUE(english);
  CDialogDatabase none;
  EXPECT_TRUE(none.load("nothing", error));
  EXPECT_EQ(none.getCount(), 0);
}

TEST(DialogDatabase, DurationEstimateFromText) {
  CSoundTestWorld world;
  startWorld(world);
  world.writeFile("world/en/est.txt", "x, 0123456789012345678901234\ny,\n");
  CDialogDatabase db;
  String error;
  ASSERT_TRUE(db.load("est", error));
  // The text has 25 characters, so 1 + 0.04 * 25 = 2. The empty text of "y" gives 0, not the
  // constant 1.
  EXPECT_FLOAT_EQ(db.findEntry("x")->estimateDurationBasedOnText(), 2.0f);
  EXPECT_EQ(db.findEntry("y")->estimateDurationBasedOnText(), 0.0f);
}
