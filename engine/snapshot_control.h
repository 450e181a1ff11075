#pragma once
// What the engine asks of snapshot/: saving what the video area shows.
#include <functional>
#include <optional>
#include <string>

class CVideoArea;

// Asks where to save; gets the proposed file name, returns the chosen full
// path or nothing when the user cancelled.
using SnapshotChooser = std::function<std::optional<std::string>(const std::string& proposedName)>;

// Reads the frame area shows now, asks chooser where it goes and writes it
// there as PNG; savedPath is the file written (empty when none). 1: saved,
// or cancelled; 0: failed (snapshot/take_snapshot.cpp).
int SaveAreaSnapshot(CVideoArea& area, const SnapshotChooser& chooser, std::string& savedPath);
