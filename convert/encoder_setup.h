#pragma once
// Making the output streams' encoders (used by StartConversion).
class CMediaEngine;

// Sets the audio encoder context's parameters by the fixed rules.
bool SetupAudioEncoder(CMediaEngine& engine);
// After the audio encoder is open: refuses an encoder frame that does not
// fit the work buffers, and makes the frame that carries samples to it.
bool PrepareAudioFrame(CMediaEngine& engine);
// Whether the gathered (interleaved) audio needs the resampler.
bool NeedsResampler(const CMediaEngine& engine);
// Makes the resampler from the decoder's interleaved samples to the
// interleaved form of the encoder's format, rate and channels.
bool MakeResampler(CMediaEngine& engine);
// Lets the encoder pick its own thread count where it can use threads.
void UseAutomaticThreads(CMediaEngine& engine);
