// Bitmap-font text output: two fonts built as GL display lists with the window.
#pragma once

class Timeline;

void BuildFonts(Timeline* timeline);
void DeleteFonts(Timeline* timeline);
