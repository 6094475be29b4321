#pragma once

// Parsers behind the value entry dialogs of CEditorTools (editor_tools.h),
// kept apart so that their rules can be checked without a dialog. Each
// answers false when the text does not hold a value of its kind; ranges of
// the C types are checked while parsing.

#include <cstdint>

/// An optionally signed decimal integer after optional blanks ("%d").
bool parseEditorInt(const char* text, int32_t* value);
/// A number as "%f" reads one.
bool parseEditorDouble(const char* text, double* value);
/// Three numbers separated by any run of blanks and commas.
bool parseEditorVector(const char* text, float* vector);
/// Three integers separated as above (colour components, not range-checked).
bool parseEditorTriple(const char* text, int32_t* values);
