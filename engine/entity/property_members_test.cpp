/*
 * Exercises the entity property records from text to field and back, whole actor blocks,
 * replication histories and the wire form of single values. The fixture registers the two test
 * classes and installs an actor naming before each of its tests, and its helpers wrap memory
 * streams around the entity calls. Records are static and stay registered from test to test, while
 * actor names and the naming hooks are dropped after each one. The three plain TEST cases at the
 * end work on the replication counter, loose member records and a local class entry, so they do
 * without the fixture.
 */
#include "entity/property_members.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "base/io/memory_stream.h"
#include "base/text/property_reader.h"
#include "base/text/property_writer.h"
#include "entity/property_test_classes.h"

using property_test::CPropTestEntity;
using property_test::CPropTestMixed;

namespace {

// Keeps a text alive together with the stream and reader that run over it. Members are constructed
// in declaration order, so text must come first: in is built from its buffer, and reader from the
// address of in.
struct SReaderOver {
  explicit SReaderOver(std::string t)
      : text(std::move(t)), in(text.data(), static_cast<int32_t>(text.size())), reader(&in) {}
  std::string text;
  CInStreamMemory in;
  CReader reader;
};

// Builds the string from pointer and length, so the stream's bytes need no terminating zero.
std::string streamText(const COutStreamMemory& out) {
  return std::string(reinterpret_cast<const char*>(out.getData()), static_cast<size_t>(out.getLength()));
}

class PropertyMembers : public ::testing::Test {
 protected:
  // Runs before every test, but registerClass returns at once after its first call, so the records
  // are added a single time and keep their indexes.
  void SetUp() override {
    CPropTestEntity::registerClass();
    CPropTestMixed::registerClass();
    property_test::installActorNaming();
  }
  // The named entities are locals of the test that just ended, so their handles must not stay in
  // the name table for the next test to find.
  void TearDown() override {
    property_test::forgetActorNames();
    setEntityActorNaming(SEntityActorNaming());
  }

  // Parses one value text into the record named key.
  bool parse(CEntity& entity, const char* key, const char* text, String& error) {
    // The stream is given the length without the terminating zero, so an empty text becomes a
    // stream of zero bytes.
    const std::string value(text);
    CInStreamMemory in(value.data(), static_cast<int32_t>(value.size()));
    return entity.parseProperty(key, &in, error);
  }

  // Returns whatever text was written even if formatting fails; a caller that cares about the
  // result passes ok.
  std::string format(CEntity& entity, const char* key, String& error, bool* ok = nullptr) {
    COutStreamMemory out;
    const bool result = entity.formatProperty(key, &out, error);
    if (ok != nullptr) *ok = result;
    return streamText(out);
  }

  // Reads the block "<actor> body </actor>" into entity; the reader is left
  // before the block's end, which is then closed as the level loader does.
  bool readBlock(CEntity& entity, const std::string& body, String& error) {
    SReaderOver source("<actor>\n" + body + "</actor>\n");
    String ignored;
    EXPECT_TRUE(source.reader.readBlockStart("actor", ignored));
    const bool result = entity.readProperties(&source.reader, error);
    // After a failed read the reader stands somewhere inside the body, so the position before the
    // end tag is checked for a successful read alone.
    if (result) {
      String tag;
      EXPECT_EQ(source.reader.nextItem(tag, ignored), ePropertyItem_BlockEnd) << "the block end was consumed";
    }
    return result;
  }
};

TEST_F(PropertyMembers, RecordsComeInRegistrationOrderWithTheirStorageSizes) {
  const CEntityClassType& entry = CPropTestEntity::s_classType;
  ASSERT_EQ(entry.getMemberCount(), CPropTestEntity::kMemberCount);
  struct SCase {
    int32_t index;
    const char* key;
    int32_t type;
    int32_t size;
  };
  // The size is that of the value a record covers. For the remote call that is its 8 argument
  // bytes (CTestCall::kArgumentSize), not the size of the CTestCall object.
  const SCase cases[] = {
      {CPropTestEntity::kName, "name", eEntityMember_CharArray, 8},
      {CPropTestEntity::kCount, "count", eEntityMember_Int, 4},
      {CPropTestEntity::kVisible, "visible", eEntityMember_Bool, 1},
      {CPropTestEntity::kTexture, "texture", eEntityMember_Texture, kTextureNameSize},
      {CPropTestEntity::kCall, "CPropTestEntity_CRPC_call", eEntityMember_RemoteCall, 8},
      {CPropTestEntity::kTag, "tag", eEntityMember_CharArray, 6},
  };
  for (const SCase& c : cases) {
    const SEntityMember* member = entry.getMember(c.index);
    EXPECT_STREQ(member->key, c.key);
    EXPECT_EQ(member->type, c.type) << c.key;
    EXPECT_EQ(member->size, c.size) << c.key;
    EXPECT_EQ(member->index, c.index);
    EXPECT_NE(member->flags & kEntityMemberRelative, 0u);
  }
  EXPECT_NE(entry.getMember(CPropTestEntity::kPos)->flags & kEntityMemberReplicated, 0u);
  EXPECT_NE(entry.getMember(CPropTestEntity::kPos)->historyOffset, 0u);
  EXPECT_NE(entry.getMember(CPropTestEntity::kCall)->flags & kEntityMemberReplicated, 0u);
  // A remote call is replicated yet is registered without a history, which shows as offset 0.
  // Being replicated therefore does not imply that a history can be looked up.
  EXPECT_EQ(entry.getMember(CPropTestEntity::kCall)->historyOffset, 0u);
}

TEST_F(PropertyMembers, OffsetsAreMeasuredFromTheEntityPartOfTheObject) {
  CPropTestEntity plain;
  const SEntityMember& speed = *CPropTestEntity::s_classType.getMember(CPropTestEntity::kSpeed);
  EXPECT_EQ(getEntityMemberAddress(&plain, speed), reinterpret_cast<uint8_t*>(&plain.m_speed));

  // The mixed class puts another base first: its CEntity part does not start
  // the object, yet inherited and own records find their fields.
  CPropTestMixed mixed;
  // Guards the rest of the test: if both addresses were equal, offsets measured from the wrong
  // start would pass as well. The casts to void* matter, since comparing the typed pointers would
  // convert one to the other and make them equal.
  ASSERT_NE(static_cast<void*>(static_cast<CEntity*>(&mixed)), static_cast<void*>(&mixed));
  const CEntityClassType& entry = CPropTestMixed::s_classType;
  EXPECT_EQ(getEntityMemberAddress(&mixed, *entry.getMember(CPropTestEntity::kSpeed)),
            reinterpret_cast<uint8_t*>(&mixed.m_speed));
  EXPECT_EQ(getEntityMemberAddress(&mixed, *entry.getMember(CPropTestMixed::kExtra)),
            reinterpret_cast<uint8_t*>(&mixed.m_extra));
  EXPECT_EQ(getEntityMemberHistory(&mixed, *entry.getMember(CPropTestEntity::kPos)),
            static_cast<CNetworkHistory*>(&mixed.m_posHistory));

  String error;
  ASSERT_TRUE(parse(mixed, "extra", "2.5", error)) << error.c_str();
  ASSERT_TRUE(parse(mixed, "speed", "7", error)) << error.c_str();
  EXPECT_FLOAT_EQ(mixed.m_extra, 2.5f);
  EXPECT_FLOAT_EQ(mixed.m_speed, 7.0f);
  EXPECT_EQ(mixed.m_mixinWords[4], 5) << "the other base is untouched";
}

TEST_F(PropertyMembers, KeysCompareWithoutRegardToCaseAndUnknownKeysAreIgnored) {
  CPropTestEntity entity;
  String error;
  EXPECT_TRUE(parse(entity, "Name", "Bob", error));
  EXPECT_STREQ(entity.m_name, "Bob");
  // An unknown key is a success, not an error, so a block may carry keys that the class has no
  // record for and still load.
  EXPECT_TRUE(parse(entity, "noSuchKey", "whatever", error));
}

TEST_F(PropertyMembers, ValuesParseAndFormatByTypeCode) {
  CPropTestEntity entity;
  struct SCase {
    const char* key;
    const char* text;
    const char* written;
  };
  // Rows share one entity, but each parse overwrites the field before it is formatted. Floats lose
  // trailing zeros, and -0.001 comes back as 0 without a minus sign. For the bool, 5 gives true
  // and -3 gives false, so a nonzero number is not enough. 4294967295 is the top of the unsigned
  // 32-bit range and would not fit a signed int.
  const SCase cases[] = {
      {"count", "-42", "-42"},
      {"colour", "4294967295", "4294967295"},
      {"speed", "1.50", "1.5"},
      {"speed", "2.00", "2"},
      {"speed", "-0.001", "0"},
      {"visible", "5", "1"},
      {"visible", "-3", "0"},
      {"notes", "Big Bass", "Big Bass"},
      {"pos", "1, -2.25, 3", "1, -2.25, 3"},
      {"orient", "90, 0, 0", "90, 0, 0"},
      {"onHit", "void onHit()", "void onHit()"},
      {"texture", "lake\\water.tex", "lake\\water.tex"},
  };
  for (const SCase& c : cases) {
    String error;
    ASSERT_TRUE(parse(entity, c.key, c.text, error)) << c.key << ": " << error.c_str();
    EXPECT_EQ(format(entity, c.key, error), c.written) << c.key;
  }
}

TEST_F(PropertyMembers, OrientationTextIsHeadingPitchBankInDegrees) {
  CPropTestEntity entity;
  String error;
  ASSERT_TRUE(parse(entity, "orient", "90, 0, 0", error));
  // The text order differs from the field order: the first number goes to y and the second to x.
  // 90 degrees is half of pi.
  EXPECT_FLOAT_EQ(entity.m_orient.y, kMathHalfPi) << "heading is the record's second angle";
  EXPECT_FLOAT_EQ(entity.m_orient.x, 0.0f);
  ASSERT_TRUE(parse(entity, "orient", "0, 270, 0", error));
  // 270 degrees is 3/2 pi; taking off a full turn of 2 pi leaves -1/2 pi. The tolerance allows for
  // float rounding in the conversion and wrap.
  EXPECT_NEAR(entity.m_orient.x, -kMathHalfPi, 1e-6f) << "wrapped into [-pi, pi]";
}

TEST_F(PropertyMembers, ReadErrorsCarryTheTextOfTheirKind) {
  CPropTestEntity entity;
  struct SCase {
    const char* key;
    const char* text;
    const char* error;
  };
  // A null error marks a row that must succeed. The name field has 8 bytes, one of them for the
  // terminator: Bobbert and Roberta, with 7 letters, fit, while Robertas, with 8, does not. 1e39
  // lies beyond the float range, which ends near 3.4e38, so it fails as an invalid vector, whereas
  // the missing third number in "1, 2" fails as a read.
  const SCase cases[] = {
      {"count", "many", "Failed to parse input string"},
      {"speed", "fast", "Failed to read from input stream"},
      {"pos", "1, 2", "Failed to read from input stream"},
      {"pos", "1, 1e39, 2", "Invalid vector"},
      {"name", "Bobbert", nullptr},
      {"name", "Roberta", nullptr},
      {"name", "Robertas", "Input value is too long. 7 characters allowed"},
      {"target", "nobody", "Failed to find actor (nobody)"},
  };
  for (const SCase& c : cases) {
    // A fresh error for each row keeps the message of an earlier row from satisfying a later
    // check.
    String error;
    const bool ok = parse(entity, c.key, c.text, error);
    if (c.error == nullptr) {
      EXPECT_TRUE(ok) << c.key << " " << c.text << ": " << error.c_str();
    } else {
      EXPECT_FALSE(ok) << c.key << " " << c.text;
      EXPECT_STREQ(error.c_str(), c.error) << c.key << " " << c.text;
    }
  }
  String error;
  // The texture field reports an overlong text with its own message instead of the one used for
  // plain character arrays.
  std::string longName(64, 't');
  EXPECT_FALSE(parse(entity, "texture", longName.c_str(), error));
  EXPECT_STREQ(error.c_str(), "Filename is too long to be stored as a texture name");
}

TEST_F(PropertyMembers, ActorReferencesGoByName) {
  CPropTestEntity entity;
  CPropTestEntity other;
  // Parsing resolves the name through the installed findActor hook, and formatting goes back from
  // handle to name through actorName.
  property_test::nameActor(&other, "boat_1");
  String error;
  ASSERT_TRUE(parse(entity, "target", "boat_1", error)) << error.c_str();
  EXPECT_EQ(entity.m_target, other.getHandle());
  EXPECT_EQ(format(entity, "target", error), "boat_1");
  // Empty text is a valid value that clears the reference, unlike an unknown name, which is an
  // error. A null handle is formatted as empty text again.
  ASSERT_TRUE(parse(entity, "target", "", error));
  EXPECT_TRUE(entity.m_target.isNull());
  EXPECT_EQ(format(entity, "target", error), "");
}

TEST_F(PropertyMembers, ANonFiniteVectorIsWrittenAsZerosAndSucceeds) {
  CPropTestEntity entity;
  // One bad component is enough to turn all three into zeros; the finite 1 and 2 are not kept.
  entity.m_pos = CVector(NAN, 1.0f, 2.0f);
  String error;
  bool ok = false;
  EXPECT_EQ(format(entity, "pos", error, &ok), "0, 0, 0");
  EXPECT_TRUE(ok);
  // The call sets a message although it returns true, so callers must judge failure by the result
  // and not by whether error holds text.
  EXPECT_STREQ(error.c_str(), "Invalid vector - slammed to zero");
}

TEST_F(PropertyMembers, AnUnterminatedCharacterFieldIsWrittenOnlyToItsEnd) {
  CPropTestEntity entity;
  // Fills all 8 bytes and leaves no terminator. Formatting has to stop at the record's size, or it
  // would run on into the fields that follow m_name.
  std::memcpy(entity.m_name, "ABCDEFGH", 8);
  String error;
  EXPECT_EQ(format(entity, "name", error), "ABCDEFGH");
}

TEST_F(PropertyMembers, CodesWithoutATextFormAreRefused) {
  CPropTestEntity entity;
  String error;
  // This key is registered, so it is not passed over like an unknown one; the record is found and
  // its type code is what gets refused.
  EXPECT_FALSE(parse(entity, "CPropTestEntity_CRPC_call", "1", error));
  EXPECT_STREQ(error.c_str(), "Some one forgot to handle one of the new types. Please report!");
}

TEST_F(PropertyMembers, ReadingABlockSetsEveryPropertyAndSkipsNestedBlocks) {
  CPropTestEntity entity;
  String error;
  // The skipped block holds another block, so skipping must follow the nesting: stopping at the
  // first end tag would leave </animation> in the way of the properties after it.
  ASSERT_TRUE(readBlock(entity,
                        "\tName = Bob\n"
                        "\tcount = 7\n"
                        "\t<animation>\n\t\tclip = swim\n\t\t<inner>\n\t\t</inner>\n\t</animation>\n"
                        "\tunknownKey = 1\n"
                        "\tsecret = 9\n"
                        "\tpos = 1, 2, 3\n",
                        error))
      << error.c_str();
  EXPECT_STREQ(entity.m_name, "Bob");
  EXPECT_EQ(entity.m_count, 7);
  EXPECT_EQ(entity.m_secret, 9) << "a record that is not written is still read";
  EXPECT_FLOAT_EQ(entity.m_pos.z, 3.0f);
}

TEST_F(PropertyMembers, ReadingStopsAtTheFirstBadProperty) {
  CPropTestEntity entity;
  String error;
  // Nothing is rolled back on failure. The count before the bad line stays set, and the name after
  // it is not reached, so a caller gets a partly filled entity.
  EXPECT_FALSE(readBlock(entity, "\tcount = 7\n\tspeed = fast\n\tname = Bob\n", error));
  EXPECT_STREQ(error.c_str(), "Failed to read from input stream");
  EXPECT_EQ(entity.m_count, 7);
  EXPECT_STREQ(entity.m_name, "");
}

TEST_F(PropertyMembers, AValueThatCannotBeReadNamesItsTag) {
  CPropTestEntity entity;
  String error;
  // With 3000 digits the value itself cannot be read, so the error names the tag. A value that is
  // read but does not parse, such as "many" for count, gives the parser's message instead.
  EXPECT_FALSE(readBlock(entity, "\tcount = " + std::string(3000, '1') + "\n", error));
  EXPECT_STREQ(error.c_str(), "Failed to read property with tag (count).");
}

TEST_F(PropertyMembers, ABlockThatEndsTooSoonIsUnknownData) {
  CPropTestEntity entity;
  // Builds the reader directly because readBlock would append the closing tag whose absence is
  // tested here.
  SReaderOver source("<actor>\n\tcount = 7\n");
  String error;
  ASSERT_TRUE(source.reader.readBlockStart("actor", error));
  EXPECT_FALSE(entity.readProperties(&source.reader, error));
  EXPECT_STREQ(error.c_str(), "Unknown data in middle of actor definition");
}

TEST_F(PropertyMembers, WritingSkipsRemoteCallsAndUnsavedRecordsAndReadsBack) {
  CPropTestEntity entity;
  std::strcpy(entity.m_name, "Bob");
  entity.m_count = -3;
  entity.m_colour = 0xFF00FF00u;
  entity.m_speed = 2.5f;
  entity.m_visible = true;
  entity.m_notes = "two words";
  entity.m_pos = CVector(1.0f, 2.0f, 3.0f);
  entity.m_orient = CEulerAngles(0.0f, kMathHalfPi, 0.0f);
  // The event must be bound, or the write stops at this record, as AnUnboundEventStopsTheWrite
  // shows.
  entity.m_onHit.setFunctionName("void onHit()");
  std::strcpy(entity.m_texture, "water.tex");
  entity.m_secret = 5;
  std::strcpy(entity.m_tag, "abc");

  COutStreamMemory out;
  String error;
  {
    // The inner scope ends the writer's life before the text is taken from the stream.
    CWriter writer(&out);
    ASSERT_TRUE(writer.beginBlock("actor", error));
    ASSERT_TRUE(entity.writeProperties(&writer, error)) << error.c_str();
    ASSERT_TRUE(writer.endBlock(error));
  }
  // Lines follow record order. The colour 0xFF00FF00 appears in decimal as 4278255360, and the
  // null target as a quoted empty text. The secret and the remote call have no line.
  EXPECT_EQ(streamText(out),
            "<actor>\n"
            "\tname = Bob\n"
            "\tcount = -3\n"
            "\tcolour = 4278255360\n"
            "\tspeed = 2.5\n"
            "\tvisible = 1\n"
            "\ttarget = \"\"\n"
            "\tnotes = two words\n"
            "\tpos = 1, 2, 3\n"
            "\torient = 90, 0, 0\n"
            "\tonHit = void onHit()\n"
            "\ttexture = water.tex\n"
            "\ttag = abc\n"
            "</actor>\n");

  CPropTestEntity copy;
  SReaderOver source(streamText(out));
  ASSERT_TRUE(source.reader.readBlockStart("actor", error));
  ASSERT_TRUE(copy.readProperties(&source.reader, error)) << error.c_str();
  EXPECT_STREQ(copy.m_name, "Bob");
  EXPECT_EQ(copy.m_colour, 0xFF00FF00u);
  EXPECT_STREQ(copy.m_notes.c_str(), "two words");
  EXPECT_FLOAT_EQ(copy.m_orient.y, kMathHalfPi);
  EXPECT_STREQ(copy.m_onHit.getFunctionName(), "void onHit()");
  // The source held 5, but the value was not written, so the copy keeps its initial 0.
  EXPECT_EQ(copy.m_secret, 0);
}

TEST_F(PropertyMembers, AnUnboundEventStopsTheWrite) {
  CPropTestEntity entity;
  COutStreamMemory out;
  String error;
  CWriter writer(&out);
  ASSERT_TRUE(writer.beginBlock("actor", error));
  // CTestEvent returns a null function name while it is empty, and that null is what the write
  // reports. The default entity fails here for this reason alone.
  EXPECT_FALSE(entity.writeProperties(&writer, error));
  EXPECT_STREQ(error.c_str(), "NULL string");
  // The caller abandons the text: a refused tag marks the writer failed, so
  // it may be destroyed with its block still open.
  String ignored;
  EXPECT_FALSE(writer.beginBlock("!", ignored));
}

TEST_F(PropertyMembers, ResetNetHistoriesFillsEveryEntryWithTheCurrentValue) {
  CPropTestEntity entity;
  entity.m_pos = CVector(4.0f, 5.0f, 6.0f);
  entity.m_speed = 3.0f;
  entity.resetNetHistories();
  // Checks every entry and not just the latest, since a reset that filled one slot would leave old
  // values in the others.
  for (int32_t i = 0; i < CNetworkHistory::kEntryCount; ++i) {
    EXPECT_FLOAT_EQ(entity.m_posHistory.getValue(i).y, 5.0f);
    EXPECT_FLOAT_EQ(entity.m_speedHistory.getValue(i), 3.0f);
  }
  EXPECT_EQ(entity.m_posHistory.getIndex(), 0) << "four advances bring the index round";
  // Resetting the histories must not run the remote call.
  EXPECT_EQ(entity.m_call.m_executed, 0);
}

TEST_F(PropertyMembers, SendingWithoutAnEndpointStillKeepsTheBooks) {
  // Precondition: with an endpoint installed, the test would no longer cover the case without one.
  ASSERT_EQ(getEntityReplicationEndpoint(), nullptr);
  CPropTestEntity entity;
  entity.m_speed = 9.0f;
  entity.m_pos = CVector(1.0f, 1.0f, 1.0f);
  entity.m_posClock = 5.0f;
  entity.setPropertyChanged(CPropTestEntity::kSpeed);
  // Speed goes out because it was marked changed, and pos because its advance hook returns true.
  // That hook adds the frame time to the clock of 5, so a clock of 0 afterwards can come from the
  // reset hook alone.
  entity.sendChangedProperties(0.25f);
  EXPECT_FALSE(entity.isPropertyChanged(CPropTestEntity::kSpeed));
  EXPECT_EQ(entity.m_speedHistory.getIndex(), 1);
  EXPECT_FLOAT_EQ(entity.m_speedHistory.getLatest(), 9.0f);
  EXPECT_EQ(entity.m_posHistory.getIndex(), 1) << "the advance hook answered true";
  EXPECT_FLOAT_EQ(entity.m_posClock, 0.0f) << "the reset hook ran after the send";
  EXPECT_EQ(entity.m_tagHistory.getIndex(), 0) << "unchanged and without an advance hook";
}

TEST_F(PropertyMembers, ACopySendsNothing) {
  CPropTestEntity entity;
  entity.markAsNetworkCopy();
  entity.setPropertyChanged(CPropTestEntity::kSpeed);
  entity.sendChangedProperties(0.1f);
  // The changed mark survives and the pos history stays at 0 although its advance hook would ask
  // for a send, so a copy leaves its bookkeeping alone.
  EXPECT_TRUE(entity.isPropertyChanged(CPropTestEntity::kSpeed));
  EXPECT_EQ(entity.m_posHistory.getIndex(), 0);
}

TEST(PropertyReplicationCounter, StartsAtMinusOneAndRecordsWhileAtMostZero) {
  EXPECT_EQ(getReplicationCounter(), -1);
  EXPECT_TRUE(isReplicationRecording());
  // The counter goes from -1 to 0, which still records, and then to 1, which does not. The two
  // resumes restore -1, because the counter is shared with the other tests.
  suspendReplication();
  EXPECT_TRUE(isReplicationRecording());
  suspendReplication();
  EXPECT_FALSE(isReplicationRecording());
  resumeReplication();
  resumeReplication();
  EXPECT_EQ(getReplicationCounter(), -1);
}

TEST(PropertyWireValues, FieldsAreLittleEndianAndTextsAreTerminated) {
  SEntityMember vector;
  // The type code is all that a vector or handle record needs here; the character array further
  // down also needs its size.
  vector.type = eEntityMember_Vector;
  const CVector v(1.0f, -2.0f, 0.5f);
  uint8_t wire[12];
  ASSERT_EQ(encodeReplicatedValue(vector, reinterpret_cast<const uint8_t*>(&v), wire), 12);
  // 1.0f is 0x3F800000, -2.0f is 0xC0000000 and 0.5f is 0x3F000000, each with its lowest byte
  // first. Comparing bytes fixes the order on the wire, which a round trip alone would not reveal.
  const uint8_t expected[12] = {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x3F};
  EXPECT_EQ(std::memcmp(wire, expected, 12), 0);
  CVector back;
  ASSERT_EQ(decodeReplicatedValue(vector, wire, reinterpret_cast<uint8_t*>(&back)), 12);
  EXPECT_FLOAT_EQ(back.y, -2.0f);

  SEntityMember handle;
  handle.type = eEntityMember_EntityHandle;
  const SEntityHandle h(0x0102, 0x0304);
  ASSERT_EQ(encodeReplicatedValue(handle, reinterpret_cast<const uint8_t*>(&h), wire), 4);
  const uint8_t expectedHandle[4] = {0x02, 0x01, 0x04, 0x03};
  EXPECT_EQ(std::memcmp(wire, expectedHandle, 4), 0);

  SEntityMember text;
  text.type = eEntityMember_CharArray;
  text.size = 4;
  const uint8_t unterminated[4] = {'a', 'b', 'c', 'd'};
  char received[4];
  // All 4 bytes are consumed, but the last is replaced by the terminator, so a peer that sends
  // abcd yields abc and not an unterminated field.
  ASSERT_EQ(decodeReplicatedValue(text, unterminated, reinterpret_cast<uint8_t*>(received)), 4);
  EXPECT_STREQ(received, "abc");
}

TEST(PropertyMembersDeathTest, AHistoryTooSmallForItsValueIsFatal) {
  // The fast style forks at the EXPECT_EXIT statement instead of running the test again from its
  // start in a new process.
  GTEST_FLAG_SET(death_test_style, "fast");
  CEntityClassType entry("CSmallHistory", nullptr, nullptr, 1, &CEntity::s_classType, 64);
  SEntityMember* member = entry.addMember(eEntityMember_Vector, "Pos", "pos", 8, true, 12);
  // A float history has entries of 4 bytes, while the vector record needs 12. The fatal exit
  // happens in the child process, so the test run itself goes on.
  TNetworkHistory<float> history;
  EXPECT_EXIT(attachEntityMemberHistory(entry, member, 16, &history), ::testing::ExitedWithCode(1),
              "CEntityClassType::addMember - CSmallHistory property pos: history entries of 4 bytes can't hold 12");
}

}  // namespace
