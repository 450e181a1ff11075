#include "engine/media_engine.h"

#include "engine/clocks.h"
#include "engine/io_interrupt.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {
// SDL's subsystem counts are not atomic: start-up and shut-down are
// serialised across engines.
std::mutex g_sdlInitMutex;

bool PathExists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The input's soundtracks' streams, in its order.
std::vector<int> Soundtracks(const CMediaInput& input)
{
    std::vector<int> streams;
    for (const CMediaInput::AudioTrack& track : input.AudioTracks())
        streams.push_back(track.stream);
    return streams;
}
} // namespace

CMediaEngine::CMediaEngine()
    : m_input(InputInterrupt(m_record), [this] { return m_area.ShownRect(); }), m_area(m_input)
{
    g_pEngine = this;
    // FFmpeg's messages are never printed; the last error line is kept to
    // say why something failed.
    CaptureFFmpegLog();
    {
        std::lock_guard<std::mutex> lock(g_sdlInitMutex);
        // Signals belong to the application, not to SDL.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // Pictures reach the renderer already scaled to the area's size, so
        // it only copies them and blends the watermark: the software
        // renderer on the window system's own framebuffer does that without
        // loading a GL driver (a software GL costs ~60 MiB and threads of
        // its own). The environment (SDL_RENDER_DRIVER) can still choose.
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        // One at a time, so that a machine without a display still gets
        // its timer and audio.
        SDL_InitSubSystem(SDL_INIT_TIMER);
        SDL_InitSubSystem(SDL_INIT_AUDIO);
        SDL_InitSubSystem(SDL_INIT_VIDEO);
    }
    CreateWatermark();
}

CMediaEngine::~CMediaEngine()
{
    Release();
    if (g_pEngine == this)
        g_pEngine = nullptr;
}

void CMediaEngine::Release()
{
    if (m_bReleased)
        return;
    m_bReleased = true;
    // Whatever sits in the input's or output's I/O gives up from now on.
    BeginIoRelease(m_record);
    StopPlayback();
    StopConversion();
    CloseInput();

    m_area.Release();

    if (m_pPlayback)
        m_pPlayback->CloseAudioDevice();
    m_input.FreeAudioBuffer();
    m_area.FreeWatermark();
    {
        std::lock_guard<std::mutex> lock(g_sdlInitMutex);
        SDL_Quit();
    }
}

void CMediaEngine::ResetPositions()
{
    m_record.outputPosUs = 0;
    m_record.playPosUs = 0;
}

bool CMediaEngine::OpenInput(const std::string& path)
{
    StopPlayback();
    StopConversion();
    CloseInput();
    BeginReport(m_record);
    if (!m_area.VideoWindow())
        return ReportFailure(m_record, CReason::OpenNoVideoArea);
    // A failed open leaves nothing half open behind: a later Start then
    // finds no input and refuses.
    CMediaInput::OpenFault fault;
    bool ok = true;
    if (!m_input.Open(path, fault))
        ok = fault.reason == CReason::None ? ReportOpenError(m_record, fault.averror)
                                           : ReportFailure(m_record, fault.reason, fault.subject);
    ok = ok && (ShowFirstPicture() || ReportFailure(m_record, CReason::OpenNoPicture));
    if (ok && !m_input.FinishOpen())
        ok = ReportOpenError(m_record, AVERROR(ETIMEDOUT));
    if (!ok)
        CloseInput();
    return ok;
}

bool CMediaEngine::ShowFirstPicture()
{
    if (!m_input.VideoDecoder()) {
        m_area.ShowIdlePicture();
        return true;
    }
    if (!m_area.CreateVideoTexture())
        return false;
    bool gotPicture = false;
    if (!m_input.DecodeFirstPicture(gotPicture))
        return false;
    if (!gotPicture)
        return true;
    if (!m_area.ScaleToDisplay())
        return false;
    bool presented = false;
    m_area.PresentDisplayPicture(&presented);
    return presented;
}

void CMediaEngine::CloseInput()
{
    m_copySamples.clear();
    m_bCopySamplesRead = false;
    m_area.ResetDisplayScaler();
    m_area.DestroyVideoTexture();
    m_input.Close();
}

bool CMediaEngine::RewindInput()
{
    if (!m_input.Format())
        return false;
    // A new run touches the input only once the previous play run's threads
    // and audio callback are gone.
    if (!JoinEndedPlayback())
        return false;
    ++m_record.runNumber;
    return m_input.Rewind();
}

int CMediaEngine::StartPlayback()
{
    // The input has one reader at a time: never play while converting.
    if (!InputFormat() || Converting())
        return 0;
    if (VideoDecoder() && (!HasDecodeFrame() || !m_input.SourcePicture().HasBuffer()))
        return 0;
    // The previous runs end completely first: a play run is stopped and
    // joined, a conversion that ended by itself is joined.
    StopPlayback();
    StopConversion();
    if (InputUsedUp()) {
        BeginReport(m_record);
        ReportFailure(m_record, CReason::StartInputUsedUp);
        return 0;
    }
    if (!RewindInput())
        return 0;
    // What FFmpeg says from here on belongs to this run's report.
    BeginReport(m_record);
    m_record.playStatus = CRunStatus::Done;
    m_pPlayback = MakePlayback(m_input, m_area, m_record, m_record.runNumber.load());
    switch (m_pPlayback->Start()) {
    case CPlayControl::StartResult::Started:
        UpdatePlayBar();
        return 1;
    case CPlayControl::StartResult::Refused:
        m_pPlayback.reset();
        return 0;
    case CPlayControl::StartResult::Failed:
        break;
    }
    StopPlayback();
    return 0;
}

int CMediaEngine::StopPlayback()
{
    if (!m_pPlayback)
        return 1;
    // Every waiter of the run wakes, and the reader in the input's I/O.
    BeginIoStop(m_record);
    m_pPlayback->Stop();
    CRunStatus status = m_record.playStatus.load();
    KeepFirst(status, m_pPlayback->Status());
    m_record.playStatus = status;
    m_pPlayback.reset();
    EndIoStop(m_record);
    UpdatePlayBar();
    return 1;
}

void CMediaEngine::UpdatePlayBar()
{
    CPlayBar bar;
    const int64_t length = InputDurationUs();
    bar.on = Playing() && HasMarks() && VideoStreamIndex() >= 0 && length > 0;
    if (bar.on) {
        bar.lengthUs = length;
        bar.inUs = InMarkUs();
        bar.outUs = OutMarkUs();
    }
    m_area.SetPlayBar(bar);
}

bool CMediaEngine::JoinEndedPlayback()
{
    if (Playing())
        return false;
    // The run has posted its end; what is left of it is joined here.
    StopPlayback();
    return true;
}

// A decoder that the input really opened, with what decoding needs.
bool CMediaEngine::VideoInputReady() const
{
    const std::unique_lock<std::mutex> lock = m_area.LockDisplay();
    return m_input.VideoDecoderOpen() && m_input.VideoStreamIndex() >= 0 && m_input.Format() &&
           m_input.HasDecodeFrame() && m_input.SourcePicture().HasBuffer() && m_area.DisplayReady();
}

bool CMediaEngine::AudioInputReady() const
{
    const CMediaInput::PcmFormat pcm = m_input.AudioOutputFormat();
    return m_input.AudioDecoderOpen() && m_input.AudioStreamIndex() >= 0 && m_input.Format() &&
           av_get_bytes_per_sample(pcm.format) > 0 && pcm.channels > 0 && pcm.rate > 0;
}

int64_t CMediaEngine::MarkedDurationUs() const
{
    const int64_t duration = m_input.InputDurationUs();
    const CCutMarks& marks = m_input.Marks();
    if (!marks.Any())
        return duration;
    const int64_t from = marks.InUs() != AV_NOPTS_VALUE ? marks.InUs() : 0;
    int64_t to = marks.OutUs() != AV_NOPTS_VALUE ? marks.OutUs() : duration;
    if (duration > 0)
        to = std::min(to, duration);
    return to > from ? to - from : 0;
}

int CMediaEngine::StartConversion(const char* videoName, const char* audioName, const std::string& outputPath)
{
    // Refusals first: nothing is touched for them. Play mode decodes the
    // same input, so the two never run together.
    BeginReport(m_record);
    if (!m_pOutFormat || outputPath.empty() || PathExists(outputPath) || Playing() || InputUsedUp())
        return RefuseStart(*this, videoName, audioName, outputPath);
    // A conversion still running is stopped and has made its own report:
    // this run's begins afresh, not marked stopped by it (the stop was that
    // run's, and that run's state is gone with its join).
    if (StopConversion())
        BeginReport(m_record);
    if (!videoName && !audioName)
        return RefuseStart(*this, videoName, audioName, outputPath);
    const bool copyAudio = audioName && std::strcmp(audioName, kCopyEncoderName) == 0;
    if ((videoName && !VideoInputReady()) || (audioName && !AudioInputReady()))
        return RefuseStart(*this, videoName, audioName, outputPath);

    m_record.convertShownPictures = 0;
    m_record.cutFromStart = false;
    m_record.cutHeldSoundUs = 0;
    m_record.copyFromUs = AV_NOPTS_VALUE;
    std::unique_ptr<CConvertControl> conversion =
        MakeConversion(m_input, m_area, m_record, m_pOutFormat, m_displayRefreshHz.load());
    // The soundtracks' first packets try which of them go as they are.
    const CopySamples* samples = copyAudio ? ReadCopySamplesOnce() : nullptr;
    bool started = conversion->Build(videoName, audioName, outputPath, samples);
    if (started && conversion->EncodesVideo())
        m_input.RenewVideoDecoder();
    started = started && RewindInput();
    if (started) {
        // Held here while it runs; its running flag is raised before the
        // thread exists, so that a stop in between is never lost.
        m_pConversion = std::move(conversion);
        started = m_pConversion->Start();
        if (!started)
            conversion = std::move(m_pConversion);
    }
    if (!started) {
        ReportFailure(m_record, CReason::StartFailed);
        conversion->GiveUp();
        return 0;
    }
    return 1;
}

int CMediaEngine::StopConversion()
{
    if (!m_pConversion)
        return 0;
    m_pConversion->Stop();
    // Joined: nothing reaches the run's state any more.
    m_pConversion.reset();
    return 1;
}

const CopySamples* CMediaEngine::ReadCopySamplesOnce()
{
    // An input read through a pipe cannot be read from its start a second
    // time: what the trial read would be missing from the conversion.
    if (!m_input.Format() || m_input.HasStreamInput() || m_input.UsedUp())
        return nullptr;
    if (!m_bCopySamplesRead) {
        m_bCopySamplesRead = true;
        // Reading fails by design on streams that give nothing; the log
        // explains nothing the user did.
        CFFmpegLogMuted muted;
        if (!ReadCopySamples(m_input.Path(), m_input.VideoStreamIndex(), Soundtracks(m_input), m_copySamples))
            m_copySamples.clear();
    }
    return &m_copySamples;
}

CCopyFit CMediaEngine::FindCopyFit()
{
    if (!m_pOutFormat)
        return {};
    const CopySamples* samples = ReadCopySamplesOnce();
    if (!samples)
        return {};
    // Trials fail by design; their messages explain nothing the user did.
    CFFmpegLogMuted muted;
    return ::FindCopyFit(m_pOutFormat, m_input.Format(), m_input.VideoStreamIndex(), Soundtracks(m_input),
                         m_input.AudioStreamIndex(), *samples);
}
