#include "engine/packet_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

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

// Milliseconds since start.
long long ElapsedSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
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

TEST(PacketQueue, FullQueuePutWaitsForRoomAsLongAsItTakes)
{
    CPacketQueue q;
    Fill(q, CPacketQueue::kMaxCount);
    std::thread taker([&q] {
        // Longer than any time-out the queue ever had: a slow player must
        // not make the reader give up.
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        PacketPtr out(av_packet_alloc());
        EXPECT_EQ(q.Get(out.get()), CPacketQueue::kPacket);
    });
    PacketPtr extra = MakePacket(200);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(q.Put(extra.get()), 1);
    EXPECT_GE(ElapsedSince(start), 650);
    taker.join();
    EXPECT_EQ(q.Count(), CPacketQueue::kMaxCount);
}

TEST(PacketQueue, EndComesAfterTheLastPacketAndStays)
{
    CPacketQueue q;
    Fill(q, 3);
    q.PutEnd();
    PacketPtr out(av_packet_alloc());
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(q.Get(out.get()), CPacketQueue::kPacket) << "queued packets still come after the end mark";
        EXPECT_EQ(out->data[0], i);
        av_packet_unref(out.get());
    }
    EXPECT_EQ(q.Get(out.get()), CPacketQueue::kEnd);
    EXPECT_EQ(q.TryGet(out.get()), CPacketQueue::kEnd);
    EXPECT_EQ(q.Get(out.get(), 1000), CPacketQueue::kEnd);
    PacketPtr late = MakePacket(9);
    EXPECT_EQ(q.Put(late.get()), 0) << "nothing is put after the end";
    ASSERT_NE(late->data, nullptr) << "a refused packet stays the caller's";
}

TEST(PacketQueue, WaitingGetIsWokenByPutAndByTheEnd)
{
    for (const bool end : {false, true}) {
        CPacketQueue q;
        std::thread producer([&q, end] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (end) {
                q.PutEnd();
            } else {
                PacketPtr p = MakePacket(5);
                EXPECT_EQ(q.Put(p.get()), 1);
            }
        });
        PacketPtr out(av_packet_alloc());
        // No time-out: an empty queue is not the end of the stream.
        EXPECT_EQ(q.Get(out.get()), end ? CPacketQueue::kEnd : CPacketQueue::kPacket);
        if (!end) {
            ASSERT_EQ(out->size, 1);
            EXPECT_EQ(out->data[0], 5);
        }
        producer.join();
    }
}

TEST(PacketQueue, EmptyTryGetAndTimedGetLeaveTheRecordUntouched)
{
    CPacketQueue q;
    PacketPtr out(av_packet_alloc());
    out->stream_index = 42;
    EXPECT_EQ(q.TryGet(out.get()), CPacketQueue::kEmpty);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(q.Get(out.get(), 50), CPacketQueue::kEmpty);
    EXPECT_GE(ElapsedSince(start), 45);
    EXPECT_EQ(out->stream_index, 42);
    EXPECT_EQ(out->data, nullptr);
}

TEST(PacketQueue, AbortWakesEveryWaiterAtOnce)
{
    CPacketQueue empty;
    CPacketQueue full;
    Fill(full, CPacketQueue::kMaxCount);
    std::atomic<int> getResults[2] = {{99}, {99}};
    std::atomic<int> putResult{99};
    PacketPtr extra = MakePacket(200);
    std::vector<std::thread> waiters;
    for (auto& result : getResults)
        waiters.emplace_back([&empty, &result] {
            PacketPtr out(av_packet_alloc());
            result = empty.Get(out.get());
        });
    waiters.emplace_back([&] { putResult = full.Put(extra.get()); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(putResult.load(), 99) << "the producer waits while the queue is full";
    const auto start = std::chrono::steady_clock::now();
    empty.Abort();
    full.Abort();
    for (std::thread& t : waiters)
        t.join();
    // Abort wakes every waiter at once; a waiter that only woke at a time-out
    // (half a second, as queues used to) breaks this even on a loaded machine.
    EXPECT_LT(ElapsedSince(start), 400);
    for (auto& result : getResults)
        EXPECT_EQ(result.load(), CPacketQueue::kAborted);
    EXPECT_EQ(putResult.load(), 0);
    ASSERT_NE(extra->data, nullptr) << "a refused packet stays the caller's";
    EXPECT_EQ(full.Count(), 0) << "an abort drops what was queued";
    PacketPtr out(av_packet_alloc());
    EXPECT_EQ(full.Get(out.get()), CPacketQueue::kAborted) << "and holds for later calls";
}

TEST(PacketQueue, ResetStartsARunAfreshAfterAnEndOrAnAbort)
{
    CPacketQueue q;
    q.PutEnd();
    q.Reset();
    Fill(q, 1);
    q.Abort();
    q.Reset();
    EXPECT_FALSE(q.Ended());
    EXPECT_FALSE(q.Aborted());
    Fill(q, 2);
    PacketPtr out(av_packet_alloc());
    EXPECT_EQ(q.Get(out.get()), CPacketQueue::kPacket);
    EXPECT_EQ(out->data[0], 0);
}

TEST(PacketQueue, FlushMakesRoomForAWaitingProducer)
{
    CPacketQueue q;
    Fill(q, CPacketQueue::kMaxCount);
    std::atomic<int> putResult{99};
    std::thread producer([&] {
        PacketPtr p = MakePacket(1);
        putResult = q.Put(p.get());
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    q.Flush();
    producer.join();
    EXPECT_EQ(putResult.load(), 1);
    EXPECT_EQ(q.Count(), 1);
}

// A flush drops what is queued and the end, and hands its mark out before
// the packets put after it; a consumer that took the end is woken by it,
// and by the abort.
TEST(PacketQueue, FlushMarkReplacesQueuedPacketsAndTheEnd)
{
    CPacketQueue q;
    Fill(q, 5);
    q.PutEnd();
    EXPECT_TRUE(q.PutFlush(CSeekMark{5300000, 1}));
    EXPECT_EQ(q.Count(), 0);
    EXPECT_FALSE(q.Ended());
    PacketPtr p = MakePacket(7);
    ASSERT_EQ(q.Put(p.get()), 1) << "packets go in again after a flush";
    PacketPtr out(av_packet_alloc());
    CSeekMark mark;
    EXPECT_EQ(q.Get(out.get(), &mark), CPacketQueue::kFlush);
    EXPECT_EQ(mark.targetUs, 5300000);
    EXPECT_EQ(mark.serial, 1u);
    ASSERT_EQ(q.Get(out.get(), &mark), CPacketQueue::kPacket);
    EXPECT_EQ(out->data[0], 7);
    av_packet_unref(out.get());

    q.PutEnd();
    EXPECT_EQ(q.Get(out.get()), CPacketQueue::kEnd);
    for (const bool abort : {false, true}) {
        std::atomic<int> result{99};
        CSeekMark got;
        std::thread consumer([&] { result = q.WaitForFlush(&got); });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(result.load(), 99) << "the end alone does not wake it";
        if (abort)
            q.Abort();
        else
            q.PutFlush(CSeekMark{100, 2});
        consumer.join();
        EXPECT_EQ(result.load(), abort ? CPacketQueue::kAborted : CPacketQueue::kFlush);
        if (!abort) {
            EXPECT_EQ(got.serial, 2u);
        }
    }
    EXPECT_FALSE(q.PutFlush(CSeekMark{0, 3})) << "nothing after the abort";
}

// A producer waiting for room gives up when woken with its condition met,
// and only then: the packet stays its own.
TEST(PacketQueue, WokenProducerGivesUpWhenAsked)
{
    CPacketQueue q;
    Fill(q, CPacketQueue::kMaxCount);
    std::atomic<bool> giveUp{false};
    std::atomic<int> putResult{99};
    PacketPtr p = MakePacket(1);
    std::thread producer([&] { putResult = q.Put(p.get(), [&] { return giveUp.load(); }); });
    q.WakeProducer();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(putResult.load(), 99) << "a wake alone changes nothing";
    giveUp = true;
    q.WakeProducer();
    producer.join();
    EXPECT_EQ(putResult.load(), 0);
    EXPECT_EQ(p->size, 1) << "the packet is still the caller's";
    EXPECT_EQ(q.Count(), CPacketQueue::kMaxCount);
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
