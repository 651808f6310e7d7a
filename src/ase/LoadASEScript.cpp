/*
 * Defines the script's marker argument; the header's extern gives it external linkage.
 */
#include "ase/LoadASEScript.h"

const char kLoadASEFromMemory[] = "memory";
