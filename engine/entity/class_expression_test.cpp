/*
 * Checks the three-way result of evalClassExpression (1 true, 0 false, -1 syntax error) and the
 * two functions built on it. The evaluator is first run on bare class entries, from single names
 * up to nesting at the depth limit. IsOfType then goes through entities, where 0 and -1 both come
 * out as false, while isValidClassExpression only separates -1 from the rest.
 */
#include "entity/class_expression.h"

#include <gtest/gtest.h>

#include <string>

#include "entity/entity_test_classes.h"

namespace {

using namespace entity_test;

// The precedence rows depend on the running value: for a boat, "CBoat | CFish & CProp" goes 1,
// stays 1 after CFish, then drops to 0 at "& CProp". Giving '&' precedence would leave it at 1.
TEST(ClassExpression, EvaluatesAgainstTheClassChain) {
  const struct {
    CEntityClassType* entry;
    const char* expression;
    int32_t expected;
  } cases[] = {
      // Single terms.
      {&g_prop, "*", 1},
      {&g_lmBass, "*", 1},
      {&g_prop, "", 0},
      {&g_prop, "   ", 0},
      {&g_prop, "CActor", 1},
      {&g_prop, "cactor", 1},
      {&g_prop, "CProp", 1},
      {&g_prop, "CEntity", 1},
      {&g_prop, "CCharacter", 0},
      {&g_prop, "CUnknown", 0},
      // Underscores belong to the name and, as in the class-name hash, do not count.
      {&g_menuStationStart, "CMenuStation_Start", 1},
      {&g_menuStationStart, "CMS_BStart & CMenuActor", 1},
      {&g_menuStationStart, "cmenustationstart", 1},
      {&g_prop, "CMenuStation_Start", 0},
      // Negation.
      {&g_prop, "!CCharacter", 1},
      {&g_prop, "~CCharacter", 1},
      {&g_prop, "!!CProp", 1},
      {&g_prop, "!*", 0},
      // And, or, doubled operators and blanks.
      {&g_prop, "CActor & !CCharacter", 1},
      {&g_lmBass, "CActor & !CCharacter", 0},
      {&g_prop, "CActor&&!CCharacter", 1},
      {&g_boat, "CFish | CBoat", 1},
      {&g_boat, "CFish||CBoat", 1},
      {&g_lmBass, "CFish | CBoat", 1},
      {&g_prop, "CFish | CBoat", 0},
      {&g_boat, "  CFish  |\tCBoat  ", 1},
      // No precedence: left to right.
      {&g_boat, "CBoat | CFish & CProp", 0},
      {&g_boat, "CFish & CProp | CBoat", 1},
      {&g_boat, "CBoat | (CFish & CProp)", 1},
      // A term without an operator joins as after a bar.
      {&g_boat, "CFish CBoat", 1},
      {&g_prop, "CFish CBoat", 0},
      // An operator with no term after it leaves the value alone.
      {&g_boat, "CBoat &", 1},
      {&g_boat, "| CBoat", 1},
      // Parentheses.
      {&g_lmBass, "(CFish | CBoat) & !CLMBass", 0},
      {&g_boat, "(CFish | CBoat) & !CLMBass", 1},
      {&g_prop, "()", 0},
      {&g_prop, "!(CFish | CBoat)", 1},
      // Syntax errors.
      {&g_prop, "(CFish", -1},
      {&g_prop, "CActor & (CFish", -1},
      {&g_prop, "CFish | ?", -1},
      {&g_prop, "!", -1},
      {&g_prop, "!?", -1},
      {&g_prop, "CFish)", -1},
      {&g_prop, "CActor) | CBoat", -1},
      {&g_prop, "-CActor", -1},
      // A null entry satisfies no name.
      {nullptr, "CEntity", 0},
      {nullptr, "*", 1},
  };
  // The rows share one expectation, so the class name and text are printed to identify a failing
  // row; the null entry needs its own label.
  for (const auto& c : cases) {
    EXPECT_EQ(evalClassExpression(c.entry, c.expression), c.expected)
        << (c.entry != nullptr ? c.entry->getName() : "null") << ": \"" << c.expression << "\"";
  }
}

TEST(ClassExpression, NullTextIsEmpty) { EXPECT_EQ(evalClassExpression(&g_prop, nullptr), 0); }

// The k-th parenthesis is met at depth k - 1, so with 64 of them the name is evaluated at depth
// 64, which still passes; a 65th puts it at 65 and fails.
TEST(ClassExpression, NestingIsBounded) {
  auto nested = [](int depth, const char* inner) { return std::string(depth, '(') + inner + std::string(depth, ')'); };
  EXPECT_EQ(evalClassExpression(&g_prop, nested(kMaxClassExpressionDepth, "CProp").c_str()), 1);
  EXPECT_EQ(evalClassExpression(&g_prop, nested(kMaxClassExpressionDepth + 1, "CProp").c_str()), -1);
  EXPECT_EQ(evalClassExpression(&g_prop, nested(100000, "CProp").c_str()), -1);
  // Negation recurses from term to term without passing through evaluateExpression, so the limit
  // has to hold on this path as well.
  EXPECT_EQ(evalClassExpression(&g_prop, (std::string(100000, '!') + "CProp").c_str()), -1);
}

TEST(ClassExpression, IsOfType) {
  CTestEntity prop(&g_prop);
  CTestEntity bass(&g_lmBass);
  EXPECT_TRUE(CEntity::isOfType(&prop, "*"));
  EXPECT_TRUE(CEntity::isOfType(&bass, "*"));
  EXPECT_FALSE(CEntity::isOfType(&prop, ""));
  EXPECT_TRUE(CEntity::isOfType(&prop, "CActor & !CCharacter"));
  EXPECT_FALSE(CEntity::isOfType(&bass, "CActor & !CCharacter"));
  // The missing ')' gives -1, so this fails if isOfType tests for nonzero instead of positive.
  EXPECT_FALSE(CEntity::isOfType(&bass, "(CFish"));
  EXPECT_FALSE(CEntity::isOfType(nullptr, "*"));
  EXPECT_FALSE(CEntity::isOfType(&prop, nullptr));
}

// Validity concerns syntax, not truth: "!CEntity" is 0 for the dummy class yet valid, and
// "CNotAClass" passes because names are not looked up in a registry.
TEST(ClassExpression, IsValidClassExpression) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"CFish | CBoat", true}, {"CFish | ?", false}, {"", false},          {"*", true},
      {"!CEntity", true},      {"(CFish", false},    {"CNotAClass", true}, {"CFish)", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isValidClassExpression(c.text), c.valid) << "\"" << c.text << "\"";
  EXPECT_FALSE(isValidClassExpression(nullptr));
}

}  // namespace
