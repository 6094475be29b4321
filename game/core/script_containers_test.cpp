/*
 * Runs the script natives the way a script would, with hand-built argument words, and checks their
 * effect on native memory, the event log and the error text. The fixture sets up a game with one
 * hero for player 0 and clears the global controller and key arrays around each test, because the
 * input code reads its state from there. The later tests drive the game object's player controls
 * and processMenuInput through the same arrays. Tests that change other globals, such as the frame
 * step or the quit request, save them first and put them back at the end.
 */
#include "core/script_containers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/core/qx_array.h"
#include "base/math/random.h"
#include "characters/character.h"
#include "actors/damage_info.h"
#include "core/game_view.h"
#include "core/game_test_support.h"
#include "platform/controllers.h"
#include "platform/key_state.h"
#include "platform/main_window.h"
#include "script/event_command.h"
#include "script/script_test_support.h"
#include "script/script_value.h"
#include "script/script_vm.h"

namespace {

// The native callbacks have no object to report to, so they log here. The order of entries is the
// order of the calls.
std::vector<std::string> g_fired;

void onButtonX(CMirtoArgs&) { g_fired.push_back("X"); }
void onSpace(CMirtoArgs&) { g_fired.push_back("Space"); }
void onBackspace(CMirtoArgs&) { g_fired.push_back("Backspace"); }

// The function value scripts hold for a declared native.
uint32_t nativeValue(const char* declaration) {
  String signature;
  int32_t blockSize = 0;
  // Turns the declaration into the form in which signatures are stored, so the loop can compare
  // plain text.
  EXPECT_TRUE(MirtoVirtualMachine::makeNativeSignature(nullptr, declaration, signature, blockSize));
  for (int32_t i = 0; i < MirtoVirtualMachine::getNativeCount(); ++i) {
    // A function value is 65537 plus the native's index, so index 3 gives 65540.
    if (strcmp(MirtoVirtualMachine::getNativeSignature(i), signature.c_str()) == 0) return 65537u + static_cast<uint32_t>(i);
  }
  ADD_FAILURE() << "no native " << declaration;
  // Reached only after the failure has been recorded; 0 stands for no function.
  return 0;
}

// A character that plays for a player.
class CPlayerHero : public CTestCharacter {
 public:
  int32_t getPlayerIndex() override { return player; }
  void setPlayerIndex(int32_t index) override { player = index; }
  // Starts as player 0, which is enough for input to be dispatched. Tests set -1 for a hero no
  // player drives.
  int32_t player = 0;
};

// Has the same text as the declaration in registerScriptContainerTypes; the two must change
// together.
const char* kBindButton = "void bindButton((void()) eventFunction, EControllerButton whichButton)";

class ScriptContainers : public CGameTest {
 protected:
  void SetUp() override {
    CGameTest::SetUp();
    // Needs the base fixture's set-up first, and has to come before any test calls a native by its
    // declaration.
    registerScriptContainerTypes();
    g_fired.clear();
    hero = new CPlayerHero();
    hero->setName("Hero");
    hero->setFlags(kActorFlagInActiveSet);
    int32_t room = 0;
    hero->setRoomList(&room, 1);
    hero->setEnabled(true);
    cgame->registerActor(hero);
    // Slot 0 matters: dispatchButtonEvents and getHeroPlayerIndex look only at the first hero.
    cgame->setHero(hero, 0);
    // Leftover buttons or keys would count as input in the first frame of the next test.
    for (SControllerState& state : g_controllerStates) state.clear();
    memset(g_keyStates, 0, sizeof g_keyStates);
  }
  void TearDown() override {
    // The event table is global and outlives the test, so the bindings are removed before the
    // natives' next set-up.
    clearButtonEvents();
    for (SControllerState& state : g_controllerStates) state.clear();
    memset(g_keyStates, 0, sizeof g_keyStates);
    CGameTest::TearDown();
  }
  // One frame of controller 0 with button down or up.
  void frame(int32_t button, bool down) {
    SControllerState& pad = g_controllerStates[0];
    // The current state becomes the previous one before the new state is written. In the other
    // order a press would appear in both and never look like a change.
    memcpy(pad.prevButtons, pad.buttons, sizeof pad.buttons);
    pad.buttons[button] = down ? 1 : 0;
    dispatchButtonEvents();
  }
  CPlayerHero* hero = nullptr;
};

TEST_F(ScriptContainers, ButtonCIsButtonXAndFiresOncePerPress) {
  MirtoVirtualMachine::declareNative(nullptr, "void onButtonX()", onButtonX);
  // Binds through the alias eButtonC, while the checks below read the event through eButtonX: both
  // are 6.
  callNativeWords(nullptr, kBindButton, {nativeValue("void onButtonX()"), eButtonC});
  EXPECT_EQ(&getButtonEvent(eButtonC), &getButtonEvent(eButtonX));
  EXPECT_EQ(buttonEventControllerButton(eButtonX), 3);
  // The argument is controller button 3, not event index 6. Over down, down, down, up, down the
  // state changes to down twice, so X is logged twice.
  frame(3, true);
  frame(3, true);
  frame(3, true);
  frame(3, false);
  frame(3, true);
  EXPECT_EQ(g_fired, std::vector<std::string>({"X", "X"}));
  // The tutorial's hold keeps every event back; unbinding silences it.
  cgame->setTutorialInputHold(true);
  // A complete release and press under the hold must add nothing, and neither must the same pair
  // after unbinding, so the log stays at two entries.
  frame(3, false);
  frame(3, true);
  cgame->setTutorialInputHold(false);
  clearButtonEvents();
  frame(3, false);
  frame(3, true);
  EXPECT_EQ(g_fired.size(), 2u);
}

TEST_F(ScriptContainers, SpaceFiresEveryHeldFrameAndBackspaceComesFirst) {
  MirtoVirtualMachine::declareNative(nullptr, "void onSpace()", onSpace);
  MirtoVirtualMachine::declareNative(nullptr, "void onBackspace()", onBackspace);
  callNativeWords(nullptr, kBindButton, {nativeValue("void onSpace()"), eButtonSpaceBar});
  callNativeWords(nullptr, kBindButton, {nativeValue("void onBackspace()"), eButtonBackSpace});
  // Key 57 is the space key that dispatchButtonEvents reads. It stays down for all three calls and
  // fires in each.
  g_keyStates[57] = 1;
  for (int32_t i = 0; i < 3; ++i) dispatchButtonEvents();
  // Space is still down here, so the fourth entry shows that Backspace alone is taken when both
  // are held.
  g_keyStates[14] = 1;
  dispatchButtonEvents();
  EXPECT_EQ(g_fired, std::vector<std::string>({"Space", "Space", "Space", "Backspace"}));
}

TEST_F(ScriptContainers, BindButtonOutsideTheTableReportsAndChangesNothing) {
  bool called = false;
  // Button 12 is the first index past the table. The function value 70000 does not matter, since
  // the range is tested before it is read.
  callNativeWords(nullptr, kBindButton, {70000, 12}, &called);
  EXPECT_EQ(MirtoVirtualMachine::getNativeErrorCode(), -10);
  EXPECT_NE(takeNativeErrorText().find("bindButton"), std::string::npos);
}

// A list object in native memory, handed to the natives by reference.
template <typename T>
struct SScriptList {
  // Takes the part of a script object's memory. It holds no array until the constructor native has
  // run on it.
  alignas(16) uint8_t storage[sizeof(QXArray<T>)] = {};
  uint32_t ref = 0;
  // May be used only between the constructor and destructor natives, while an array actually lives
  // in the storage.
  QXArray<T>& list() { return *reinterpret_cast<QXArray<T>*>(storage); }
};
// One type serves all the list tests although its name is none of the list classes: the natives
// ask for the object by offset and size, not by type name.
const SMirtoObjectType kTestListType = {"TestList", nullptr};

TEST_F(ScriptContainers, IntListMethods) {
  SScriptList<int32_t> object;
  object.ref = MirtoVirtualMachine::getObjectRef(object.storage, sizeof object.storage, &kTestListType);
  const uint32_t self = object.ref;
  callNativeWords("IntList", "void constructor()", {self});
  EXPECT_EQ(object.list().count(), 0);
  // A newly constructed list has no practical limit on its element count.
  EXPECT_EQ(object.list().getMaximumCount(), 0x7FFFFFFF);
  for (uint32_t v : {10u, 20u, 30u}) callNativeWords("IntList", "void add(int item)", {self, v});
  // The leading 0 is the result slot, so the object moves to the second word. Void methods have no
  // such slot and take the object first.
  EXPECT_EQ(callNativeWords("IntList", "int size()", {0, self}), 3u);
  // Removing the first of 10, 20, 30 moves the others down without changing their order.
  callNativeWords("IntList", "void remove(int index)", {self, 0});
  EXPECT_EQ(object.list()[0], 20);
  EXPECT_EQ(object.list()[1], 30);
  // set at the size or at -1: an error, nothing changes.
  for (uint32_t index : {2u, 0xFFFFFFFFu}) {
    bool called = false;
    callNativeWords("IntList", "void set(int index, int value)", {self, index, 99}, &called);
    // rfind with position 0 returns 0 only if the text starts with the class and method name.
    EXPECT_EQ(takeNativeErrorText().rfind("IntList::set", 0), 0u);
  }
  EXPECT_EQ(object.list().count(), 2);
  callNativeWords("IntList", "void set(int index, int value)", {self, 1, 77});
  const uint32_t ref = callNativeWords("IntList", "@int value(int index)", {0, self, 1});
  // The result is a reference to the element, so it is resolved to four bytes of native memory and
  // read from there.
  const uint8_t* element = MirtoVirtualMachine::resolveAddress(ref, 4);
  ASSERT_NE(element, nullptr);
  int32_t value = 0;
  memcpy(&value, element, 4);
  EXPECT_EQ(value, 77);
  bool called = false;
  EXPECT_EQ(callNativeWords("IntList", "@int value(int index)", {0, self, 2}, &called), 0u);  // null
  // The error is expected at this point; its text is taken without a check.
  takeNativeErrorText();
  // A one-element list: remove(0) empties it.
  callNativeWords("IntList", "void remove(int index)", {self, 1});
  // The first removal leaves one element and goes through removeAt. This one empties the list and
  // takes the branch with clear and shrink, which is why no allocation may remain below.
  callNativeWords("IntList", "void remove(int index)", {self, 0});
  EXPECT_EQ(object.list().count(), 0);
  EXPECT_EQ(object.list().getAllocated(), 0);
  callNativeWords("IntList", "void destructor()", {self});
}

// The reference count kept just before a string-heap text.
int32_t referencesOf(const String& text) {
  int32_t count = 0;
  memcpy(&count, text.c_str() - 4, 4);
  return count;
}

// String elements share the script's texts: adding takes a reference,
// removing, replacing and clearing give them back.
TEST_F(ScriptContainers, StringListElementsHoldReferences) {
  SScriptList<String> object;
  object.ref = MirtoVirtualMachine::getObjectRef(object.storage, sizeof object.storage, &kTestListType);
  const uint32_t self = object.ref;
  const CMirtoString first(String("first text"));
  const CMirtoString second(String("second text"));
  // The counts are measured before the list is involved, because other holders may already share
  // the texts. The checks compare with these values and not with fixed numbers.
  const int32_t firstBase = referencesOf(first);
  const int32_t secondBase = referencesOf(second);
  callNativeWords("StringList", "void constructor()", {self});
  callNativeWords("StringList", "void add(String item)", {self, first.value()});
  // The same text goes in twice, and each element must hold a reference of its own.
  callNativeWords("StringList", "void add(String item)", {self, first.value()});
  EXPECT_EQ(referencesOf(first), firstBase + 2);
  EXPECT_EQ(object.list()[0].c_str(), first.c_str());  // shared, not copied
  // Replacing element 1 gives back one reference to the first text and takes one to the second.
  callNativeWords("StringList", "void set(int index, String value)", {self, 1, second.value()});
  EXPECT_EQ(referencesOf(first), firstBase + 1);
  EXPECT_EQ(referencesOf(second), secondBase + 1);
  // Setting an element to the text it already holds must leave the count as it was: the new
  // reference is taken before the old one is dropped.
  callNativeWords("StringList", "void set(int index, String value)", {self, 1, second.value()});
  EXPECT_EQ(referencesOf(second), secondBase + 1);
  callNativeWords("StringList", "void remove(int index)", {self, 0});
  EXPECT_EQ(referencesOf(first), firstBase);
  // The remaining element has moved down to index 0 and kept its text.
  EXPECT_STREQ(object.list()[0].c_str(), "second text");
  callNativeWords("StringList", "void clear()", {self});
  // The list had held the last extra reference, so the count is back where it started.
  EXPECT_EQ(referencesOf(second), secondBase);
  callNativeWords("StringList", "void destructor()", {self});
}

TEST_F(ScriptContainers, FloatListAddsAndClears) {
  SScriptList<float> object;
  object.ref = MirtoVirtualMachine::getObjectRef(object.storage, sizeof object.storage, &kTestListType);
  const uint32_t self = object.ref;
  callNativeWords("FloatList", "void constructor()", {self});
  // Argument words are 32-bit integers, so the float travels as its bit pattern. 2.5 has an exact
  // binary form, which makes the equality check below reliable.
  callNativeWords("FloatList", "void add(float item)", {self, floatBits(2.5f)});
  EXPECT_EQ(object.list()[0], 2.5f);
  callNativeWords("FloatList", "void clear()", {self});
  EXPECT_EQ(object.list().count(), 0);
  callNativeWords("FloatList", "void destructor()", {self});
}

TEST_F(ScriptContainers, DamageIdsAreConsecutiveAndSkipZero) {
  // The counter holds the last id given out, so 41 makes the next record 42. The constructor draws
  // the id itself.
  setDamageIdCounter(41);
  SDamageInfo a;
  SDamageInfo b;
  EXPECT_EQ(a.id, 42u);
  EXPECT_EQ(b.id, 43u);
  // The next id is 0xFFFFFFFF, and the one after it would wrap to 0. That value is skipped and 1
  // is returned.
  setDamageIdCounter(0xFFFFFFFEu);
  EXPECT_EQ(newDamageId(), 0xFFFFFFFFu);
  EXPECT_EQ(newDamageId(), 1u);
  // Draws the next id, 2, for an existing record and leaves the other fields at the defaults
  // checked below.
  cgame->newDamageId(&a);
  EXPECT_EQ(a.id, 2u);
  EXPECT_EQ(a.damageType, eDamageGeneric);
  EXPECT_EQ(a.ammoType, 0);
  EXPECT_EQ(a.weapon, 0u);
  EXPECT_EQ(a.hit.kindFlag, 0);
  EXPECT_EQ(a.hit.useFlag, 0);
  // The script members sit at their fields.
  const uint8_t* base = reinterpret_cast<const uint8_t*>(&a);
  // Registration gives scripts these offsets as constants. If a field moved in the structure
  // without its constant, scripts would read a different field.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&a.damageType) - base, kDamageTypeOffset);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&a.ammoType) - base, kAmmoTypeOffset);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&a.strength) - base, kStrengthOffset);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&a.continuousStrength) - base, kContinuousStrengthOffset);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&a.wSourceOfDamage) - base, kSourceOfDamageOffset);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&a.weapon) - base, kWeaponOffset);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&a.whoFired) - base, kWhoFiredOffset);
  // A record handed to scripts comes back as itself.
  EXPECT_EQ(cgame->resolveDamageInfo(cgame->getDamageInfoRef(&a)), &a);
}

TEST_F(ScriptContainers, ScriptConstructedDamageRecords) {
  alignas(16) uint8_t storage[sizeof(SDamageInfo)] = {};
  const uint32_t self = MirtoVirtualMachine::getObjectRef(storage, sizeof storage, &kTestListType);
  // The record built by the constructor native takes the next number, 7, and has the same defaults
  // as one built in C++.
  setDamageIdCounter(6);
  callNativeWords("SDamageInfo", "void constructor()", {self});
  const SDamageInfo& record = *reinterpret_cast<SDamageInfo*>(storage);
  EXPECT_EQ(record.id, 7u);
  EXPECT_EQ(record.damageType, 100);
  EXPECT_EQ(record.ammoType, 0);
}

TEST_F(ScriptContainers, SmallServices) {
  // A quarter turn, where cosine is about 0 and sine 1: x becomes 0, z becomes -1 and the height
  // stays 2. The angle is a rounded value, hence the small tolerance.
  hero->setOrient(CEulerAngles(0.0f, 1.5707963f, 0.0f));
  const CVector turned = rotateByHeading(hero, CVector(1, 2, 0));
  EXPECT_NEAR(turned.x, 0.0f, 1e-6f);
  EXPECT_NEAR(turned.z, -1.0f, 1e-6f);
  EXPECT_EQ(turned.y, 2.0f);
  // The vector has length 10, so a maximum of 5 halves it. A maximum of 20 below leaves it alone.
  const CVector clamped = clampVectorLength(5.0f, CVector(6, 8, 0));
  EXPECT_FLOAT_EQ(clamped.x, 3.0f);
  EXPECT_FLOAT_EQ(clamped.y, 4.0f);
  EXPECT_EQ(clampVectorLength(20.0f, CVector(6, 8, 0)).x, 6.0f);
  hero->setPlayerIndex(2);
  EXPECT_EQ(getHeroPlayerIndex(), 2);
}

namespace {

/// A character without a model: enough to be placed and picked.
class CPlainCharacter : public CCharacter {
 public:
  IActorModel* getDeformableModelInstance() override { return nullptr; }
};

/// The engine generator's next state, from its own formula.
uint32_t nextRandom(uint32_t x) { return static_cast<uint32_t>((1103515245ull * x + 12345ull) % 2147483648ull); }

}  // namespace

// Heroes, actors of other classes and non-characters are never picked; an
// actor that never got created is answered at once; with more than twelve
// candidates the reservoir's drawn slot gives way to a farther one.
TEST_F(ScriptContainers, PickRandomDistantActorKeepsTwelveAndPrefersTheFar) {
  EXPECT_NE(nativeValue("@CActor pickRandomDistantActor(string className)"), 0u);
  hero->setPosition(CVector(0, 0, 0));
  // With no active view only the distance to the hero counts, which keeps the expected result easy
  // to work out.
  cgame->activeViewCount = 0;
  CTestProp* prop = new CTestProp();
  prop->setName("NotACharacter");
  cgame->registerActor(prop);
  // Only the hero and a prop are registered. The one is excluded as a hero, the other because it
  // is not a character.
  EXPECT_EQ(cgame->pickRandomDistantActor("CCharacter"), nullptr);

  std::vector<CPlainCharacter*> people;
  // Thirteen people are one more than the reservoir holds, so exactly one replacement is
  // attempted.
  for (int32_t i = 0; i < 13; ++i) {
    CPlainCharacter* person = new CPlainCharacter();
    person->setName(("Person" + std::to_string(i)).c_str());
    // The last one is the farthest from the hero.
    person->setPosition(CVector(10.0f + float(i), 0, 0));
    cgame->registerActor(person);
    people.push_back(person);
  }
  EXPECT_EQ(cgame->pickRandomDistantActor("CAngler"), nullptr);

  // The first twelve in list order are held; the thirteenth replaces the
  // drawn slot when it is at least as far from the hero as that slot's actor.
  randomSeed = 4242;
  // The expected draws are computed from the fixed seed: the first chooses the slot to contest,
  // the second the actor returned. The formula works in 64 bits because the product does not fit
  // in 32.
  const uint32_t slotDraw = nextRandom(4242);
  const uint32_t pickDraw = nextRandom(slotDraw);
  std::vector<CActorBase*> order;
  // The order is read from the actor list, since the reservoir fills in list order and that need
  // not be the order of creation.
  for (CActorBase* a = cgame->actorList; a != nullptr; a = a->getGameListNext())
    if (asCharacter(a) != nullptr) order.push_back(a);
  ASSERT_EQ(order.size(), 13u);
  std::vector<CActorBase*> held(order.begin(), order.begin() + 12);
  CActorBase* last = order[12];
  // Repeats the replacement rule with its "at least as far" comparison. The hero stands at the
  // origin and everyone has a positive x, so comparing x gives the same answer as comparing
  // squared distances.
  if (last->getPosition().x >= held[slotDraw % 12]->getPosition().x) held[slotDraw % 12] = last;
  EXPECT_EQ(cgame->pickRandomDistantActor("CCharacter"), held[pickDraw % 12]);
  // The seed equals the second draw, which proves that the call used exactly two random numbers.
  EXPECT_EQ(randomSeed, pickDraw);

  g_heroes[0] = nullptr;
  g_heroCount = 0;
  // Candidates still exist, but without a hero there is nothing to be distant from.
  EXPECT_EQ(cgame->pickRandomDistantActor("CCharacter"), nullptr);
  cgame->setHero(hero, 0);

  people[3]->setEnabled(false);
  // The disabled person is returned directly, past the distance comparison and the random choice.
  EXPECT_EQ(cgame->pickRandomDistantActor("CCharacter"), people[3]);
}

// Controls: players and devices.
TEST_F(ScriptContainers, PlayerControlsFollowHeroZero) {
  hero->setPlayerIndex(2);
  EXPECT_EQ(&cgame->getPlayerControls(), &cgame->playerControls[2]);
  hero->setPlayerIndex(-1);
  // With no player the controls fall back to index 0 instead of indexing with -1.
  EXPECT_EQ(&cgame->getPlayerControls(), &cgame->playerControls[0]);
  EXPECT_EQ(cgame->getPlayerDevice(5), -1);
  // Player 5 is outside the range, so the assignment is ignored and the device stays -1.
  cgame->setPlayerDevice(5, 3);
  EXPECT_EQ(cgame->getPlayerDevice(5), -1);
  cgame->setPlayerDevice(3, 2);
  EXPECT_EQ(cgame->getPlayerDevice(3), 2);
  EXPECT_EQ(cgame->getPlayerDeviceRecord(3), &g_controllerStates[2]);
  cgame->setPlayerDevice(3, -1);
  // A player without a device has no record. dispatchButtonEvents meets this case and stops after
  // the keys.
  EXPECT_EQ(cgame->getPlayerDeviceRecord(3), nullptr);
}

// The Start press never pauses on a "MAINMENU_" level; it is consumed.
// Escape is left for the level's menu stations, whose cancel it is.
TEST_F(ScriptContainers, MenuLevelsOpenNothing) {
  strcpy(cgame->levelName, "MAINMENU_OUTDOOR");
  SControllerState& pad = g_controllerStates[0];
  pad.buttons[9] = 1;
  // Both the held state and the latched press are set. The latch is what must be cleared, although
  // no menu opens.
  pad.latched[9] = 1;
  g_keyStates[kKeyEscape] = 1;
  cgame->processMenuInput();
  EXPECT_EQ(pad.latched[9], 0);
  EXPECT_EQ(g_keyStates[kKeyEscape], 1);
  g_keyStates[kKeyEscape] = 0;
}

// A wait lasts at least a second; then Enter (main or keypad) or a pause
// press ends it and resumes the game. Nothing opens while waiting.
TEST_F(ScriptContainers, AWaitEndsOnEnterAfterASecond) {
  strcpy(cgame->levelName, "LAKE1");
  const float savedStep = g_frameStep;
  struct SCase {
    int32_t key;
    // Each first step is under a second, and the second step of 0.7 takes the total past it: 0.4
    // gives 1.1, 0.6 gives 1.3 and 0.35 gives 1.05.
    float firstSeconds;
  } cases[] = {{kKeyEnter, 0.4f}, {284, 0.6f}, {kKeyEscape, 0.35f}};
  for (const SCase& c : cases) {
    cgame->setWaitState(true);
    // Set beforehand so that the end of the wait can be seen to resume the game.
    cgame->pauseFlags[0] = true;
    g_frameStep = c.firstSeconds;
    g_keyStates[c.key] = 1;
    cgame->processMenuInput();
    EXPECT_TRUE(cgame->isWaiting()) << c.key;  // not a second yet
    g_frameStep = 0.7f;
    // The key is set again so that the second call sees a press, whatever the first did with it.
    g_keyStates[c.key] = 1;
    cgame->processMenuInput();
    EXPECT_FALSE(cgame->isWaiting()) << c.key;
    EXPECT_EQ(cgame->waitingTimer, 0.0f);
    EXPECT_FALSE(cgame->pauseFlags[0]) << "resumed";
  }
  g_frameStep = savedStep;
}

// Which press opens which in-game menu page, per level and camera.
TEST_F(ScriptContainers, MenuPressesOpenThePauseMenuOrTheTackleBox) {
  // Only its address is used, as a non-null angler pointer. The object is no CAngler and must not
  // be read through that pointer.
  int32_t anglerStandIn = 0;
  CAngler* const savedAngler = gCurrentAngler;
  gCurrentAngler = reinterpret_cast<CAngler*>(&anglerStandIn);
  enum EPress { eEscape, eStart, eSelect, eKeyI };
  struct SCase {
    const char* level;
    EPress press;
    // Puts view 0 on a camera path. With an angler this keeps the menus shut; without one, Escape
    // still opens the pause menu.
    bool scripted;
    int32_t opened;  // -1 none
    bool angler = true;  // false: the hero is no angler (a camera path)
  } cases[] = {
      {"MAINMENU_OUTDOOR", eEscape, false, -1},
      {"MAINMENU_OUTDOOR", eStart, false, -1},
      {"MAINMENU_OUTDOOR", eSelect, false, -1},
      {"mainmenu_outdoor", eEscape, false, CGame::eInGameMenuPause},  // the search respects case
      {"LAKE1", eStart, false, CGame::eInGameMenuPause},
      {"LAKE1", eSelect, false, CGame::eInGameMenuTackleBox},
      {"LAKE1", eKeyI, false, CGame::eInGameMenuTackleBox},
      {"RACE_LAKE1", eSelect, false, -1},
      {"RACE_LAKE1", eStart, false, CGame::eInGameMenuPause},
      {"CASTING_LAKE1", eKeyI, false, -1},
      {"CASTING_LAKE1", eEscape, false, CGame::eInGameMenuPause},
      {"LAKE1", eEscape, true, -1},
      {"LAKE1", eSelect, true, -1},
      // A level whose hero is no angler still pauses: Escape is its way out.
      {"RACE_LAKE1", eEscape, false, CGame::eInGameMenuPause, false},
      {"RACE_LAKE1", eEscape, true, CGame::eInGameMenuPause, false},
      {"LAKE1", eSelect, false, -1, false},
      {"MAINMENU_OUTDOOR", eEscape, false, -1, false},
  };
  for (const SCase& c : cases) {
    strcpy(cgame->levelName, c.level);
    // The name and the level kind derived from it are kept in step, as the RACE_ and CASTING_
    // cases differ from LAKE1 in which menus they allow.
    cgame->setLevelKindFromName(c.level);
    g_gameViews[0].scriptedCamera = c.scripted ? eCameraPath : 0;
    gCurrentAngler = c.angler ? reinterpret_cast<CAngler*>(&anglerStandIn) : nullptr;
    cgame->openedMenus.clear();
    SControllerState& pad = g_controllerStates[0];
    if (c.press == eEscape) g_keyStates[kKeyEscape] = 1;
    if (c.press == eKeyI) g_keyStates[23] = 1;
    if (c.press == eStart) pad.buttons[9] = pad.latched[9] = 1;
    if (c.press == eSelect) pad.buttons[8] = pad.latched[8] = 1;
    cgame->processMenuInput();
    if (c.opened < 0) {
      EXPECT_TRUE(cgame->openedMenus.empty()) << c.level << " " << c.press;
    } else {
      EXPECT_EQ(cgame->openedMenus, std::vector<int32_t>{c.opened}) << c.level << " " << c.press;
    }
    // Clears the press so that it cannot open a menu in the next case.
    pad.clear();
    memset(g_keyStates, 0, sizeof g_keyStates);
  }
  g_gameViews[0].scriptedCamera = 0;
  gCurrentAngler = savedAngler;
}

// Alt with F4 quits even while a dialog is open.
TEST_F(ScriptContainers, AltF4QuitsOverADialog) {
  const int32_t saved = quitRequested;
  quitRequested = 0;
  cgame->menuOpen = true;
  g_keyStates[kKeyLeftAlt] = 1;
  // 0x3E is the scan code of F4; the quit request needs Alt down with it.
  g_keyStates[0x3E] = 1;
  cgame->processMenuInput();
  EXPECT_EQ(quitRequested, 1);
  cgame->menuOpen = false;
  quitRequested = saved;
}

// Alt with F4 quits from a level whose hero no player drives (a camera
// path): the game must never draw on without taking it.
TEST_F(ScriptContainers, AltF4QuitsWhateverTheHero) {
  const int32_t saved = quitRequested;
  // Covers an empty hero slot and a hero of player -1. The loop variable hides the fixture's
  // member of the same name, hence this->hero.
  for (CActorBase* hero : {static_cast<CActorBase*>(nullptr), static_cast<CActorBase*>(this->hero)}) {
    quitRequested = 0;
    g_heroes[0] = hero;
    // The count is kept in step with the slot, because code that looks for a hero tests both.
    g_heroCount = hero != nullptr ? 1 : 0;
    if (hero != nullptr) hero->setPlayerIndex(-1);
    // The keys are set again on each pass, so the second case does not depend on what the first
    // call left behind.
    g_keyStates[kKeyLeftAlt] = 1;
    g_keyStates[0x3E] = 1;
    cgame->processMenuInput();
    EXPECT_EQ(quitRequested, 1) << (hero != nullptr ? "a hero of no player" : "no hero");
  }
  cgame->setHero(this->hero, 0);
  quitRequested = saved;
}

TEST_F(ScriptContainers, AltF4AsksToQuitEvenOverAWait) {
  const int32_t saved = quitRequested;
  quitRequested = 0;
  // The wait is active before the keys go down, and a single call must still request the quit.
  cgame->setWaitState(true);
  g_keyStates[kKeyLeftAlt] = 1;
  g_keyStates[0x3E] = 1;
  cgame->processMenuInput();
  EXPECT_EQ(quitRequested, 1);
  // The keys are released and the wait lifted by hand, so neither carries over.
  g_keyStates[kKeyLeftAlt] = 0;
  g_keyStates[0x3E] = 0;
  cgame->setWaitState(false);
  quitRequested = saved;
}

}  // namespace
