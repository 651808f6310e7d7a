// Commands of the developer viewer shared by the keys and the menu.
#pragma once

#include <string>

class Timeline;

// Space: the next mode (1 after the last one) of the effect on screen (Timeline::BlockOnScreen),
// kept by its block so it lasts; message "NAME: mode N". Nothing happens when no block playing
// now has modes.
void CycleMode(Timeline& timeline);
// Up/Down: speed of the tick clock by +-0.1 (never below 0); message "Speed 110%"
// (keys) or "Speed: 110%" (menu).
void ChangeSpeed(Timeline& timeline, double step, bool fromMenu);
// The OpenGL driver's vendor, renderer and extensions (two a line, tab between), then the
// extension descriptors the program registered and whether the driver lists each. False
// when the driver gives no strings (no current context).
bool GetGLCapabilities(std::string* text);
