#pragma once

// What the game's start-up and shutdown ask of the engine services beyond
// the game object's own operations: each argument-free step by name, plus the
// few that answer (the video options dialog, the renderer, message boxes,
// splash drawing, latched presses). The default talks to the real services;
// steps whose owners have not landed do nothing. Tests install a recording
// fake.
//
// Main thread only.

#include <cstdint>

#include "base/core/engine_string.h"
#include "platform/video_options.h"

enum class EStartStep : int32_t {
  // start-up
  LogBanner,
  InstallPlaceholderTexture,
  UiColourDefaults,
  LoadMessageList,
  SetWindowedMode,
  CreateMainWindow,
  LoadStockMaterials,
  AllocTextureTable,
  ForceEndScene,
  ShutdownDrawing,
  RendererSetupHook,
  ResetTimeScale,
  InitSound,
  StartSockets,
  WriteDriverValue,
  SetStartHook,
  BuildHud,
  InitEffects,
  InitNetworkSession,
  LoadDeveloperTables,
  LoadLevelsList,
  LinkProfile,
  // shutdown
  ReleaseFoliage,
  ClearLoadingScreen,
  ReleaseHud,
  FreeMessages,
  FlushQuads,
  ShutdownEffects,
  UnloadSet,
  ShutdownSound,
  FreeTextureCache,
  DismountArchives,
  ReleaseSockets,
  CloseDevice,
  ShutdownNetworkSession,
  Count
};

/// The step's name as a recording shows it ("CreateMainWindow").
const char* startStepName(EStartStep step);

class IStartupPlatform {
 public:
  virtual ~IStartupPlatform() = default;
  virtual void runStep(EStartStep step);
  /// The start-up video options dialog (shown only when asked for); false
  /// when the player cancelled it.
  virtual bool runVideoOptions();
  /// Starts the renderer on the main window; false with its error text.
  virtual bool startRenderer(String& error);
  /// A message box; the answer (IDOK, IDCANCEL ...).
  virtual int32_t messageBox(const char* text, const char* caption, uint32_t style);
  /// Shows the mouse cursor: its display count goes up until it is 1 or more.
  virtual void showCursor();
  /// One splash frame: the whole screen cleared, the picture over it, presented.
  virtual void drawSplash(const char* texture);
  /// Polls input; true when any of the four controllers has a latched press,
  /// or a key or a mouse button (not the wheel) was pressed since the last
  /// input step; the presses are then cleared (taken).
  virtual bool takeLatchedPress();
};

/// The installed platform (the default when none is installed).
IStartupPlatform& startupPlatform();
/// Installs platform (null restores the default); not owned.
void setStartupPlatform(IStartupPlatform* platform);

/// The cards the video options dialog offers: the render system's adapters
/// and their modes, listed by starting the render system alone (before the
/// main window exists) and shutting it down again.
class CGameCardSource : public IVideoCardSource {
 public:
  bool enumerateCards(SDisplayCardInfo* cards, int32_t* count, char* error) override;
  /// Remembers the adapter the renderer creates its device on.
  void selectBoard(int32_t board) override;
};

/// The start-up's video options (what runVideoOptions runs, with the SDL
/// dialog host and the game's cards): the dialog is shown through host when
/// the settings file's "showDialog" asks for it or shiftHeld (Shift held as
/// the game starts), and the tool interface is not quiet. It starts from the settings in effect: a shadow-map resolution the
/// player never chose shows as the renderer draws it (Hideous on a software
/// renderer, which is learnt first) and stays not chosen unless the player
/// changes it. False when the player cancelled.
bool runGameVideoOptions(IVideoCardSource& cards, IDialogHost& host, bool shiftHeld);

/// The caption of the start-up boxes.
constexpr const char* kGameBoxTitle = "Orrinbrook: Vellicor";

/// One registration of the start-up table: a script type, an actor class or a
/// group of script functions, in the order start-up registers them.
struct SStartupRegistration {
  const char* name;
  void (*registerFunction)();
};
/// The table, in order; count receives its length. Base classes come before
/// the classes derived from them.
const SStartupRegistration* getStartupRegistrations(int32_t& count);
/// A further table that start-up runs after the core's: the registrations of
/// gameplay areas built above the game core (which cannot name them). Each
/// area adds its own table (one already installed is not added again); null
/// or a count of 0 removes them all. The tables are not copied.
void installGameplayRegistrations(const SStartupRegistration* table, int32_t count);
/// The installed gameplay table (null when none); count receives its length.
const SStartupRegistration* getGameplayRegistrations(int32_t& count);

/// The minimum processor: more than two logical processors at any clock, or
/// two at 2,147,483,648 Hz or more (compared in 64 bits).
bool meetsMinimumProcessor(int32_t logicalProcessors, uint64_t clockHz);
/// The low-swap warning's text for freeBytes of free page file, each piece
/// looked up in the message list.
String swapWarningText(uint64_t freeBytes);
