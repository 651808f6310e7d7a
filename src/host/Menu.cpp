// The developer viewer's right-button menu (not built yet: the right button does nothing).
#include "host/System.h"

void System::ShowMenu(int x, int y) {
  (void)x;
  (void)y;
}
