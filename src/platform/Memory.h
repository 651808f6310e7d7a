// Handing freed heap memory back to the system.
//
// The C library's allocator keeps the memory a program frees for its next requests. The
// software renderer allocates and frees large amounts every frame, differently for every
// effect; over a long run the free memory it leaves behind gets scattered through the heap,
// and the resident size grows loop after loop though nothing leaks. Releasing the free pages
// now and then keeps the resident size near what is really in use.
//
// Supported: glibc (malloc_trim). Elsewhere this does nothing.
#pragma once

namespace platform {

// Returns the whole free pages of the heap to the system; what is in use stays where it is.
// Takes a few milliseconds at most: call it where a short pause does not show (the timeline
// calls it at cuts).
void ReleaseFreedMemory();

}  // namespace platform
