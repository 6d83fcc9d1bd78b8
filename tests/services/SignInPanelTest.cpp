// Signing in through the window's panel against the real server on a free loopback
// port: names and passwords typed as a player would, a new account, a wrong password,
// cancelling with the back key, and no password ever in the log or on the screen.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "ServicesTestKit.h"
#include "TestServer.h"
#include "engine/core/Core.h"
#include "engine/input/Input.h"
#include "engine/services/ActiveService.h"
#include "engine/ui/Ui.h"
#include "game/scenes/ServiceScreens.h"
#include "game/values/GameVariables.h"

using namespace servicestest;

namespace {

const std::string kPassword = "violet-lanes-42";

class SignInPanelTest : public ::testing::Test {
protected:
    std::filesystem::path dir = TempDir("signin-panel");
    std::optional<Server> server;
    GamesServiceScreens* screens = nullptr;

    void SetUp() override {
        engine::App::ResetForTests();
        engine::Input::Install();
        engine::Input::SetScreenSize(1920, 1080);
        GameVariables::lang = GameVariables::Language::ENGLISH;
        server.emplace(dir);
        std::string error;
        ASSERT_TRUE(es::StartActive(server->Url(), dir / "device", &error)) << error;
        engine::SceneManager::Register("menu", [this](engine::Scene& s) {
            kit::Kit k(s);
            screens = &BuildGamesServiceScreens(k, k.Canvas());
            es::Active()->SetScreens(screens);
        });
        engine::SceneManager::LoadScene("menu");
        engine::SceneManager::ProcessEndOfFrame();
        es::Active()->Initialize(TestCatalog(), true);
        Frame();
    }
    void TearDown() override {
        engine::App::ResetForTests();
        es::StopActive();
        server.reset();
        std::filesystem::remove_all(dir);
    }

    static void Frame() { engine::App::Frame(1.0f / 60); }
    static void Type(const std::string& text) {
        engine::Input::Script().Type(engine::Time::frameCount + 1, text);
        Frame();
    }
    static void Press(engine::Key key) {
        engine::Input::Script().KeyPress(engine::Time::frameCount + 1, key);
        Frame();
        Frame();
    }
    // Asks for an interactive sign-in and runs frames until the service answers.
    struct Attempt {
        std::optional<bool> done;
    };
    std::shared_ptr<Attempt> Ask() {
        auto a = std::make_shared<Attempt>();
        es::Active()->Authenticate(false, [a](bool ok) { a->done = ok; });
        Frame();
        return a;
    }
    static bool Finish(Attempt& a) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!a.done && std::chrono::steady_clock::now() < end) {
            Frame();
            std::this_thread::yield();
        }
        EXPECT_TRUE(a.done.has_value()) << "the service never answered";
        return a.done.value_or(false);
    }
    engine::Button& ButtonNamed(const char* name) {
        engine::Object* o = engine::SceneManager::ActiveScene()->Find(name);
        EXPECT_TRUE(o) << name;
        return *o->GetComponent<engine::Button>();
    }
    // Every text the panel shows now, joined.
    std::string PanelTexts() const {
        std::string all;
        std::vector<engine::Text*> texts;
        screens->signInScreen->GetComponentsInChildren(texts);
        for (engine::Text* t : texts) all += t->text + "\n";
        return all;
    }
};

TEST_F(SignInPanelTest, APlayerCreatesAnAccountThenSignsInWithTheRightPassword) {
    engine::LogCapture log;
    auto first = Ask();
    ASSERT_TRUE(screens->signInScreen->activeSelf());
    EXPECT_TRUE(screens->createAccountButton->activeSelf());
    EXPECT_EQ(engine::UiFocus::Of(*engine::SceneManager::ActiveScene()).focused(), screens->nameField.get());

    Type("Ana Luísa");
    Press(engine::Key::Enter);  // on to the password
    EXPECT_EQ(engine::UiFocus::Of(*engine::SceneManager::ActiveScene()).focused(), screens->passwordField.get());
    EXPECT_EQ(PanelTexts().find("8 to 128"), std::string::npos) << "the name's Enter also confirmed the password";
    Type("short");
    ButtonNamed("Create account").Invoke();
    // Too short for the service: said on the panel, nothing sent, the panel stays.
    EXPECT_TRUE(screens->signInScreen->activeSelf());
    EXPECT_NE(PanelTexts().find("8 to 128"), std::string::npos);
    EXPECT_FALSE(first->done);

    Type("\b\b\b\b\b" + kPassword);
    EXPECT_EQ(PanelTexts().find(kPassword), std::string::npos) << PanelTexts();
    ButtonNamed("Create account").Invoke();
    EXPECT_FALSE(screens->signInScreen->activeSelf());
    EXPECT_EQ(screens->passwordField->text(), "");  // wiped once handed on
    ASSERT_TRUE(Finish(*first));
    EXPECT_EQ(es::Active()->LocalUserName(), "Ana Luísa");

    // Signed out, a wrong password is refused by the server; the name is kept for the
    // next try, which Enter on the password sends.
    es::Active()->SignOut();
    auto wrong = Ask();
    EXPECT_EQ(screens->nameField->text(), "Ana Luísa");
    EXPECT_EQ(engine::UiFocus::Of(*engine::SceneManager::ActiveScene()).focused(), screens->passwordField.get());
    Type("not-the-password");
    Press(engine::Key::Enter);
    EXPECT_FALSE(Finish(*wrong));
    EXPECT_FALSE(es::Active()->IsAuthenticated());

    auto right = Ask();
    Type(kPassword);
    Press(engine::Key::Enter);
    EXPECT_TRUE(Finish(*right));
    EXPECT_TRUE(es::Active()->IsAuthenticated());

    for (const auto& line : log.Lines()) {
        EXPECT_EQ(line.text.find(kPassword), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("not-the-password"), std::string::npos) << line.text;
    }
}

TEST_F(SignInPanelTest, TheBackKeyOrCancelAnswersNoneAndSignsNoOneIn) {
    auto byKey = Ask();
    Type("Ana");
    Press(engine::Key::Escape);
    EXPECT_FALSE(screens->signInScreen->activeSelf());
    EXPECT_FALSE(Finish(*byKey));

    auto byButton = Ask();
    ASSERT_TRUE(screens->signInScreen->activeSelf());
    Press(engine::Key::Tab);
    Type(kPassword);
    ButtonNamed("Cancel").Invoke();
    EXPECT_FALSE(Finish(*byButton));
    EXPECT_EQ(screens->passwordField->text(), "");
    EXPECT_FALSE(es::Active()->IsAuthenticated());
}

}  // namespace
