#pragma once

/// The game's main routine: start-up, the level sequence and shutdown.
/// Returns the process exit code.
int gameMain();
