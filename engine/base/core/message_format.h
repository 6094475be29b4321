#pragma once

// Formatting of error and log texts.
//
// Their arguments are often names read from files, and a name in a file may
// be of any length. A text that does not fit its buffer must still say what
// went wrong, so such a text keeps its wording and cuts the long names
// instead: each keeps its start, followed by "...". Texts that fit are
// formatted exactly as the C library's vsnprintf formats them.
//
// Any thread; no heap (the fatal-error path may use it).

#include <cstdarg>
#include <cstdint>

/// What a cut name or text ends with.
constexpr const char* kMessageCutMark = "...";
/// The longest a %s argument is kept when a text has to be cut; the bound
/// halves down to kMessageNameShortest until the text fits.
constexpr int32_t kMessageNameLongest = 1024;
constexpr int32_t kMessageNameShortest = 16;

/// Formats as vsnprintf into out (size bytes, the NUL included). When the
/// whole text does not fit, every %s argument longer than a bound is cut to
/// its first bound - 3 characters followed by "...", with the bound going
/// from kMessageNameLongest down to kMessageNameShortest until the text fits;
/// a text that still does not fit (a very long format, or very many names) is
/// cut at its end, again ending in "...". Returns the characters written
/// without the NUL; -1, with out empty, for a format the C library rejects.
/// size must be at least 4.
int32_t formatMessageText(char* out, int32_t size, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));
int32_t formatMessageTextf(char* out, int32_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
