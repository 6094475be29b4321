/*
 * Holds one shared set of character callbacks and forwards two lookups to them, answering
 * kNoSoftBody or null when the callback isn't set or the character is null.
 */
#include "level_actors/character_queries.h"

#include "base/core/seam_registry.h"

namespace {

SCharacterQueries g_queries;

}  // namespace

void setCharacterQueries(const SCharacterQueries& queries) { g_queries = queries; }

// The check needs both callbacks, though each lookup works with just its own.
const CSeamRegistration kCharacterQueriesSeam("the character queries", [] {
  return g_queries.softBodyState != nullptr && g_queries.ownView != nullptr;
});

int32_t characterSoftBodyState(CActorBase* character) {
  return g_queries.softBodyState != nullptr && character != nullptr ? g_queries.softBodyState(character)
                                                                     : kNoSoftBody;
}

CBaseView* characterOwnView(CActorBase* character) {
  return g_queries.ownView != nullptr && character != nullptr ? g_queries.ownView(character) : nullptr;
}
