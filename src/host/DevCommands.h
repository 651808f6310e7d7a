// Commands of the developer viewer shared by the keys and the menu.
#pragma once

#include <string>

class Timeline;

// Space: the current effect's next mode (1 after the last one); message "NAME: mode N".
// Nothing happens without a current effect or when the effect has no modes.
void CycleMode(Timeline& timeline);
// Up/Down: speed of the tick clock by +-0.1 (never below 0); message "Speed 110%"
// (keys) or "Speed: 110%" (menu).
void ChangeSpeed(Timeline& timeline, double step, bool fromMenu);
// The OpenGL driver's vendor, renderer and extensions (two a line, tab between), then the
// extension descriptors the program registered and whether the driver lists each. False
// when the driver gives no strings (no current context).
bool GetGLCapabilities(std::string* text);
