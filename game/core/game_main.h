#pragma once

/// The game's main routine, called by the process entry (winMain) on the main
/// thread once the process is prepared: start-up, the level sequence and
/// shutdown. Takes no arguments (the command line is read by the entry).
/// Returns the process exit code: 0 after a normal end.
int gameMain();
