#pragma once
class CMediaEngine;

// Exit status of a conversion that wrote no packet (stopped at once, or
// nothing decodable): its file has been removed.
constexpr int kConvertNothingWritten = -8;

// Releases everything a conversion set up: encoders, output context and
// byte stream, conversion picture, scaler, resampler and frames. Safe on
// any part being absent; every reference is cleared.
void ReleaseOutput(CMediaEngine& engine);
