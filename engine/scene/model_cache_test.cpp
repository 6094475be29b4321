// The model cache: sharing by name, references and slots, the full table,
// package chunks, flushing, reports and the shutdown check.
#include "scene/model_cache.h"
int dummyCacheTest;
