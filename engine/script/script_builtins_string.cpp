// The methods of the built-in String type. The object of each is the script
// address of a String slot; a null or unmapped object answers 0, 0.0 or the
// empty text without an error.

#include <cstdlib>
#include <cstring>

#include "script/script_vm_state.h"

namespace {

// Block of every method: result slot at 0, object reference at 4, then the
// parameters from 8.
constexpr int32_t kResult = 0;
constexpr int32_t kObject = 4;
constexpr int32_t kFirstParameter = 8;

// The text of the method's String object; null for a null or unmapped object.
const uint8_t* objectSlot(const CMirtoArgs& args) {
  return static_cast<const uint8_t*>(args.getPointer(kObject, 4));
}

CMirtoString objectText(const uint8_t* slot) {
  uint32_t value;
  memcpy(&value, slot, 4);
  return CMirtoString::isValidValue(value) ? CMirtoString(value) : CMirtoString();
}

void stringLength(CMirtoArgs& args) {
  const uint8_t* slot = objectSlot(args);
  args.setInt(kResult, slot != nullptr ? objectText(slot).length() : 0);
}

void stringGetCharacter(CMirtoArgs& args) {
  const uint8_t* slot = objectSlot(args);
  if (slot == nullptr) {
    args.setString(kResult, "");
    return;
  }
  args.setString(kResult, objectText(slot).substring(args.getInt(kFirstParameter), 1));
}

void stringSubstring(CMirtoArgs& args) {
  const uint8_t* slot = objectSlot(args);
  if (slot == nullptr) {
    args.setString(kResult, "");
    return;
  }
  args.setString(kResult, objectText(slot).substring(args.getInt(kFirstParameter), args.getInt(kFirstParameter + 4)));
}

void stringLeft(CMirtoArgs& args) {
  const uint8_t* slot = objectSlot(args);
  const int32_t n = args.getInt(kFirstParameter);
  if (slot == nullptr || n < 1) {
    args.setString(kResult, "");
    return;
  }
  args.setString(kResult, objectText(slot).substring(0, n));
}

void stringRight(CMirtoArgs& args) {
  const uint8_t* slot = objectSlot(args);
  const int32_t n = args.getInt(kFirstParameter);
  if (slot == nullptr || n < 1) {
    args.setString(kResult, "");
    return;
  }
  const CMirtoString text = objectText(slot);
  const int32_t length = text.length();
  if (n >= length) {
    args.setString(kResult, text);
    return;
  }
  args.setString(kResult, text.substring(length - n, n));
}

void stringAtoi(CMirtoArgs& args) {
  const uint8_t* slot = objectSlot(args);
  args.setInt(kResult, slot != nullptr ? atoi(objectText(slot).c_str()) : 0);
}

void stringAtof(CMirtoArgs& args) {
  const uint8_t* slot = objectSlot(args);
  args.setFloat(kResult, slot != nullptr ? static_cast<float>(atof(objectText(slot).c_str())) : 0.0f);
}

}  // namespace

void declareMirtoStringMethods() {
  MirtoVirtualMachine::declareNative("String", "int length()", stringLength);
  MirtoVirtualMachine::declareNative("String", "String getCharacter(int N)", stringGetCharacter);
  MirtoVirtualMachine::declareNative("String", "String substring(int start, int run)", stringSubstring);
  MirtoVirtualMachine::declareNative("String", "String left(int n)", stringLeft);
  MirtoVirtualMachine::declareNative("String", "String right(int n)", stringRight);
  MirtoVirtualMachine::declareNative("String", "int atoi()", stringAtoi);
  MirtoVirtualMachine::declareNative("String", "float atof()", stringAtof);
}
