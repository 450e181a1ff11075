// The handoff between a copy and the decoder that shows its pictures: the
// copy's side never waits, whole GOPs are dropped when the taker is
// behind, and the end and an abort reach a waiting taker.
#include "convert/gop_handoff.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {
// A packet of size bytes whose first byte is tag; 'K' is a keyframe.
PacketPtr MakePacket(char tag, int size = 1)
{
    PacketPtr pkt(av_packet_alloc());
    if (!pkt || av_new_packet(pkt.get(), size) < 0)
        return nullptr;
    pkt->data[0] = static_cast<uint8_t>(tag);
    if (tag == 'K')
        pkt->flags |= AV_PKT_FLAG_KEY;
    return pkt;
}

// Puts one packet per letter; the packets are numbered by their place in
// letters (second byte), so that a taken packet says which it was.
void PutAll(CGopHandoff& h, const std::string& letters)
{
    for (size_t i = 0; i < letters.size(); ++i) {
        PacketPtr p = MakePacket(letters[i], 2);
        ASSERT_TRUE(p);
        p->data[1] = static_cast<uint8_t>(i);
        h.Put(p.get());
        EXPECT_NE(p->data, nullptr) << "the giver keeps its packet";
    }
}

// Takes count packets, or until the end: each packet as its place, "!"
// before one that came after a gap.
std::string Take(CGopHandoff& h, size_t count = SIZE_MAX)
{
    std::string taken;
    PacketPtr pkt(av_packet_alloc());
    bool restart = false;
    for (size_t i = 0; i < count && h.Take(pkt.get(), restart) == CGopHandoff::Taken::kPacket; ++i) {
        if (restart)
            taken += '!';
        taken += std::to_string(pkt->data[1]) + " ";
        av_packet_unref(pkt.get());
    }
    return taken;
}

CGopHandoff::Taken TakeOne(CGopHandoff& h)
{
    PacketPtr pkt(av_packet_alloc());
    bool restart = false;
    return h.Take(pkt.get(), restart);
}
} // namespace

TEST(GopHandoff, DropsWholeGopsWhenTheTakerIsBehind)
{
    struct Case {
        const char* name;
        size_t room;
        std::string put;   // K: a keyframe, P: any other packet
        std::string taken; // what the taker gets, in this order
        size_t count;      // packets of it
    };
    const Case cases[] = {
        {"room enough", 8, "KPP", "0 1 2 ", 3},
        // Nothing before the first keyframe can be decoded.
        {"from the first keyframe", 8, "PPKPP", "2 3 4 ", 3},
        // Full: the rest of the GOP goes; the next keyframe starts afresh.
        {"full, then the next keyframe", 3, "KPPPPKP", "!5 6 ", 2},
        // A keyframe that finds no room replaces what waits.
        {"keyframe without room", 2, "KPKP", "!2 3 ", 2},
        // Two GOPs waiting: the taker, behind, skips the older one whole.
        {"a GOP behind", 8, "KPPKPP", "!3 4 5 ", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGopHandoff h(c.room, 1 << 20);
        PutAll(h, c.put);
        EXPECT_EQ(Take(h, c.count), c.taken);
        // Nothing else was left.
        h.End();
        EXPECT_EQ(TakeOne(h), CGopHandoff::Taken::kEnd);
    }
}

TEST(GopHandoff, EndHandsOutTheNewestKeyframeAndBytesBoundTheFill)
{
    // The end: the newest keyframe waiting, not the packets after it.
    {
        CGopHandoff h(16, 1 << 20);
        PutAll(h, "KPPKPP");
        h.End();
        EXPECT_EQ(Take(h), "!3 ");
    }
    // Bytes: a packet that would pass the bound is dropped with its GOP;
    // a single large keyframe still goes in when nothing waits.
    {
        CGopHandoff h(16, 100);
        PacketPtr big = MakePacket('K', 400);
        big->data[1] = 0;
        h.Put(big.get());
        PacketPtr p = MakePacket('P', 2);
        p->data[1] = 1;
        h.Put(p.get());
        h.End();
        EXPECT_EQ(Take(h), "0 ");
    }
}

TEST(GopHandoff, AbortAndEndWakeAWaitingTaker)
{
    for (bool abort : {true, false}) {
        SCOPED_TRACE(abort ? "abort" : "end");
        CGopHandoff h(8, 1 << 20);
        CGopHandoff::Taken result = CGopHandoff::Taken::kPacket;
        std::thread taker([&] {
            PacketPtr pkt(av_packet_alloc());
            bool restart = false;
            result = h.Take(pkt.get(), restart);
        });
        // Whether the taker waits yet or not, it ends.
        if (abort)
            h.Abort();
        else
            h.End();
        taker.join();
        EXPECT_EQ(result, abort ? CGopHandoff::Taken::kAborted : CGopHandoff::Taken::kEnd);
        // Afterwards nothing more is taken in.
        PutAll(h, "KP");
        EXPECT_EQ(TakeOne(h), result);
    }
}
