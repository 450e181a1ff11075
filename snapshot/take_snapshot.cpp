// Saving what the video area shows as a PNG file.
#include "engine/snapshot_control.h"
#include "engine/video_area.h"
#include "snapshot/file_writer.h"
#include "snapshot/png_encoder.h"
#include "snapshot/snapshot_name.h"

#include <ctime>

int SaveAreaSnapshot(CVideoArea& area, const SnapshotChooser& chooser, std::string& savedPath)
{
    // What is saved is the frame read now, before the save dialog appears;
    // a running mode goes on meanwhile.
    savedPath.clear();
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    if (!area.ReadBack(rgb, w, h))
        return 0;
    if (!chooser)
        return 0;
    const std::optional<std::string> path = chooser(SnapshotFileName(std::time(nullptr)));
    if (!path)
        return 1; // cancelled: nothing written
    std::vector<uint8_t> png;
    if (!EncodePng(rgb, w, h, png))
        return 0;
    if (!WriteFileReplacing(*path, png))
        return 0;
    savedPath = *path;
    return 1;
}
