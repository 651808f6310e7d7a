// The scene script: LoadASE.pl, carried as text (generated from it at build time with a line
// break only after its lines holding a "#"). Run in a PerlHost with the arguments (path of
// the scene file, "") or (the scene's text, kLoadASEFromMemory), it leaves the parsed tree in
// %main::hash.
#pragma once

extern const char g_strLOADASEPL[];

// The script's second argument when the first one is the scene text itself.
extern const char kLoadASEFromMemory[];
