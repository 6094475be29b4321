#pragma once

// The debug output stream: the sink for diagnostic text (the fatal-error
// reporter, assertion dialogs, crash reports, the script thread table). It
// accepts everything and keeps nothing: nothing is shown, stored or sent.

#include <cstdint>

#include "base/io/stream.h"

class COutStreamDebug : public COutStream {
 public:
  constexpr COutStreamDebug() = default;

  /// Accepts the byte; 0.
  int32_t putChar(int32_t byte) override;
  /// Accepts the bytes; returns count (also when count is below 1).
  int32_t write(const void* buffer, int32_t count) override;
};

/// The one debug output stream; usable from program start (it is constant-
/// initialised, so also from static constructors) to exit, from any thread.
extern COutStreamDebug g_debugStream;
