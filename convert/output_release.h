#pragma once
class CConversion;

// Releases everything a conversion set up: encoders, output context and
// byte stream, runs' plan and frames, keeping the byte stream's write
// error first. Safe on any part being absent; every reference is cleared.
void ReleaseOutput(CConversion& conversion);
