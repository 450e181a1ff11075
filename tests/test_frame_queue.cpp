// The queue between the conversion's decoding and encoding threads: order,
// its bound, ownership of the frames, and a stop that wakes both sides.
#include "convert/frame_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {
CDecodedItem Numbered(int n)
{
    CDecodedItem item;
    item.kind = CDecodedItem::kVideo;
    item.ptsUs = n;
    item.frame.reset(av_frame_alloc());
    return item;
}
} // namespace

TEST(FrameQueue, KeepsOrderAndNeverHoldsMoreThanItsBound)
{
    constexpr int kItems = 200;
    constexpr size_t kBound = 3;
    CFrameQueue queue(kBound);
    std::atomic<int> put{0};
    std::thread producer([&] {
        for (int i = 0; i < kItems; ++i) {
            ASSERT_TRUE(queue.Put(Numbered(i)));
            ++put;
        }
        CDecodedItem end;
        end.endOfInput = true;
        ASSERT_TRUE(queue.Put(std::move(end)));
    });
    std::vector<int64_t> got;
    for (;;) {
        CDecodedItem item;
        ASSERT_TRUE(queue.Get(item));
        // What was put but not yet taken never exceeds the bound.
        EXPECT_LE(put.load() - static_cast<int>(got.size()), static_cast<int>(kBound) + 1);
        if (item.kind == CDecodedItem::kEnd) {
            EXPECT_TRUE(item.endOfInput);
            break;
        }
        EXPECT_NE(item.frame, nullptr);
        got.push_back(item.ptsUs);
    }
    producer.join();
    ASSERT_EQ(got.size(), static_cast<size_t>(kItems));
    for (int i = 0; i < kItems; ++i)
        EXPECT_EQ(got[i], i);
}

TEST(FrameQueue, AbortWakesAWaitingProducerAndConsumer)
{
    CFrameQueue full(1);
    ASSERT_TRUE(full.Put(Numbered(0)));
    bool putResult = true;
    std::thread producer([&] { putResult = full.Put(Numbered(1)); }); // waits for room
    CFrameQueue empty(4);
    bool getResult = true;
    std::thread consumer([&] {
        CDecodedItem item;
        getResult = empty.Get(item); // waits for an item
    });
    full.Abort();
    empty.Abort();
    producer.join();
    consumer.join();
    EXPECT_FALSE(putResult);
    EXPECT_FALSE(getResult);
    // After an abort nothing goes in or out; queued frames were released
    // (the leak checker would say otherwise).
    CDecodedItem item;
    EXPECT_FALSE(full.Get(item));
    EXPECT_FALSE(full.Put(Numbered(2)));
}
