#pragma once
class CMediaEngine;

// Releases everything a conversion set up: encoders, output context and
// byte stream, conversion picture, scaler, resampler and frames. Safe on
// any part being absent; every reference is cleared.
void ReleaseOutput(CMediaEngine& engine);
