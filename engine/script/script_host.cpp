// The installed host of the script machine.

#include "script/script_host.h"

namespace {

IMirtoHost* g_mirtoHost = nullptr;

}  // namespace

void setMirtoHost(IMirtoHost* host) { g_mirtoHost = host; }

IMirtoHost* getMirtoHost() { return g_mirtoHost; }

void reportMirtoScriptError(const char* text) {
  if (g_mirtoHost != nullptr) g_mirtoHost->keepScriptError(text != nullptr ? text : "");
}
