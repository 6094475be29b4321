#include "menus/front_end_messages.h"

#include <gtest/gtest.h>

#include "core/game_test_support.h"

namespace {

class FrontEndMessages : public CGameTest {};

// The front end's messages stand over the yard's sky, trees and walls:
// the prompt, the name being typed and "Game deleted" each on its box.
TEST_F(FrontEndMessages, EverySlotsWordsStandOnTheirBox) {
  for (const int32_t slot : {eFrontEndSlotTopLeft, eFrontEndSlotCenter, eFrontEndSlotBottomCenter}) {
    SCOPED_TRACE(slot);
    showFrontEndMessage("Player_", -1.0f, slot);
    EXPECT_STREQ(cgame->messageSlots[slot].text, "Player_");
    EXPECT_TRUE(cgame->messageSlots[slot].boxed);
  }
}

}  // namespace
