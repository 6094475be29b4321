// Script types every level shares: controller-button events and bindButton,
// the three list classes, the damage record and enumerations, and a few
// small services of the game object.

#include "core/script_containers.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

#include "actors/actor_base.h"
#include "actors/actor_script.h"
#include "base/core/qx_array.h"
#include "base/math/random.h"
#include "actors/damage_info.h"
#include "characters/character.h"
#include "core/game.h"
#include "core/game_view.h"
#include "platform/controllers.h"
#include "platform/key_state.h"
#include "script/event_command.h"
#include "script/script_value.h"
#include "script/script_vm.h"

namespace {

// Connects level scripts to native state through the virtual machine. registerScriptContainerTypes
// declares the names first; afterwards a script's bindButton call stores a function in one entry
// of the shared g_buttonEvents table, and dispatchButtonEvents reads keys and controller state
// each frame and invokes the matching entries. The list natives work on a QXArray that lives
// inside the script object's own memory, so the constructor native has to run before the other
// methods and the destructor native last. Natives take their arguments by byte offset, and a
// native with a result has it at offset 0, which moves the object to offset 4.
struct SButtonEvent {
  const char* name;
  int32_t controllerButton;
  CEventCommand* command;
};

// The position in this table is the EControllerButton value: registration publishes the index, and
// bindButton and fire use it to find the entry. The order must therefore match the enumeration in
// the header. The number is the index into the controller's button array, so eButtonX sits at 6
// but listens to controller button 3.
SButtonEvent g_buttonEvents[kButtonEventCount] = {
    {"eButtonA", 2, nullptr},          {"eButtonB", 1, nullptr},          {"eButtonDPadLeft", 28, nullptr},
    {"eButtonDPadRight", 29, nullptr}, {"eButtonDPadUp", 30, nullptr},    {"eButtonDPadDown", 31, nullptr},
    {"eButtonX", 3, nullptr},          {"eButtonY", 0, nullptr},          {"eButtonLeftBumper", 6, nullptr},
    {"eButtonRightBumper", 7, nullptr}, {"eButtonBackSpace", 10, nullptr}, {"eButtonSpaceBar", 11, nullptr},
};

constexpr int32_t kScanBackspace = 14;
constexpr int32_t kScanSpace = 57;

// Creates the event on first use and returns the same object from then on. The index is used
// unchecked, so callers pass 0 to 11.
CEventCommand& buttonEvent(int32_t button) {
  SButtonEvent& entry = g_buttonEvents[button];
  if (entry.command == nullptr) entry.command = new CEventCommand("void onXXXXX()", 0);
  return *entry.command;
}

void fire(int32_t button) {
  CEventCommand& event = buttonEvent(button);
  // An event that is both unresolved and has value 0 has nothing to call and is skipped.
  if (event.getState() != CEventBase::kUnresolved || event.getValue() != 0) event.invoke(nullptr);
}

// The function value is at offset 0 and the button at offset 4, as in the declared parameter
// order. The range is tested before the table is touched, so button 12 only sets the error.
void nativeBindButton(CMirtoArgs& args) {
  const int32_t button = args.getInt(4);
  if (button < 0 || button >= kButtonEventCount) {
    setNativeError("bindButton - button out of range", kMirtoNativeErrorCode);
    return;
  }
  buttonEvent(button).setFunction(args.getRaw(0));
}

// ---------------------------------------------------------------- lists

const SMirtoObjectType kIntElementType = {"int", nullptr};
const SMirtoObjectType kFloatElementType = {"float", nullptr};
const SMirtoObjectType kStringElementType = {"String", nullptr};

// Left undefined on purpose of the specializations: a list of another element type does not
// compile until it has its own class name, item name, element type and argument reader.
template <typename T>
struct SListTraits;
template <>
struct SListTraits<int32_t> {
  static constexpr const char* kClass = "IntList";
  static constexpr const char* kItem = "int";
  static const SMirtoObjectType* type() { return &kIntElementType; }
  static int32_t read(CMirtoArgs& args, int32_t offset) { return args.getInt(offset); }
};
template <>
struct SListTraits<float> {
  static constexpr const char* kClass = "FloatList";
  static constexpr const char* kItem = "float";
  static const SMirtoObjectType* type() { return &kFloatElementType; }
  static float read(CMirtoArgs& args, int32_t offset) { return args.getFloat(offset); }
};
template <>
struct SListTraits<String> {
  static constexpr const char* kClass = "StringList";
  static constexpr const char* kItem = "String";
  static const SMirtoObjectType* type() { return &kStringElementType; }
  // The element shares the script's text: one more reference, no copy.
  static String read(CMirtoArgs& args, int32_t offset) {
    const uint32_t value = args.getRaw(offset);
    // A value that is no valid string becomes a default CMirtoString, so add and set still store a
    // well-formed element.
    return CMirtoString::isValidValue(value) ? String(CMirtoString(value)) : String(CMirtoString());
  }
};

// Resolves the object reference at the given offset, asking for the full size of the array. On
// null it sets an error naming the class and method and still returns null, so each caller has to
// test the result before using it.
template <typename T>
QXArray<T>* listOf(CMirtoArgs& args, int32_t offset, const char* method) {
  auto* list = static_cast<QXArray<T>*>(args.getPointer(offset, static_cast<int32_t>(sizeof(QXArray<T>))));
  if (list == nullptr) {
    String text;
    text.sprintf("%s::%s - called on NULL object", SListTraits<T>::kClass, method);
    setNativeError(text.c_str(), kMirtoNativeErrorCode);
  }
  return list;
}

// Accepts 0 to count - 1. With two elements, index 2 is refused with "index 2 outside 0..1"; an
// empty list refuses every index.
template <typename T>
bool checkIndex(const QXArray<T>& list, int32_t index, const char* method) {
  if (index >= 0 && index < list.count()) return true;
  String text;
  text.sprintf("%s::%s - index %d outside 0..%d", SListTraits<T>::kClass, method, index, list.count() - 1);
  setNativeError(text.c_str(), kMirtoNativeErrorCode);
  return false;
}

// Builds the array in memory the script object already has, which is why this is placement new and
// not an allocation. A null object returns quietly here, without the error listOf would set.
template <typename T>
void listConstructor(CMirtoArgs& args) {
  void* place = args.getPointer(0, static_cast<int32_t>(sizeof(QXArray<T>)));
  if (place == nullptr) return;
  new (place) QXArray<T>();
}

// Ends the array's life in place. The memory belongs to the script object and is not freed here.
template <typename T>
void listDestructor(CMirtoArgs& args) {
  QXArray<T>* list = listOf<T>(args, 0, "destructor");
  if (list != nullptr) list->~QXArray<T>();
}

template <typename T>
void listSize(CMirtoArgs& args) {
  QXArray<T>* list = listOf<T>(args, 4, "size");
  // A null object yields size 0 in addition to the error from listOf.
  args.setInt(0, list != nullptr ? list->count() : 0);
}

template <typename T>
void listAdd(CMirtoArgs& args) {
  QXArray<T>* list = listOf<T>(args, 0, "add");
  if (list != nullptr) list->add(SListTraits<T>::read(args, 4));
}

template <typename T>
void listRemove(CMirtoArgs& args) {
  QXArray<T>* list = listOf<T>(args, 0, "remove");
  if (list == nullptr) return;
  const int32_t index = args.getInt(4);
  if (!checkIndex(*list, index, "remove")) return;
  // The index check has passed, so the count is at least 1 here. Removing the last remaining
  // element goes through clear and shrink, which also gives up the storage; otherwise removeAt
  // closes the gap and keeps the order.
  if (list->count() < 2) {
    list->clear();
    list->shrink();
  } else {
    list->removeAt(index);
  }
}

template <typename T>
void listClear(CMirtoArgs& args) {
  QXArray<T>* list = listOf<T>(args, 0, "clear");
  if (list == nullptr) return;
  list->clear();
  list->shrink();
}

// Replaces an existing element only. An index equal to the count is an error, not an append.
template <typename T>
void listSet(CMirtoArgs& args) {
  QXArray<T>* list = listOf<T>(args, 0, "set");
  if (list == nullptr) return;
  const int32_t index = args.getInt(4);
  if (!checkIndex(*list, index, "set")) return;
  (*list)[index] = SListTraits<T>::read(args, 8);
}

template <typename T>
void listValue(CMirtoArgs& args) {
  // The result is set to null first, so the early returns below leave the script a null reference
  // instead of whatever the slot held.
  args.setRaw(0, 0);
  QXArray<T>* list = listOf<T>(args, 4, "value");
  if (list == nullptr) return;
  const int32_t index = args.getInt(8);
  if (!checkIndex(*list, index, "value")) return;
  // The script gets a reference to the element's place in the array, not a copy of its value, so
  // it is tied to the array's current storage.
  args.setRaw(0, MirtoVirtualMachine::getObjectRef(&(*list)[index], static_cast<int32_t>(sizeof(T)),
                                                   SListTraits<T>::type()));
}

// Builds the declarations from the item name: for int they read "void add(int item)" and "@int
// value(int index)". The offsets read in the natives depend on these signatures, so change both
// together.
template <typename T>
void registerList() {
  const char* name = SListTraits<T>::kClass;
  const char* item = SListTraits<T>::kItem;
  // The declared size is that of the native array, which the constructor native later builds
  // inside the object.
  MirtoVirtualMachine::declareClass(name, nullptr, static_cast<int32_t>(sizeof(QXArray<T>)));
  String text;
  MirtoVirtualMachine::declareNative(name, "int size()", listSize<T>);
  text.sprintf("void add(%s item)", item);
  MirtoVirtualMachine::declareNative(name, text.c_str(), listAdd<T>);
  MirtoVirtualMachine::declareNative(name, "void remove(int index)", listRemove<T>);
  MirtoVirtualMachine::declareNative(name, "void clear()", listClear<T>);
  text.sprintf("void set(int index, %s value)", item);
  MirtoVirtualMachine::declareNative(name, text.c_str(), listSet<T>);
  text.sprintf("@%s value(int index)", item);
  MirtoVirtualMachine::declareNative(name, text.c_str(), listValue<T>);
  MirtoVirtualMachine::declareNative(name, "void constructor()", listConstructor<T>);
  MirtoVirtualMachine::declareNative(name, "void destructor()", listDestructor<T>);
}

// ---------------------------------------------------------------- damage

void damageConstructor(CMirtoArgs& args) {
  // The SDamageInfo constructor fills in the defaults and draws a fresh damage id, so records made
  // by scripts are numbered like native ones.
  void* place = args.getPointer(0, static_cast<int32_t>(sizeof(SDamageInfo)));
  if (place != nullptr) new (place) SDamageInfo();
}

void damageDestructor(CMirtoArgs&) {}

void nativePickRandomDistantActor(CMirtoArgs& args) {
  CGame* game = getGame();
  CActorBase* actor = game != nullptr ? game->pickRandomDistantActor(args.getString(4)) : nullptr;
  args.setRaw(0, getActorScriptRef(actor));
}

// Left squared because the values are only compared with each other, and squaring keeps their
// order: (3, 4, 0) from the origin gives 25.
float squaredDistance(const CVector& a, const CVector& b) {
  const CVector d = a - b;
  return d.x * d.x + d.y * d.y + d.z * d.z;
}

}  // namespace

const SMirtoObjectType kDamageInfoType = {"SDamageInfo", nullptr};

// eButtonY gives 0, which is a real controller button, so the out-of-range answer has to be -1.
int32_t buttonEventControllerButton(int32_t button) {
  return button >= 0 && button < kButtonEventCount ? g_buttonEvents[button].controllerButton : -1;
}

// Does no range check of its own; button must be 0 to 11.
CEventCommand& getButtonEvent(int32_t button) { return buttonEvent(button); }

void clearButtonEvents() {
  // Goes through buttonEvent, so entries that were not used yet get their event object here too.
  for (int32_t i = 0; i < kButtonEventCount; ++i) buttonEvent(i).setFunction(0);
}

// Each enumeration and class is declared before the natives and members whose declarations name
// it. Keep that order when adding entries.
void registerScriptContainerTypes() {
  MirtoVirtualMachine::declareEnum("EControllerButton");
  for (int32_t i = 0; i < kButtonEventCount; ++i) {
    MirtoVirtualMachine::declareEnumValue("EControllerButton", g_buttonEvents[i].name, i);
    // The aliases come after entry 9 and repeat the values 6 to 9 of the table. eButtonC and
    // eButtonX are both 6, so binding either one sets the same event.
    if (i == 9) {
      // The second names of the face and shoulder buttons.
      MirtoVirtualMachine::declareEnumValue("EControllerButton", "eButtonC", 6);
      MirtoVirtualMachine::declareEnumValue("EControllerButton", "eButtonZ", 7);
      MirtoVirtualMachine::declareEnumValue("EControllerButton", "eButton1", 8);
      MirtoVirtualMachine::declareEnumValue("EControllerButton", "eButton2", 9);
    }
  }
  MirtoVirtualMachine::declareNative(nullptr, "void bindButton((void()) eventFunction, EControllerButton whichButton)",
                                     nativeBindButton);
  MirtoVirtualMachine::declareNative(nullptr, "@CActor pickRandomDistantActor(string className)",
                                     nativePickRandomDistantActor);
  registerList<int32_t>();
  registerList<float>();
  registerList<String>();

  // Values are written out because they are not consecutive: the deaths run from 0 to 3 and the
  // damages from 100 to 108.
  static const struct {
    const char* name;
    int32_t value;
  } kDamageTypes[] = {{"eDeathGeneric", 0},     {"eDeathCrushed", 1},     {"eDeathFallApart", 2},
                      {"eDeathElectrocute", 3}, {"eDamageGeneric", 100},  {"eDamageBullet", 101},
                      {"eDamageFire", 102},     {"eDamageExplosion", 103}, {"eDamageBlunt", 104},
                      {"eDamageWater", 105},    {"eDamageCrush", 106},    {"eDamageNone", 107},
                      {"eDamageSilent", 108}};
  MirtoVirtualMachine::declareEnum("EDamageType");
  for (const auto& value : kDamageTypes) MirtoVirtualMachine::declareEnumValue("EDamageType", value.name, value.value);
  // The position is the script value, so eAmmoCrossbowArrow is 3. Inserting a name shifts those
  // after it, and the loop bound of 13 must follow the number of names.
  static const char* const kAmmo[] = {"eAmmoGeneric",   "eAmmoRecurveBowArrow", "eAmmoCompBowArrow", "eAmmoCrossbowArrow",
                                      "eAmmo270Bolt",   "eAmmo7mm",             "eAmmo44Revolver",   "eAmmo454Revolver",
                                      "eAmmo30_06",     "eAmmo338Mag",          "eAmmo30_30",        "eAmmo300",
                                      "eAmmo12Gauge"};
  MirtoVirtualMachine::declareEnum("EAmmoType");
  MirtoVirtualMachine::declareEnumValue("EAmmoType", "eAmmoNone", -1);
  for (int32_t i = 0; i < 13; ++i) MirtoVirtualMachine::declareEnumValue("EAmmoType", kAmmo[i], i);

  MirtoVirtualMachine::declareClass("SDamageInfo", nullptr, static_cast<int32_t>(sizeof(SDamageInfo)));
  // Pairs each script member with its byte offset in the native record. The declared type must fit
  // the field found there.
  const struct {
    const char* declaration;
    int32_t offset;
  } kMembers[] = {
      {"EDamageType damageType", kDamageTypeOffset},
      {"EAmmoType ammoType", kAmmoTypeOffset},
      {"float strength", kStrengthOffset},
      {"float continuousStrength", kContinuousStrengthOffset},
      {"vector wSourceOfDamage", kSourceOfDamageOffset},
      {"@CActor weapon", kWeaponOffset},
      {"@CActor whoFired", kWhoFiredOffset},
  };
  for (const auto& member : kMembers) {
    MirtoVirtualMachine::declareMember("SDamageInfo", member.declaration, member.offset);
  }
  MirtoVirtualMachine::declareNative("SDamageInfo", "void constructor()", damageConstructor);
  MirtoVirtualMachine::declareNative("SDamageInfo", "void destructor()", damageDestructor);
}

void dispatchButtonEvents() {
  CGame* game = getGame();
  // Only hero 0 is asked for a player; other heroes do not drive button events.
  if (game == nullptr || g_heroCount == 0 || g_heroes[0] == nullptr) return;
  const int32_t player = g_heroes[0]->getPlayerIndex();
  if (player < 0 || game->isTutorialInputHold()) return;
  SControllerState* record = game->getPlayerDeviceRecord(player);
  // The keys are handled before the controller record is needed, so they work for a player without
  // a device. With both keys down only Backspace fires, and there is no previous state to compare,
  // hence a call on every held frame.
  if (g_keyStates[kScanBackspace] != 0) {
    fire(eButtonBackSpace);
  } else if (g_keyStates[kScanSpace] != 0) {
    fire(eButtonSpaceBar);
  }
  if (record == nullptr) return;
  for (int32_t i = 0; i < kButtonEventCount; ++i) {
    const int32_t button = g_buttonEvents[i].controllerButton;
    // Keeps the table's number inside the button arrays before they are indexed.
    if (button < 0 || button >= kControllerButtonCount) continue;
    // Fires only on the change from up to down. States 0, 1, 1, 0, 1 on successive frames fire on
    // the second and the fifth. The argument is the event index i, not the controller button.
    if (record->buttons[button] != 0 && record->prevButtons[button] == 0) fire(i);
  }
}

CVector rotateByHeading(CActorBase* actor, const CVector& v) {
  // A null actor counts as heading 0, which returns the vector unchanged. A heading of a quarter
  // turn takes (1, 2, 0) to about (0, 2, -1).
  const float h = actor != nullptr ? actor->getOrient().y : 0.0f;
  const float c = std::cos(h);
  const float s = std::sin(h);
  return CVector(v.x * c + v.z * s, v.y, v.z * c - v.x * s);
}

CVector clampVectorLength(float maximum, const CVector& v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // The second test keeps a zero vector out of the division below, even when maximum is negative.
  // For (6, 8, 0) and maximum 5 the length is 10, k is 0.5 and the result (3, 4, 0).
  if (length <= maximum || length <= 0.0f) return v;
  const float k = maximum / length;
  return CVector(v.x * k, v.y * k, v.z * k);
}

// Player 0 is a real index too, so the result alone does not tell a missing hero from player 0.
int32_t getHeroPlayerIndex() {
  if (g_heroCount == 0 || g_heroes[0] == nullptr) return 0;
  return g_heroes[0]->getPlayerIndex();
}

CActorBase* CGame::pickRandomDistantActor(const char* className) {
  if (g_heroCount == 0) return nullptr;
  constexpr int32_t kReservoir = 12;
  struct SCandidate {
    CActorBase* actor;
    float distanceSq;
  };
  SCandidate held[kReservoir];
  int32_t count = 0;
  for (CActorBase* actor = actorList; actor != nullptr; actor = actor->getGameListNext()) {
    if (!CEntity::isOfType(actor, className) || asCharacter(actor) == nullptr || isHeroActor(actor)) continue;
    // The first matching actor in list order that is not created ends the search at once, without
    // using a random number.
    if (actor->getCreateStatus() == static_cast<uint32_t>(kActorNotCreated)) return actor;
    const CVector& at = actor->getPosition();
    // Becomes the squared distance to the closest hero or active view; an actor near any one of
    // them counts as near.
    float nearest = 9999979520.0f;
    for (int32_t i = 0; i < g_heroCount; ++i) {
      if (g_heroes[i] != nullptr) nearest = std::min(nearest, squaredDistance(at, g_heroes[i]->getPosition()));
    }
    for (int32_t i = 0; i < activeViewCount && i < kGameViewCount; ++i) {
      nearest = std::min(nearest, squaredDistance(at, g_gameViews[i].position));
    }
    // The first twelve are held; afterwards a drawn slot gives way to an
    // actor at least as far, so the held ones drift toward the far ones.
    if (count < kReservoir) {
      held[count++] = {actor, nearest};
    } else {
      // One random number is drawn for each candidate after the twelfth, and one more for the
      // final choice, so 13 candidates advance the generator twice.
      SCandidate& slot = held[randomStep() % kReservoir];
      if (nearest >= slot.distanceSq) slot = {actor, nearest};
    }
  }
  if (count == 0) return nullptr;
  return held[randomStep() % static_cast<uint32_t>(count)].actor;
}

void CGame::newDamageId(SDamageInfo* damage) {
  // The leading :: is needed: without it the name would find this member instead of the free
  // function that hands out ids.
  if (damage != nullptr) damage->id = ::newDamageId();
}

uint32_t CGame::getDamageInfoRef(SDamageInfo* damage) {
  return MirtoVirtualMachine::getObjectRef(damage, static_cast<int32_t>(sizeof(SDamageInfo)), &kDamageInfoType);
}

// Reverses getDamageInfoRef; both pass the same type descriptor, so change them together.
SDamageInfo* CGame::resolveDamageInfo(uint32_t ref) {
  return static_cast<SDamageInfo*>(MirtoVirtualMachine::getObject(ref, &kDamageInfoType));
}
