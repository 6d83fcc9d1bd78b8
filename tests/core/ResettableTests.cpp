// The registry of resettable statics: each registered static comes back to the value it
// started with, whatever its type, and one registered with a function is emptied by it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Resettable.h"

namespace {

struct Session {
    static inline int lives = 3;
    static inline engine::Resettable livesReset{lives};
    static inline std::string sceneToLoad = "menu";
    static inline engine::Resettable sceneToLoadReset{sceneToLoad};
    static inline std::shared_ptr<int> song;
    static inline engine::Resettable songReset{song};
    static inline std::vector<int> listeners{1};
    static inline engine::Resettable listenersReset{[] { listeners.clear(); }};
};

TEST(ResettableTest, EveryRegisteredStaticComesBackAsItStarted) {
    EXPECT_GE(engine::RegisteredStatics(), 4u);
    for (int round = 0; round < 2; ++round) {  // a second reset starts from the same values
        Session::lives = 0;
        Session::sceneToLoad = "gameScene";
        Session::song = std::make_shared<int>(7);
        Session::listeners.push_back(2);
        engine::ResetStatics();
        EXPECT_EQ(Session::lives, 3) << round;
        EXPECT_EQ(Session::sceneToLoad, "menu") << round;
        EXPECT_EQ(Session::song, nullptr) << round;
        EXPECT_TRUE(Session::listeners.empty()) << round;
    }
}

}  // namespace
