// The progress panel shown while every effect loads at once (no loading picture).
#pragma once

#include <string>

class FX;

// The panel's text for an effect: "FX <name> <parameter> mode <mode>" and a line feed.
std::string LoadingLine(const FX& effect);

// Draws the panel centred in the current viewport over a black window: the text (up to its
// line feed) in font 0, and below it a bar filled to percent (0 .. 100).
void DrawLoadingPanel(const std::string& line, int percent);

// Panel layout in pixels.
namespace loadingpanel {
constexpr int kWidth = 320;
constexpr int kHeight = 72;
constexpr int kMargin = 12;      // text and bar inset from the panel's left edge
constexpr int kTextBaseline = 24;  // below the panel's top
constexpr int kBarBottom = 14;   // above the panel's bottom
constexpr int kBarHeight = 16;
constexpr int kBarWidth = kWidth - 2 * kMargin;
}  // namespace loadingpanel
