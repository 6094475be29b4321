/*
 * Builds the table of names and functions through which start-up enters the fishing actor classes,
 * and hands that table to the game core. The table is a static local, so the pointer given to
 * installGameplayRegistrations stays valid after both functions have returned.
 */
#include "fishing/fishing_registrations.h"

#include "fishing/buoy.h"
#include "fishing/casting_power_indicator.h"
#include "fishing/fishing_reel.h"
#include "fishing/fishing_rod.h"
#include "fishing/hair_actor.h"
#include "fishing/line.h"
#include "fishing/lure.h"
#include "fishing/snag_volume.h"
#include "fishing/volume_light_actor.h"
#include "fishing/world_actors.h"
#include "hud/hud_sources.h"

const SStartupRegistration* getFishingRegistrations(int32_t& count) {
  // Rows run in this order, and the tests expect the first three names at indices 0 to 2, so a new
  // class belongs after them.
  static const SStartupRegistration kTable[] = {
      {"CLine", [] { CLine::registerClass(); }},
      {"CSnagVol", [] { CSnagVol::registerClass(); }},
      {"CLure", [] { CLure::registerClass(); }},
      {"CFishingReel", [] { CFishingReel::registerClass(); }},
      {"CFishingRod", [] { CFishingRod::registerClass(); }},
      {"CSoundActor", [] { CSoundActor::registerClass(); }},
      {"CAttachmentModel", [] { CAttachmentModel::registerClass(); }},
      {"CCastingPowerIndicator", [] { CCastingPowerIndicator::registerClass(); }},
      {"CBuoy", [] { CBuoy::registerClass(); }},
      {"CDrifter", [] { CDrifter::registerClass(); }},
      // The decoration classes register no properties: only their factories.
      {"CVolLite", [] { CVolLite::installClass(); }},
      {"CHair", [] { CHair::installClass(); }},
  };
  // The length is taken from the array itself, so adding a row needs no second edit: the twelve
  // rows here give 12.
  count = static_cast<int32_t>(sizeof kTable / sizeof kTable[0]);
  return kTable;
}

void installFishingRegistrations() {
  int32_t count = 0;
  const SStartupRegistration* table = getFishingRegistrations(count);
  installGameplayRegistrations(table, count);
  // The race map lists the buoys beside the boats.
  addHudRaceActorDescriber(describeBuoyForRace);
}
