#pragma once
// The fixed container table of the dialog's container list.
#include "engine/convert_control.h" // FindMuxer

#include <string>
#include <vector>

struct AVOutputFormat;

// Empties texts and appends the 18 container texts in display order.
void ListContainers(std::vector<std::string>& texts);
// The muxer names of those containers (each text up to its "("), in the
// same order.
std::vector<std::string> ContainerMuxerNames();
// FFmpeg's muxer of exactly this name; null when it has none.
