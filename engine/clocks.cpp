#include "engine/clocks.h"

CMediaEngine* g_pEngine = nullptr;
