#include "entity/class_expression.h"

#include "base/core/string_utils.h"
#include "entity/entity.h"
#include "entity/entity_class.h"

// A recursive-descent evaluator over the text. evaluateExpression stops at a
// ')' or the end of the text without consuming either; the term that opened
// the parenthesis consumes the ')'. Every level of parentheses or negation
// counts towards kMaxClassExpressionDepth, so a hostile text can't exhaust
// the stack.

namespace {

constexpr int32_t kSyntaxError = -1;

struct SClassExpressionParser {
  const CEntityClassType* entry;
  const char* cursor;

  void skipBlanks() { cursor = skipWhitespace(cursor); }

  static bool isNameChar(char c) {
    return (g_charClass[static_cast<uint8_t>(c)] & (kCharLetter | kCharDigit)) != 0 || c == '_';
  }

  int32_t evaluateTerm(int32_t depth) {
    if (depth > kMaxClassExpressionDepth) return kSyntaxError;
    skipBlanks();
    const char c = *cursor;
    if (c == '(') {
      ++cursor;
      const int32_t value = evaluateExpression(depth + 1);
      if (value < 0) return value;
      if (*cursor != ')') return kSyntaxError;
      ++cursor;
      return value;
    }
    if (c == '!' || c == '~') {
      ++cursor;
      const int32_t value = evaluateTerm(depth + 1);
      if (value < 0) return value;
      return value > 0 ? 0 : 1;
    }
    if (c == '*') {
      ++cursor;
      return 1;
    }
    if (isNameChar(c)) {
      // Hashed as the class-name hash does, so that "CBlack_Crappie" names
      // the class registered under that name.
      uint32_t hash = 0;
      for (; isNameChar(*cursor); ++cursor) {
        if (*cursor != '_') hash = hashEntityClassNameStep(hash, static_cast<uint8_t>(foldChar(*cursor)));
      }
      return CEntityClassType::isA(entry, hash) ? 1 : 0;
    }
    return kSyntaxError;
  }

  int32_t evaluateExpression(int32_t depth) {
    int32_t value = 0;
    bool andNext = false;
    for (;;) {
      skipBlanks();
      const char c = *cursor;
      if (c == '\0' || c == ')') return value;
      if (c == '|' || c == '&') {
        andNext = c == '&';
        ++cursor;
        if (*cursor == c) ++cursor;
        continue;
      }
      const int32_t term = evaluateTerm(depth);
      if (term < 0) return term;
      if (andNext) {
        if (term == 0) value = 0;
      } else if (term > 0) {
        value = 1;
      }
      andNext = false;
    }
  }
};

}  // namespace

int32_t evalClassExpression(const CEntityClassType* entry, const char* text) {
  SClassExpressionParser parser{entry, text != nullptr ? text : ""};
  const int32_t value = parser.evaluateExpression(0);
  // A ')' left over at the outermost level closes nothing: the text after it
  // would otherwise be ignored without a word.
  if (value >= 0 && *parser.cursor == ')') return kSyntaxError;
  return value;
}

bool isValidClassExpression(const char* text) {
  if (text == nullptr || text[0] == '\0') return false;
  CEntityClassType dummy("dummy", nullptr, nullptr, 0, &CEntity::s_classType, 0);
  return evalClassExpression(&dummy, text) >= 0;
}

bool CEntity::isOfType(const CEntity* entity, const char* expression) {
  if (entity == nullptr || expression == nullptr) return false;
  return evalClassExpression(entity->getClassType(), expression) > 0;
}
