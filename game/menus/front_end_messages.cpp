#include "menus/front_end_messages.h"

#include "core/game.h"

namespace {

FrontEndMessageHook g_hook = nullptr;

}  // namespace

void setFrontEndMessageHook(FrontEndMessageHook hook) { g_hook = hook; }

void showFrontEndMessage(const char* text, float seconds, int32_t slot) {
  if (g_hook != nullptr) {
    g_hook(text, seconds, slot);
    return;
  }
  if (CGame* game = getGame()) game->display(text, seconds, slot);
}
