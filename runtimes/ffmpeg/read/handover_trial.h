// How the thread that decodes ahead hands a picture to the thread that
// converts it: a reference to the decoder's own picture, or a copy
// (picture_copy.h). Which is faster depends on where the two threads run:
// on cores that share a cache a reference costs nothing, and the copy is
// work the decoding thread does on top; on cores that share none (where a
// virtual machine's vCPUs sit is up to its host, and changes while a
// program runs) the decoder waits on the converting core for every line it
// writes into its buffers, a quarter of its time, and a copy costs less.
// So the reading tries both in turn, a few dozen frames each, keeps the
// one that read the frames at the faster pace, and tries again every few
// hundred frames.
#ifndef TESSRA_FFMPEG_HANDOVER_TRIAL_H
#define TESSRA_FFMPEG_HANDOVER_TRIAL_H

namespace ffrt {

class handover_trial {
  public:
    // Whether the next frame is handed over as a copy.
    bool copies() const;
    // The seconds from the start of the frame just handed over to the
    // start of the next: its reading, decoding and handing over, or the
    // wait for the converting thread, whichever is longer.
    void took(double seconds);

  private:
    int frame_ = 0;        // of the current round
    double spent_[2] = {}; // by references, by copies, in the round's trial
    bool copies_chosen_ = true;
};

} // namespace ffrt

#endif
