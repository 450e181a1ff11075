// The handoff between a copy and the decoder that shows its pictures: the
// copy's side never waits, whole GOPs are dropped when the taker is
// behind, and an abort reaches a waiting (or pacing) taker.
#include "convert/gop_handoff.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <iterator>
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

// Takes count packets: each as its place, "!" before one that came after
// a gap.
std::string Take(CGopHandoff& h, size_t count)
{
    std::string taken;
    PacketPtr pkt(av_packet_alloc());
    bool restart = false;
    for (size_t i = 0; i < count && h.Take(pkt.get(), restart); ++i) {
        if (restart)
            taken += '!';
        taken += std::to_string(pkt->data[1]) + " ";
        av_packet_unref(pkt.get());
    }
    return taken;
}

// Whether nothing waits: a keyframe put now is taken next, without a gap
// (anything before it would be skipped, a gap).
bool NothingWaits(CGopHandoff& h)
{
    PacketPtr key = MakePacket('K', 2);
    key->data[1] = 200;
    h.Put(key.get());
    PacketPtr pkt(av_packet_alloc());
    bool restart = true;
    return h.Take(pkt.get(), restart) && !restart && pkt->data[1] == 200;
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
        EXPECT_TRUE(NothingWaits(h));
    }
}

TEST(GopHandoff, BytesBoundTheFill)
{
    // Room for one packet of 60 bytes and a small one: the second large
    // packet is dropped with the rest of its GOP.
    CGopHandoff h(16, 100);
    const struct {
        char kind;
        int size;
    } put[] = {{'K', 60}, {'P', 60}, {'P', 2}, {'K', 2}, {'P', 2}};
    for (size_t i = 0; i < std::size(put); ++i) {
        PacketPtr p = MakePacket(put[i].kind, put[i].size);
        p->data[1] = static_cast<uint8_t>(i);
        h.Put(p.get());
    }
    EXPECT_EQ(Take(h, 2), "!3 4 ");
    EXPECT_TRUE(NothingWaits(h));
    // A keyframe larger than the bound still goes in when nothing waits.
    PacketPtr big = MakePacket('K', 400);
    big->data[1] = 7;
    h.Put(big.get());
    EXPECT_EQ(Take(h, 1), "7 ");
}

TEST(GopHandoff, AbortWakesAWaitingTaker)
{
    // Waiting for a packet, or pacing itself until a time far off.
    for (bool pacing : {false, true}) {
        SCOPED_TRACE(pacing ? "pacing" : "taking");
        CGopHandoff h(8, 1 << 20);
        bool woken = false;
        std::thread taker([&] {
            PacketPtr pkt(av_packet_alloc());
            bool restart = false, keyframeWaits = true;
            woken = pacing ? h.WaitUntil(std::chrono::steady_clock::now() + std::chrono::hours(1), keyframeWaits)
                           : !h.Take(pkt.get(), restart);
        });
        // Whether the taker waits yet or not, it ends.
        h.Abort();
        taker.join();
        EXPECT_TRUE(woken);
        // Afterwards nothing more is taken in.
        PutAll(h, "KP");
        PacketPtr pkt(av_packet_alloc());
        bool restart = false;
        EXPECT_FALSE(h.Take(pkt.get(), restart));
    }
}

TEST(GopHandoff, PacingSaysWhetherAKeyframeWaits)
{
    CGopHandoff h(8, 1 << 20);
    bool keyframeWaits = true;
    EXPECT_FALSE(h.WaitUntil(std::chrono::steady_clock::now(), keyframeWaits));
    EXPECT_FALSE(keyframeWaits);
    PutAll(h, "KP");
    EXPECT_FALSE(h.WaitUntil(std::chrono::steady_clock::now(), keyframeWaits));
    EXPECT_TRUE(keyframeWaits);
    EXPECT_EQ(Take(h, 1), "0 ");
    EXPECT_FALSE(h.WaitUntil(std::chrono::steady_clock::now(), keyframeWaits));
    EXPECT_FALSE(keyframeWaits) << "only a P packet waits";
}
