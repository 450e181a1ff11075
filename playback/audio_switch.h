#pragma once
// Switching the soundtrack while playing. The dialog's thread asks for the
// next soundtrack together with a seek to where the run plays; the reader,
// which carries out the seek, opens the soundtrack's decoder and feeds its
// packets from the seek on; the audio callback takes the decoder over at
// the seek's mark, so that the new sound starts where the old one stopped.
#include <cstdint>

class CPlayback;

// The reader, in a seek numbered serial that it has carried out: when a
// switch was asked for, opens the decoder of its stream and offers it to
// the audio callback. fedStream: the stream whose packets go to the audio
// queue, moved to the new one when its decoder opened.
void OfferAudioSwitch(CPlayback& run, int& fedStream, uint32_t serial);

// The audio callback, at the mark of seek serial: plays the decoder the
// reader offered for that seek, if any.
void TakeAudioSwitch(CPlayback& run, uint32_t serial);

// The dialog's thread, once the run's device is closed: the input's own
// decoder goes back to the input.
void GiveBackInputAudio(CPlayback& run);
