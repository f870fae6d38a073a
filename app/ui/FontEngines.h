#pragma once

namespace murmelo::FontEngines {

// Lets go of the font engines Qt keeps for the calling thread: the faces, their shaping tables
// and glyph caches, and the pages of the font files they map. Qt frees them only once they cost
// more than its font cache's floor of some megabytes, which a program that shows little text
// never reaches: the fonts a window used once stay for the process's life. Text drawn later loads
// what it needs again; engines still in use stay with their users. Nothing when this Qt has no
// such cache. Returns whether it had one to clear.
bool release();

}  // namespace murmelo::FontEngines
