// F4: the scope saved as a numbered JPEG file (not built yet).
#include "host/System.h"

void System::TakeScreenshot() {}
