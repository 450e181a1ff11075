#include "playback/audio_switch.h"
#include "engine/decoder_open.h"
#include "playback/playback.h"

#include <algorithm>

void OfferAudioSwitch(CPlayback& run, int& fedStream, uint32_t serial)
{
    const std::optional<int> stream = run.m_playRun.TakeAudioSwitch();
    const AVFormatContext* input = run.m_input.Format();
    if (!stream || *stream == fedStream || *stream < 0 || !input || *stream >= static_cast<int>(input->nb_streams))
        return;
    // The reader owns the input's streams while the run reads.
    const AVStream* st = input->streams[*stream];
    CodecContextPtr decoder = OpenStreamDecoder(st, 0);
    if (!decoder)
        return;
    fedStream = *stream;
    std::lock_guard<std::mutex> lock(run.m_audioSwitchMutex);
    run.m_audioSwitch.serial = serial;
    run.m_audioSwitch.decoder = std::move(decoder);
    run.m_audioSwitch.timeBase = st->time_base;
}

void TakeAudioSwitch(CPlayback& run, uint32_t serial)
{
    CodecContextPtr decoder;
    AVRational timeBase{0, 1};
    {
        std::lock_guard<std::mutex> lock(run.m_audioSwitchMutex);
        if (!run.m_audioSwitch.decoder || run.m_audioSwitch.serial != serial)
            return;
        decoder = std::move(run.m_audioSwitch.decoder);
        timeBase = run.m_audioSwitch.timeBase;
    }
    run.m_input.SwapAudioDecoder(decoder, timeBase);
    // The first switch keeps the input's own decoder for the runs after
    // this one; a later one's decoder goes.
    if (!run.m_pInputAudioDec) {
        run.m_pInputAudioDec = std::move(decoder);
        run.m_inputAudioTb = timeBase;
    }
}

void GiveBackInputAudio(CPlayback& run)
{
    if (!run.m_pInputAudioDec)
        return;
    run.m_input.SwapAudioDecoder(run.m_pInputAudioDec, run.m_inputAudioTb);
    run.m_pInputAudioDec.reset();
}

int CPlayback::PlayedAudioTrack() const
{
    if (m_wantedAudioTrack >= 0)
        return m_wantedAudioTrack;
    return m_input.DefaultAudioTrack();
}

bool CPlayback::SwitchAudioTrack()
{
    const std::vector<CMediaInput::AudioTrack>& tracks = m_input.AudioTracks();
    if (!Running() || tracks.size() < 2 || !m_playRun.PlaysAudio())
        return false;
    const int next = (std::max(PlayedAudioTrack(), 0) + 1) % static_cast<int>(tracks.size());
    m_wantedAudioTrack = next;
    // The switch goes with a seek to where the run plays (or is about to):
    // the new sound starts there, the pictures go on from there.
    const std::optional<int64_t> pending = m_playRun.PendingSeek();
    const int64_t at = pending ? *pending : m_input.InputStartUs() + m_record.playPosUs.load();
    m_playRun.RequestAudioSwitch(tracks[next].stream);
    return Seek(at);
}
