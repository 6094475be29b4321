#pragma once

/// The process entry: prepares the process (options, single running copy,
/// random seed, working folder, debug-log rotation), then runs the game's
/// main routine and returns the process exit code.
int winMain(int argc, char** argv, int (*gameMainRoutine)());
