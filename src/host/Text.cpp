// Bitmap fonts (built once text output is available; until then nothing is built).
#include "host/Text.h"

void BuildFonts(Timeline* timeline) { (void)timeline; }
void DeleteFonts(Timeline* timeline) { (void)timeline; }
