#pragma once
// Sends what Qt has queued for the X server now: another X client (SDL on
// the display thread) then sees the effects, say a window's new size.
void FlushWindowSystem();
