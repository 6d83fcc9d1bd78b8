// A service's completions reach the game through the frame loop's one main-thread
// queue, at the point of the frame after input is read; those of a service that has
// stopped are dropped with it.
#include <gtest/gtest.h>

#include <thread>

#include "engine/core/App.h"
#include "engine/core/MainThread.h"
#include "engine/services/CompletionQueue.h"

namespace es = engine::services;

namespace {

class CompletionQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::App::ResetForTests();
        engine::MainThread::ResetForTests();
    }
    void TearDown() override { engine::MainThread::ResetForTests(); }
};

TEST_F(CompletionQueueTest, CompletionsRunInTheFrameAfterTheInputHooksInPostingOrder) {
    es::FrameCompletionQueue q;
    std::vector<std::string> order;
    const int hook = engine::App::AddHook(engine::FramePhase::Input, [&] { order.push_back("input"); });
    std::thread worker([&] {
        q.Post([&] { order.push_back("first"); });
        q.Post([&] { order.push_back("second"); });
    });
    worker.join();
    EXPECT_TRUE(order.empty()) << "nothing runs on the worker's thread";
    EXPECT_EQ(engine::MainThread::Pending(), 2u) << "the service posts into the one main-thread queue";
    engine::App::Frame(1.0f / 60);
    EXPECT_EQ(order, (std::vector<std::string>{"input", "first", "second"}));
    engine::App::RemoveHook(hook);
}

TEST_F(CompletionQueueTest, AStoppedServicesCompletionsAreDroppedWithItsQueue) {
    int ran = 0, othersRan = 0;
    {
        es::FrameCompletionQueue q;
        q.Post([&] { ++ran; });
        q.Post([&] { ++ran; });
        engine::MainThread::Post([&] { ++othersRan; });
    }  // the service stops before the frame drains
    engine::App::Frame(1.0f / 60);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(othersRan, 1) << "what others handed back still runs";
    EXPECT_EQ(engine::MainThread::Pending(), 0u);

    // A live queue's drain counts its own calls only.
    es::FrameCompletionQueue live;
    live.Post([&] { ++ran; });
    engine::MainThread::Post([&] { ++othersRan; });
    EXPECT_EQ(live.WaitAndDrain(std::chrono::milliseconds(100)), 1);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(othersRan, 2);
}

}  // namespace
