// The queue between the conversion's decoding and encoding threads: order,
// its bound, ownership of the frames, and a stop that wakes both sides. The
// audio thread fed through such a queue: order, the end, a failure, a stop.
#include "convert/audio_stage.h"
#include "convert/frame_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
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

TEST(AudioStage, HandlesEveryFrameInOrderBeforeFinishReturns)
{
    // The handler waits until every frame is queued: Finish must wait for
    // all of them, not drop what is still queued.
    constexpr int kItems = 100;
    std::promise<void> allQueued;
    std::shared_future<void> gate = allQueued.get_future().share();
    std::vector<int64_t> handled; // the stage's thread only, read after Finish
    std::thread::id handlerThread;
    CAudioStage stage(kItems, [&](const AVFrame* frame, int64_t ptsUs) {
        gate.wait();
        EXPECT_NE(frame, nullptr);
        handlerThread = std::this_thread::get_id();
        handled.push_back(ptsUs);
        return CRunStatus::Done;
    });
    for (int i = 0; i < kItems; ++i)
        ASSERT_TRUE(stage.Put(Numbered(i)));
    allQueued.set_value();
    EXPECT_EQ(stage.Finish(), CRunStatus::Done);
    EXPECT_NE(handlerThread, std::this_thread::get_id());
    ASSERT_EQ(handled.size(), static_cast<size_t>(kItems));
    for (int i = 0; i < kItems; ++i)
        EXPECT_EQ(handled[i], i);
}

TEST(AudioStage, AFailureEndsTheStageAndRefusesFurtherFrames)
{
    // The handler fails on frame 5: frames after it are never handled, the
    // feeding side is refused (also when it was waiting for room) and learns
    // the status.
    constexpr CRunStatus kFailure = CRunStatus::WriteFailed;
    std::atomic<int> last{-1};
    CAudioStage stage(1, [&](const AVFrame*, int64_t ptsUs) {
        last = static_cast<int>(ptsUs);
        return ptsUs == 5 ? kFailure : CRunStatus::Done;
    });
    int refusedAt = -1;
    for (int i = 0; i < 1000 && refusedAt < 0; ++i)
        if (!stage.Put(Numbered(i)))
            refusedAt = i;
    EXPECT_GE(refusedAt, 6);
    EXPECT_EQ(stage.Status(), kFailure);
    EXPECT_EQ(stage.Finish(), kFailure);
    EXPECT_EQ(last.load(), 5);
}

TEST(AudioStage, AbortDropsWhatWaitsAndWakesABlockedFeeder)
{
    // The handler holds the first frame until released; the queue (bound 1)
    // fills, and the feeder waits for room until the abort.
    std::mutex gate;
    std::unique_lock<std::mutex> closed(gate);
    std::atomic<int> entered{0};
    std::atomic<int> handled{0};
    CAudioStage stage(1, [&](const AVFrame*, int64_t) {
        ++entered;
        std::lock_guard<std::mutex> pass(gate);
        ++handled;
        return CRunStatus::Done;
    });
    ASSERT_TRUE(stage.Put(Numbered(0)));
    std::atomic<bool> putReturned{false};
    std::atomic<bool> puttingLast{false};
    bool putResult = true;
    std::thread feeder([&] {
        // Frame 1 fits once frame 0 is being handled; frame 2 cannot.
        putResult = stage.Put(Numbered(1));
        puttingLast = true;
        putResult = stage.Put(Numbered(2)) && putResult;
        putReturned = true;
    });
    // Frame 0 is in the handler and the feeder has gone on to frame 2: the
    // queue holds frame 1, so that put can only wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!(entered.load() == 1 && puttingLast.load()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(entered.load(), 1);
    EXPECT_TRUE(puttingLast.load());
    EXPECT_FALSE(putReturned.load());
    std::thread aborter([&] { stage.Abort(); });
    // The abort wakes the feeder even while the handler is still busy.
    const auto woken = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!putReturned.load() && std::chrono::steady_clock::now() < woken)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(putReturned.load());
    closed.unlock();
    aborter.join();
    feeder.join();
    EXPECT_FALSE(putResult);
    // Only the frame already taken was handled; the queued ones were dropped.
    EXPECT_EQ(handled.load(), 1);
    EXPECT_EQ(stage.Status(), CRunStatus::Done);
}
