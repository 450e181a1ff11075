/*
 * Maps FFmpeg sample formats to SDL ones by scanning a small table.
 */
#include "playback/audio_format_table.h"

const AudioFormatEntry g_audioFormatTable[] = {
    {AV_SAMPLE_FMT_U8, AUDIO_U8},
    {AV_SAMPLE_FMT_S16, AUDIO_S16LSB},
    {AV_SAMPLE_FMT_S32, AUDIO_S32LSB},
    {AV_SAMPLE_FMT_FLT, AUDIO_F32LSB},
    {AV_SAMPLE_FMT_NONE, 0},
};

SDL_AudioFormat LookupAudioFormat(AVSampleFormat format)
{
    // A row placed after the AV_SAMPLE_FMT_NONE entry would never be reached.
    for (const AudioFormatEntry* e = g_audioFormatTable; e->sampleFormat != AV_SAMPLE_FMT_NONE; ++e)
        if (e->sampleFormat == format)
            return e->sdlFormat;
    return 0;
}
