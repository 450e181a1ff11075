// The video thread: decode, convert, pace, present; and its teardown.
#include "engine/clocks.h"
#include "engine/media_engine.h"
#include "platform/tick.h"
#include "playback/pacing.h"

#include <algorithm>

namespace {
// Longest single sleep: a stop is seen within this time even while a
// far-off picture is waited for.
constexpr int64_t kWaitSliceMs = 20;

void TakeReference(CPacer& pacer)
{
    pacer.TakeReference(GetTickCount(), g_videoClockMs);
}

// Waits until the picture in m_srcPicture is due; false when a stop came.
// The wait is reckoned once, as the rule says, and slept in slices.
bool WaitUntilDue(CMediaEngine& e, const CPacer& pacer)
{
    const uint32_t start = GetTickCount();
    const int64_t wait = pacer.WaitMs(start, g_videoClockMs, g_audioClockMs, g_bVideoAltTs, g_bAudioAltTs,
                                      e.m_audioStream >= 0);
    for (int64_t left = wait; left > 0; left = wait - static_cast<uint32_t>(GetTickCount() - start)) {
        SDL_Delay(static_cast<Uint32>(std::min(left, kWaitSliceMs)));
        if (!ReadFlag(e.m_csPlay, e.m_bPlaying))
            return false;
    }
    return true;
}

// Converts, paces and presents the decoded picture. 1: shown; otherwise
// the thread's status (0 stopped, -3 conversion, -4 present).
int ShowPicture(CMediaEngine& e, CPacer& pacer)
{
    if (!e.m_pDispSws || !e.ConvertPicture(e.m_srcPicture, e.m_dispPicture, e.m_pDispSws.get(), e.m_srcH))
        return -3;
    if (!ReadFlag(e.m_csPlay, e.m_bPlaying))
        return 0;
    if (!WaitUntilDue(e, pacer))
        return 0;
    // The reference is the moment the picture goes up, so the time spent
    // presenting counts against the next wait instead of adding to every
    // picture's period.
    CPacer shownAt;
    TakeReference(shownAt);
    bool presented = false;
    if (!e.PresentPicture(&e.m_dispPicture, &presented) || !presented)
        return -4;
    ++e.m_presentedPictures;
    NotePlayPosition(e, e.m_srcPicturePts);
    pacer = shownAt;
    return 1;
}

// Shows every picture the decoder still holds. 1 when all were shown.
int ShowRemainingPictures(CMediaEngine& e, CPacer& pacer, bool gotPicture)
{
    while (gotPicture) {
        const int shown = ShowPicture(e, pacer);
        if (shown != 1)
            return shown;
        if (!e.ReceiveVideoPicture(gotPicture))
            return -2;
    }
    return 1;
}

int PlayVideo(CMediaEngine& e)
{
    PacketPtr pkt(av_packet_alloc());
    if (!pkt)
        return -1;
    CPacer pacer;
    TakeReference(pacer);
    for (;;) {
        if (!ReadFlag(e.m_csPlay, e.m_bPlaying))
            return 0;
        bool gotPicture = false;
        if (!e.m_videoQueue.Get(pkt.get())) {
            // The stream has run out: the pictures the decoder holds back
            // are shown before the end.
            if (!e.DecodeVideoPacket(nullptr, gotPicture))
                return -2;
            const int shown = ShowRemainingPictures(e, pacer, gotPicture);
            return shown == 1 ? -1 : shown;
        }
        const bool decoded = e.DecodeVideoPacket(pkt.get(), gotPicture);
        av_packet_unref(pkt.get());
        if (!decoded)
            return -2;
        if (!gotPicture) {
            TakeReference(pacer);
            continue;
        }
        const int shown = ShowRemainingPictures(e, pacer, gotPicture);
        if (shown != 1)
            return shown;
    }
}

void TearDown(CMediaEngine& e)
{
    WriteFlag(e.m_csPlay, e.m_bPlaying, false);
    if (e.m_pAudioDecCtx)
        e.CloseAudioDevice();
    if (e.m_pReadThread) {
        WriteFlag(e.m_csRead, e.m_bReading, false);
        e.m_pReadThread.Wait();
    }
    e.m_videoQueue.Flush();
    e.m_audioQueue.Flush();
    if (e.m_pVideoDecCtx)
        avcodec_flush_buffers(e.m_pVideoDecCtx.get());
    if (e.m_pAudioDecCtx)
        avcodec_flush_buffers(e.m_pAudioDecCtx.get());
    PostMessage(e.m_hNotifyWnd, WM_PLAY_FINISHED);
}
} // namespace

int CMediaEngine::VideoThread(void*)
{
    CMediaEngine* e = g_pEngine;
    if (!e || !e->m_wnd || !e->m_wnd->NativeHandle() || !e->m_pVideoDecoder)
        return 0;
    // The run flag was raised by StartPlayback, before this thread existed.
    const int status = PlayVideo(*e);
    TearDown(*e);
    return status;
}
