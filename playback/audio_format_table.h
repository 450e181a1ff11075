#pragma once
#include <SDL.h>
extern "C" {
#include <libavutil/samplefmt.h>
}

struct AudioFormatEntry {
    AVSampleFormat sampleFormat;
    SDL_AudioFormat sdlFormat;
};

// FFmpeg sample formats paired with SDL audio formats, ending with
// AV_SAMPLE_FMT_NONE. Only packed formats appear: decoded audio is
// delivered interleaved.
extern const AudioFormatEntry g_audioFormatTable[];

// SDL format of the first entry matching format; 0 when none does.
SDL_AudioFormat LookupAudioFormat(AVSampleFormat format);
