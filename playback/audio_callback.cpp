// The audio callback: decoded PCM into the device's buffer, and the two
// ways the audio ends play mode.
#include "engine/clocks.h"
#include "engine/media_engine.h"

#include <algorithm>
#include <cstring>

namespace {
void ScheduleDeviceClose(CMediaEngine& e)
{
    // The device cannot be closed from its own callback: a timer does it.
    const uintptr_t opening = e.m_audioOpening.load();
    SDL_AddTimer(0, CMediaEngine::CloseAudioCallback, reinterpret_cast<void*>(opening));
}

// The audio has run out (A) or failed to decode (B).
void EndAudio(CMediaEngine& e, bool failed)
{
    e.m_bAudioFinished = true;
    if (e.m_pVideoDecCtx)
        WriteFlag(e.m_csPlay, e.m_bPlaying, false);
    // After a failure with video, the video thread's teardown closes the
    // device and posts the message.
    if (!failed || !e.m_pVideoDecCtx) {
        ScheduleDeviceClose(e);
        PostMessage(e.m_hNotifyWnd, WM_PLAY_FINISHED);
    }
}

// Refills m_pAudioBuf. False when the audio has ended (the ending was taken).
bool Refill(CMediaEngine& e)
{
    for (;;) {
        int bytes = 0;
        if (!e.ReceiveAudioSamples(bytes)) {
            EndAudio(e, true);
            return false;
        }
        if (bytes > 0)
            return true;
        if (e.m_bAudioDrained) {
            EndAudio(e, false);
            return false;
        }
        AVPacket* pkt = e.m_pAudioPacket.get();
        bool decoded = false;
        if (e.m_audioQueue.Get(pkt)) {
            decoded = e.DecodeAudioPacket(pkt, bytes);
            av_packet_unref(pkt);
        } else {
            // The stream has run out: the samples the decoder holds back
            // are played before the end.
            e.m_bAudioDrained = true;
            decoded = e.DecodeAudioPacket(nullptr, bytes);
        }
        if (!decoded) {
            EndAudio(e, true);
            return false;
        }
        NoteAudioPlayPosition(e, e.m_audioBufPts);
        if (bytes > 0)
            return true;
    }
}
} // namespace

void CMediaEngine::AudioCallback(void*, Uint8* stream, int len)
{
    CMediaEngine* e = g_pEngine;
    if (!e) {
        if (len > 0)
            std::memset(stream, 0, static_cast<size_t>(len));
        return;
    }
    while (len > 0) {
        if (e->m_bAudioFinished || !e->m_pAudioPacket) {
            std::memset(stream, 0, static_cast<size_t>(len)); // silence is zero bytes
            return;
        }
        if (static_cast<unsigned>(e->m_audioBufPos) >= static_cast<unsigned>(e->m_audioBufSize) && !Refill(*e))
            continue;
        const int n = std::min(e->m_audioBufSize - e->m_audioBufPos, len);
        std::memcpy(stream, e->m_pAudioBuf.get() + e->m_audioBufPos, static_cast<size_t>(n));
        stream += n;
        len -= n;
        e->m_audioBufPos += n;
    }
}

Uint32 CMediaEngine::CloseAudioCallback(Uint32, void* param)
{
    if (CMediaEngine* e = g_pEngine)
        e->CloseAudioDeviceOf(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(param)));
    return 0;
}
