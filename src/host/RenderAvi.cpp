// F5: a video file of the current effect or of the whole timeline (not built yet).
#include "host/System.h"

void System::RenderAvi(FX* effect) { (void)effect; }
