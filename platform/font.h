#pragma once
#include <string>

// File of the font that the system uses for the family "Arial" (a
// metric-compatible face such as Liberation Sans on Linux); empty when
// fontconfig finds no file at all.
std::string FindWatermarkFontFile();
