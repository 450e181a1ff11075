#include "engine/packet_queue.h"
#include "platform/tick.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {
// A packet whose payload is one byte holding tag.
PacketPtr MakePacket(uint8_t tag)
{
    PacketPtr pkt(av_packet_alloc());
    if (av_new_packet(pkt.get(), 1) < 0)
        return nullptr;
    pkt->data[0] = tag;
    return pkt;
}

void Fill(CPacketQueue& q, int n)
{
    for (int i = 0; i < n; ++i) {
        PacketPtr p = MakePacket(static_cast<uint8_t>(i));
        ASSERT_EQ(q.Put(p.get()), 1);
    }
}

uint32_t ElapsedSince(uint32_t start)
{
    return GetTickCount() - start;
}
} // namespace

TEST(PacketQueue, KeepsOrderAndMovesOwnership)
{
    CPacketQueue q;
    for (int i = 0; i < 5; ++i) {
        PacketPtr p = MakePacket(static_cast<uint8_t>(10 + i));
        ASSERT_EQ(q.Put(p.get()), 1);
        EXPECT_EQ(p->data, nullptr) << "the queue took the payload";
    }
    EXPECT_EQ(q.Count(), 5);
    PacketPtr out(av_packet_alloc());
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(q.Get(out.get()), 1);
        ASSERT_EQ(out->size, 1);
        EXPECT_EQ(out->data[0], 10 + i);
        av_packet_unref(out.get());
    }
    EXPECT_EQ(q.Count(), 0);
}

TEST(PacketQueue, PutCopiesPayloadThatIsNotOwned)
{
    CPacketQueue q;
    uint8_t borrowed[4] = {7, 7, 7, 7};
    PacketPtr p(av_packet_alloc());
    p->data = borrowed;
    p->size = sizeof borrowed;
    ASSERT_EQ(q.Put(p.get()), 1);
    borrowed[0] = 99; // the demuxer reuses its buffer
    PacketPtr out(av_packet_alloc());
    ASSERT_EQ(q.Get(out.get()), 1);
    EXPECT_NE(out->data, borrowed);
    EXPECT_EQ(out->data[0], 7);
}

TEST(PacketQueue, FullQueuePutSucceedsWhenAGetComesInTime)
{
    CPacketQueue q;
    Fill(q, CPacketQueue::kMaxCount);
    std::thread taker([&q] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        PacketPtr out(av_packet_alloc());
        EXPECT_EQ(q.Get(out.get()), 1);
    });
    PacketPtr extra = MakePacket(200);
    const uint32_t start = GetTickCount();
    EXPECT_EQ(q.Put(extra.get()), 1);
    EXPECT_LT(ElapsedSince(start), 450u);
    taker.join();
    EXPECT_EQ(q.Count(), CPacketQueue::kMaxCount);
}

TEST(PacketQueue, FullQueuePutFailsAfterItsWaitAndKeepsCount)
{
    CPacketQueue q;
    Fill(q, CPacketQueue::kMaxCount);
    PacketPtr extra = MakePacket(200);
    const uint32_t start = GetTickCount();
    EXPECT_EQ(q.Put(extra.get()), 0);
    EXPECT_GE(ElapsedSince(start), 490u);
    EXPECT_EQ(q.Count(), CPacketQueue::kMaxCount);
    ASSERT_NE(extra->data, nullptr) << "a refused packet stays the caller's";
    EXPECT_EQ(extra->data[0], 200);
}

TEST(PacketQueue, EmptyGetTimesOutWithoutTouchingTheRecord)
{
    CPacketQueue q;
    PacketPtr out(av_packet_alloc());
    out->stream_index = 42;
    const uint32_t start = GetTickCount();
    EXPECT_EQ(q.Get(out.get()), 0);
    EXPECT_GE(ElapsedSince(start), 45u);
    EXPECT_EQ(out->stream_index, 42);
    EXPECT_EQ(out->data, nullptr);
}

TEST(PacketQueue, WaitingGetIsWokenByPut)
{
    CPacketQueue q;
    std::thread producer([&q] {
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        PacketPtr p = MakePacket(5);
        EXPECT_EQ(q.Put(p.get()), 1);
    });
    PacketPtr out(av_packet_alloc());
    EXPECT_EQ(q.Get(out.get()), 1);
    ASSERT_EQ(out->size, 1);
    EXPECT_EQ(out->data[0], 5);
    producer.join();
}

TEST(PacketQueue, StaleSignalDoesNotEndAnEmptyWait)
{
    CPacketQueue q;
    Fill(q, 2); // two puts leave the not-empty signal set
    PacketPtr out(av_packet_alloc());
    ASSERT_EQ(q.Get(out.get()), 1);
    av_packet_unref(out.get());
    ASSERT_EQ(q.Get(out.get()), 1);
    av_packet_unref(out.get());
    const uint32_t start = GetTickCount();
    EXPECT_EQ(q.Get(out.get()), 0);
    EXPECT_GE(ElapsedSince(start), 45u);
}

TEST(PacketQueue, FlushEmptiesAndWakesNobody)
{
    CPacketQueue empty;
    empty.Flush();
    EXPECT_EQ(empty.Count(), 0);

    CPacketQueue q;
    Fill(q, CPacketQueue::kMaxCount);
    int putResult = -1;
    uint32_t waited = 0;
    std::thread producer([&] {
        PacketPtr p = MakePacket(1);
        const uint32_t start = GetTickCount();
        putResult = q.Put(p.get());
        waited = ElapsedSince(start);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    q.Flush();
    EXPECT_EQ(q.Count(), 0);
    producer.join();
    EXPECT_EQ(putResult, 0) << "a flush must not wake a waiting producer";
    EXPECT_GE(waited, 490u);
}

TEST(PacketQueue, DestructionFreesQueuedPackets)
{
    AVBufferRef* shared = av_buffer_alloc(16);
    ASSERT_NE(shared, nullptr);
    auto q = std::make_unique<CPacketQueue>();
    for (int i = 0; i < 50; ++i) {
        PacketPtr p(av_packet_alloc());
        p->buf = av_buffer_ref(shared);
        p->data = shared->data;
        p->size = 16;
        ASSERT_EQ(q->Put(p.get()), 1);
    }
    EXPECT_EQ(av_buffer_get_ref_count(shared), 51);
    q.reset();
    EXPECT_EQ(av_buffer_get_ref_count(shared), 1);
    av_buffer_unref(&shared);
}
