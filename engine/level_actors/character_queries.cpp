#include "level_actors/character_queries.h"

namespace {

SCharacterQueries g_queries;

}  // namespace

void setCharacterQueries(const SCharacterQueries& queries) { g_queries = queries; }

int32_t characterSoftBodyState(CActorBase* character) {
  return g_queries.softBodyState != nullptr && character != nullptr ? g_queries.softBodyState(character)
                                                                     : kNoSoftBody;
}

CBaseView* characterOwnView(CActorBase* character) {
  return g_queries.ownView != nullptr && character != nullptr ? g_queries.ownView(character) : nullptr;
}
