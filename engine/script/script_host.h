#pragma once

// What the script machine needs from the game that hosts it, kept narrow so
// that the machine builds and tests without the game base: the game base
// implements IMirtoHost and installs it at start-up. It also sets the frame
// step each frame (MirtoVirtualMachine::setFrameStep) and clears the event
// bindings' tolerance of missing functions once the first level's script has
// loaded (CEventBase::setTolerateMissingFunctions, event_command.h).
//
// Main thread only.

class IMirtoHost {
 public:
  /// A script run failed: the scheduler and the event bindings hand over
  /// the report text (message, and the failing frame's line when known).
  /// The game base keeps the level's first one.
  virtual void keepScriptError(const char* text) = 0;

 protected:
  ~IMirtoHost() = default;
};

/// Installs the host (not owned; null removes it).
void setMirtoHost(IMirtoHost* host);
IMirtoHost* getMirtoHost();

/// Hands text to the host's script-error report; dropped without a host.
void reportMirtoScriptError(const char* text);
