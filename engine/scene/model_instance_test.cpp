#include "scene/model_instance.h"
int dummyInstanceTest;
