// The script classes BoatRace and CastingChallenge with their globals. Every
// method first checks its object; a null one reports
// "<Class>::<method> - called on NULL object" with code -10 and does nothing.

#include "core/mini_games.h"

#include "base/core/engine_string.h"
#include "script/script_vm.h"

namespace {

// The primary template is left without a body, so using a native below with a class that has no
// specialization here fails to compile.
template <typename T>
struct SGameTraits;
template <>
struct SGameTraits<BoatRace> {
  // The script name of the class. It prefixes the error texts and is the name declareCommon
  // declares methods under, so it has to equal the string given to declareClass.
  static constexpr const char* kClass = "BoatRace";
};
template <>
struct SGameTraits<CastingChallenge> {
  static constexpr const char* kClass = "CastingChallenge";
};

// Fetches the object pointer from the argument block and reports a null one under the given method
// name. Callers just skip their work on null, since the error is already set.
template <typename T>
T* objectAt(CMirtoArgs& args, int32_t offset, const char* method) {
  auto* object = static_cast<T*>(args.getPointer(offset, static_cast<int32_t>(sizeof(T))));
  if (object == nullptr) setNullObjectError(SGameTraits<T>::kClass, method);
  return object;
}

// Methods with a result find their object after the result word.
template <typename T>
void initialize(CMirtoArgs& args) {
  // The words of this call are the result at offset 0, the object at 4 and numPlayers at 8.
  T* game = objectAt<T>(args, 4, "Initialize");
  if (game == nullptr) return;
  const int32_t count = args.getInt(8);
  const int32_t result = game->initialize(count);
  // Zero means the count was refused. A count of 5 gives "BoatRace::Initialize - player count 5
  // outside 1..4", and the result word is not set.
  if (result == 0) {
    String text;
    text.sprintf("%s::Initialize - player count %d outside 1..%d", SGameTraits<T>::kClass, count,
                 kMiniGameMaxPlayers);
    setNativeError(text.c_str(), kMirtoNativeErrorCode);
    return;
  }
  args.setInt(0, result);
}

template <typename T>
void saveScores(CMirtoArgs& args) {
  if (T* game = objectAt<T>(args, 0, "SaveScores")) game->saveScores(args.getInt(4));
}

// Checks the object and nothing else. The results appear through nextPlayer after the last turn.
template <typename T>
void displayScores(CMirtoArgs& args) {
  objectAt<T>(args, 0, "DisplayScores");
}

// The player argument that the script passes is not read; the game advances its own turn.
template <typename T>
void nextPlayer(CMirtoArgs& args) {
  if (T* game = objectAt<T>(args, 0, "NextPlayer")) game->nextPlayer();
}

template <typename T>
void getCurrentPlayer(CMirtoArgs& args) {
  if (T* game = objectAt<T>(args, 4, "GetCurrentPlayer")) args.setInt(0, game->currentPlayer);
}

template <typename T>
void getNumberOfPlayer(CMirtoArgs& args) {
  if (T* game = objectAt<T>(args, 4, "GetNumberOfPlayer")) args.setInt(0, game->playerCount);
}

void setPlayerWon(CMirtoArgs& args) {
  if (BoatRace* race = objectAt<BoatRace>(args, 0, "setPlayerWon")) race->setPlayerWon(args.getBool(4));
}

void terminateBoatRace(CMirtoArgs& args) {
  if (BoatRace* race = objectAt<BoatRace>(args, 0, "terminateBoatRace")) race->terminate();
}

// Answers 0 for a valid object, whatever InitialPoints holds.
void getBonusPoints(CMirtoArgs& args) {
  if (objectAt<CastingChallenge>(args, 4, "getBonusPoints") != nullptr) args.setInt(0, 0);
}

void getPerfectCastCombo(CMirtoArgs& args) {
  if (CastingChallenge* game = objectAt<CastingChallenge>(args, 4, "getPerfectCastCombo")) {
    args.setInt(0, game->perfectCastCombo);
  }
}

// A method declared with an int result must read its object at offset 4, a void one at 0, so a
// changed return type here needs a changed offset in the native.
template <typename T>
void declareCommon() {
  const char* name = SGameTraits<T>::kClass;
  MirtoVirtualMachine::declareNative(name, "int Initialize(int numPlayers)", initialize<T>);
  MirtoVirtualMachine::declareNative(name, "void SaveScores(int score)", saveScores<T>);
  MirtoVirtualMachine::declareNative(name, "void DisplayScores(int player)", displayScores<T>);
  MirtoVirtualMachine::declareNative(name, "void NextPlayer(int player)", nextPlayer<T>);
  MirtoVirtualMachine::declareNative(name, "int GetCurrentPlayer(int player)", getCurrentPlayer<T>);
  MirtoVirtualMachine::declareNative(name, "int GetNumberOfPlayer()", getNumberOfPlayer<T>);
}

}  // namespace

// Declares a class before its methods, and the globals after both classes. The sizes are the same
// sizeof values that objectAt asks for.
void registerMiniGameTypes() {
  constexpr int32_t kRaceSize = static_cast<int32_t>(sizeof(BoatRace));
  constexpr int32_t kCastingSize = static_cast<int32_t>(sizeof(CastingChallenge));
  MirtoVirtualMachine::declareClass("BoatRace", nullptr, kRaceSize);
  declareCommon<BoatRace>();
  MirtoVirtualMachine::declareNative("BoatRace", "void setPlayerWon(bool bWon)", setPlayerWon);
  MirtoVirtualMachine::declareNative("BoatRace", "void terminateBoatRace()", terminateBoatRace);
  MirtoVirtualMachine::declareClass("CastingChallenge", nullptr, kCastingSize);
  declareCommon<CastingChallenge>();
  MirtoVirtualMachine::declareNative("CastingChallenge", "int getBonusPoints(int InitialPoints)", getBonusPoints);
  MirtoVirtualMachine::declareNative("CastingChallenge", "int getPerfectCastCombo()", getPerfectCastCombo);
  MirtoVirtualMachine::declareGlobal("@BoatRace gBoatRace", &gBoatRaceObject, kRaceSize, nullptr, nullptr);
  MirtoVirtualMachine::declareGlobal("@CastingChallenge gCastingChallenge", &gCastingChallengeObject, kCastingSize,
                                     nullptr, nullptr);
}
