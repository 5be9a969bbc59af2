// FreedMemory: memory that large, short-lived work frees (a recording's frames and encoder, a
// closed movie's decoders and pictures) goes back to the system instead of staying with the
// process.
#pragma once

namespace zoetra::FreedMemory {

// Once, before any thread starts: blocks of a megabyte and more each get pages of their own, which
// go back to the system as the block is freed. The C library otherwise raises that bound to the
// largest block freed so far, so that after the first recording a frame's blocks come from the
// threads' heaps, which keep what is freed in them for good.
void giveLargeBlocksPagesOfTheirOwn();

// After such work ends: the free pages of every thread's heap go back to the system. Any thread.
void giveBack();

}  // namespace zoetra::FreedMemory
