// Saving what the video area shows as a PNG file.
#include "engine/media_engine.h"
#include "snapshot/file_writer.h"
#include "snapshot/png_encoder.h"
#include "snapshot/snapshot_name.h"

#include <ctime>

int CMediaEngine::TakeSnapshot()
{
    // What is saved is the frame read now, before the save dialog appears;
    // a running mode goes on meanwhile.
    m_strSavedSnapshot.clear();
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    if (!ReadVideoArea(rgb, w, h))
        return 0;
    if (!m_snapshotChooser)
        return 0;
    const std::optional<std::string> path = m_snapshotChooser(SnapshotFileName(std::time(nullptr)));
    if (!path)
        return 1; // cancelled: nothing written
    std::vector<uint8_t> png;
    if (!EncodePng(rgb, w, h, png))
        return 0;
    if (!WriteFileReplacing(*path, png))
        return 0;
    m_strSavedSnapshot = *path;
    return 1;
}
