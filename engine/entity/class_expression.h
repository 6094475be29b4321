#pragma once

// Class expressions: small boolean formulas over class names that actors,
// triggers and collision filters use to pick entities by class, e.g.
// "CActor & !CCharacter" or "(CFish | CBoat) & !CLMBass".
//
// Grammar, whitespace allowed before every term and operator:
//   term: '(' expression ')' | '!' term | '~' term | '*' | name
//   name: a letter, digit or underscore, then letters, digits and
//         underscores; true when the class or one of its ancestors has the
//         name's class-name hash (so case and underscores do not matter)
//   expression: terms joined by '|' / '||' and '&' / '&&', evaluated left to
//         right with no precedence (x | y & z is (x | y) & z); a term with
//         no operator before it joins as after '|'. The empty expression is
//         false.
// Results: 1 true, 0 false, -1 syntax error (a term that is none of the
// above, a missing ')', a ')' with no '(' before it, or nesting deeper than
// kMaxClassExpressionDepth).

#include <cstdint>

class CEntityClassType;

/// Deepest nesting of parentheses and negations an expression may use.
constexpr int32_t kMaxClassExpressionDepth = 64;

/// Evaluates the whole text against a class entry (a null entry satisfies no
/// name); a null text counts as empty. 1, 0 or -1 as above.
int32_t evalClassExpression(const CEntityClassType* entry, const char* text);

/// False for a null or empty text; otherwise whether the text parses (its
/// value against a throw-away class "dummy" derived from CEntity is not -1).
bool isValidClassExpression(const char* text);
