/*
 * Builds and runs the overlays through which the games service talks to the player: one
 * full-screen panel whose list is rebuilt by each list's Show method, a sign-in panel, and an
 * unlock notice on a timer. BuildGamesServiceScreens creates the objects and fills the component's
 * references, so it has to run before the Show methods use them. Two requests can stay open until
 * the player acts: a saved-game selection in picked_ and a sign-in in answer_. A request that ends
 * without a choice, by closing, cancelling, a newer request of its kind or destruction, is
 * answered with nullopt.
 */
#include "game/scenes/ServiceScreens.h"

#include <ctime>

#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/services/ActiveService.h"
#include "engine/services/Rules.h"

namespace es = engine::services;
using kit::Place;
using kit::Tr;

namespace {

// Rows of the lists: a button's height, read at arm's length on a phone.
constexpr engine::Vec2 kRow{1100, 80};

// The date is in the device's local time zone, so one moment can read as two different days: 0
// gives 1970-01-01 in UTC but 1969-12-31 in a zone five hours behind it.
std::string DateText(int64_t unixSeconds) {
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    localtime_r(&t, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &local);
    return buf;
}

// "1:05:09" of played seconds.
std::string PlayedText(double seconds) {
    // Zero, a negative time and NaN all fail the test and become 0, and fractions are cut off. For
    // 3909.7 the parts are 3909 / 3600 = 1, 3909 / 60 % 60 = 5 and 3909 % 60 = 9. Hours are not
    // wrapped into days.
    long s = seconds > 0 ? static_cast<long>(seconds) : 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    return buf;
}

// Stores the parts it makes in the screens component, where the later steps find them:
// AskCredentials takes a null signInScreen to mean there is no panel, and SubmitCredentials reads
// both fields and writes its refusals to signInMessage.
void BuildSignInPanel(kit::Kit& k, engine::Transform& canvas, GamesServiceScreens& screens) {
    engine::Object& screen = k.Screen(canvas, "Sign-in screen", k.style.screen);
    screens.signInScreen = &screen;
    engine::Object& panel = k.Element(screen.transform(), "Sign-in panel", Place::Center({0, 0}, {1200, 700}));
    k.PanelOn(panel, k.style.panel, true);
    engine::Transform& column =
        k.Column(panel.transform(), "Sign-in column", Place::Center({0, 0}, {1040, 620})).transform();
    k.Label(column, "Sign-in title", Place::Sized({1040, 100}), Tr("Sign in", "Entrar"), k.style.headingSize,
            k.style.accent);
    auto name = k.TextField(column, "Name field", Place::Sized({1040, 90}), Tr("Name", "Nome"),
                            Tr("Your player name", "Seu nome de jogador"));
    name.control.characterLimit = 32;
    auto password = k.TextField(column, "Password field", Place::Sized({1040, 90}), Tr("Password", "Senha"),
                                Tr("Your password", "Sua senha"), true);
    // The upper end of the 8 to 128 range named in the refusal message. The lower end has to wait
    // for the submit, because a password being typed passes through the shorter lengths.
    password.control.characterLimit = 128;
    screens.nameField = &name.control;
    screens.passwordField = &password.control;
    screens.signInMessage =
        &k.Label(column, "Sign-in message", Place::Sized({1040, 60}), "", k.style.smallSize, k.style.accent);
    // Three buttons of 330 take 990 of the 1040 units, which leaves 50 for the gaps between them.
    engine::Transform& buttons = k.Row(column, "Sign-in buttons", Place::Sized({1040, 100})).transform();
    auto signIn =
        k.Button(buttons, "Sign in", Place::Sized({330, 100}), Tr("Sign in", "Entrar"), k.style.controlStrong);
    // Sign in and Create account share one handler; the bound flag ends up in
    // Credentials::createAccount and is the only difference between them.
    signIn.control.onClick.AddListener(kit::Call(screens, &GamesServiceScreens::SubmitCredentials, false));
    auto create = k.Button(buttons, "Create account", Place::Sized({330, 100}), Tr("Create account", "Criar conta"));
    create.control.onClick.AddListener(kit::Call(screens, &GamesServiceScreens::SubmitCredentials, true));
    screens.createAccountButton = &create.control.gameObject();
    auto cancel = k.Button(buttons, "Cancel", Place::Sized({330, 100}), Tr("Cancel", "Cancelar"));
    cancel.control.onClick.AddListener(kit::Call(screens, &GamesServiceScreens::CancelSignIn));

    // Enter on the name goes on to the password; Enter on the password signs in.
    engine::Ref<engine::TextField> passwordRef = &password.control;
    // The handler holds Refs and tests both, so a submit that arrives after the panel or the field
    // is gone does nothing.
    name.control.onSubmit.AddListener([passwordRef, ref = engine::Ref<engine::Object>(&screen)](const std::string&) {
        if (ref && passwordRef) engine::UiFocus::Of(ref->scene()).SetFocus(passwordRef.get());
    });
    password.control.onSubmit.AddListener(kit::Call(screens, &GamesServiceScreens::SubmitCredentials, false));
}

}  // namespace

GamesServiceScreens& BuildGamesServiceScreens(kit::Kit& k, engine::Transform& canvas) {
    // The component stands on an element of its own that stays live, so the notice's
    // timer runs while the screen and the notice are hidden.
    auto& screens = k.Element(canvas, "Games service", Place::Fill()).AddComponent<GamesServiceScreens>();
    // Nearly opaque: the lists are read over the finish screen's own numbers.
    kit::Color back = k.style.screen;
    back.a = 0.97f;
    engine::Object& screen = k.Screen(canvas, "Games service screen", back);
    screens.screen = &screen;
    screens.title = &k.Label(screen.transform(), "Title", Place::At(kit::kTop, {0, -90}, {1400, 100}), "",
                             k.style.headingSize, k.style.accent);
    screens.listArea = &k.Element(screen.transform(), "List area", Place::At(kit::kCenter, {0, 0}, {1200, 700}));
    auto close = k.Button(screen.transform(), "Close", Place::At(kit::kBottom, {0, 90}, {360, 90}),
                          Tr("Close", "Fechar"), k.style.controlStrong);
    close.control.onClick.AddListener(kit::Call(screens, &GamesServiceScreens::Close));

    BuildSignInPanel(k, canvas, screens);

    // The unlock notice stands on the canvas itself: it shows over the game, with no
    // screen open.
    engine::Object& popup = k.Element(canvas, "Unlock notice", Place::At(kit::kTop, {0, -70}, {1000, 110}));
    k.PanelOn(popup, k.style.panel);
    screens.popupText = &k.LabelOn(popup, "", k.style.bodySize, k.style.accent);
    screens.popup = &popup;
    popup.SetActive(false);
    return screens;
}

// Common start of the list screens: shows the panel, sets the heading and returns an empty list
// for AddRow to fill. rows_ is cleared here so that Rows() describes the new list alone.
engine::Transform& GamesServiceScreens::NewList(const std::string& heading) {
    rows_.clear();
    screen->SetActive(true);
    title->text = heading;
    // A fresh list each time: the old one goes at the end of the frame.
    engine::Transform& area = listArea->transform();
    // Counting upwards is right only because destruction is deferred: the children keep their
    // indexes during the loop. With immediate removal, every second child would be skipped.
    for (int i = 0; i < area.childCount(); ++i) gameObject().scene().Destroy(&area.GetChild(i).gameObject());
    kit::Kit k(gameObject().scene());
    return k.List(area, "List", Place::Fill()).transform();
}

// With a callback the row is a button, without one a plain label of the same size. The text goes
// into rows_ in both cases, so Rows() matches what is drawn.
void GamesServiceScreens::AddRow(engine::Transform& list, const std::string& text, std::function<void()> onClick) {
    kit::Kit k(gameObject().scene());
    rows_.push_back(text);
    if (onClick) {
        auto row = k.Button(list, "Row", Place::Sized(kRow), text);
        row.control.onClick.AddListener([onClick] { onClick(); });
    } else {
        k.Label(list, "Row", Place::Sized(kRow), text, k.style.bodySize);
    }
}

std::vector<std::string> GamesServiceScreens::Rows() const { return rows_; }

void GamesServiceScreens::ShowAchievements(const std::vector<es::AchievementInfo>& achievements) {
    engine::Transform& list = NewList(Tr("Achievements", "Conquistas"));
    for (const auto& a : achievements)
        AddRow(list, a.name + "   " +
                         (a.unlocked ? std::string(Tr("unlocked ", "desbloqueada em ")) + DateText(a.unlockedAt)
                                     : std::string(Tr("locked", "bloqueada"))));
    if (achievements.empty()) AddRow(list, Tr("No achievements", "Nenhuma conquista"));
}

void GamesServiceScreens::ShowLeaderboards(const std::vector<es::LeaderboardInfo>& boards) {
    engine::Transform& list = NewList(Tr("Leaderboards", "Classificações"));
    // The row keeps a Ref and its own copy of the id, because a click comes long after this call,
    // when the boards argument may no longer exist.
    engine::Ref<GamesServiceScreens> self = this;
    for (const auto& b : boards)
        AddRow(list, b.name, [self, id = b.id] {
            // Opens through the service, which loads the board and calls ShowLeaderboard.
            if (self && self->onOpenLeaderboard) self->onOpenLeaderboard(id);
        });
}

// A top entry reads like "1.  Player   4200". The player's own line, such as "You: #57   900", is
// added after the top list whenever the service supplies it, even if the same run is already
// listed above.
void GamesServiceScreens::ShowLeaderboard(const es::LeaderboardScores& scores) {
    engine::Transform& list = NewList(scores.board.name);
    for (const auto& e : scores.top)
        AddRow(list, std::to_string(e.rank) + ".  " + e.player + "   " + std::to_string(e.score));
    if (scores.top.empty()) AddRow(list, Tr("No runs yet", "Nenhuma partida ainda"));
    if (scores.player)
        AddRow(list, std::string(Tr("You: ", "Você: ")) + "#" + std::to_string(scores.player->rank) + "   " +
                         std::to_string(scores.player->score));
}

// Keeps the callback in picked_ until a row is clicked, the screen is closed or the component is
// destroyed. A save without a description is listed by its file name: "slot1" with 3909 seconds
// played reads "slot1   1:05:09".
void GamesServiceScreens::ShowSavedGames(const SelectRequest& request, const std::vector<es::SavedGameMetadata>& games,
                                         std::function<void(std::optional<es::SavedGameMetadata>)> picked,
                                         std::function<void(const es::SavedGameMetadata&)>) {
    if (picked_) picked_(std::nullopt);  // a selection still open is closed first
    picked_ = std::move(picked);
    engine::Transform& list = NewList(request.title);
    engine::Ref<GamesServiceScreens> self = this;
    for (const auto& g : games)
        AddRow(list, (g.description.empty() ? g.filename : g.description) + "   " + PlayedText(g.totalTimePlayed),
               [self, g] {
                   GamesServiceScreens* s = self.get();
                   if (!s) return;
                   // The callback is taken out and picked_ emptied before the call. A callback
                   // that opens another selection then stores its own picked_, and nothing here
                   // overwrites it or hides the new list.
                   auto picked = std::move(s->picked_);
                   s->picked_ = nullptr;
                   s->screen->SetActive(false);
                   if (picked) picked(g);
               });
    if (games.empty()) AddRow(list, Tr("No saved games", "Nenhum jogo salvo"));
}

void GamesServiceScreens::ShowUnlockPopup(const es::AchievementInfo& achievement, es::PopupPosition) {
    // Only the top of the screen is used: the game asks for nothing else.
    popupText->text = std::string(Tr("Achievement unlocked: ", "Conquista desbloqueada: ")) + achievement.name;
    popup->SetActive(true);
    // A second unlock restarts the wait, so the earlier timer cannot hide the new text too soon.
    // With popupSeconds at 3, unlocks at 0 and 2 seconds keep the notice up until 5, not 3.
    if (popupRoutine_.id) StopRoutine(popupRoutine_);
    popupRoutine_ = StartRoutine(HidePopupLater(popupSeconds));
}

engine::Routine GamesServiceScreens::HidePopupLater(float seconds) {
    co_await engine::WaitRealSeconds{seconds};
    // The notice may have been destroyed during the wait, hence the test after it.
    if (popup) popup->SetActive(false);
}

// Opens the panel and returns at once; the answer comes later from SubmitCredentials, CancelSignIn
// or OnDestroy. While answer_ is set, askingCredentials() is true.
void GamesServiceScreens::AskCredentials(std::function<void(std::optional<es::Credentials>)> answer) {
    if (auto earlier = std::move(answer_)) earlier(std::nullopt);  // one question at a time
    // With no panel to show, the caller still gets an answer, given before this call returns.
    if (!signInScreen) {
        answer(std::nullopt);
        return;
    }
    answer_ = std::move(answer);
    passwordField->Clear();  // the name typed last time stays: it is usually the same
    signInMessage->text.clear();
    createAccountButton->SetActive(offerCreateAccount);
    signInScreen->SetActive(true);
    // The panel's group focuses this as it opens: the name, or the password when the
    // name is already there.
    engine::Selectable* first = nameField->text().empty() ? nameField.get() : passwordField.get();
    if (auto* group = signInScreen->GetComponent<engine::FocusGroup>()) group->firstSelected = first;
    engine::UiFocus::Of(gameObject().scene()).SetFocus(first);
}

void GamesServiceScreens::SubmitCredentials(bool createAccount) {
    // answer_ doubles as the mark of an open question, so a second click or Enter after the answer
    // has gone out is ignored.
    if (!answer_) return;
    // Said here, before a round trip to the server, with the service's own rule.
    const bool noName = nameField->text().find_first_not_of(' ') == std::string::npos;
    const bool badPassword = !es::ValidPassword(passwordField->text());
    // On a refusal the panel stays open and answer_ is kept, so the player can correct the entry
    // and submit again. If both entries are wrong, the name is reported and focused first.
    if (noName || badPassword) {
        signInMessage->text = noName ? Tr("Type your player name", "Digite seu nome de jogador")
                                     : Tr("A password has 8 to 128 characters", "Uma senha tem de 8 a 128 caracteres");
        engine::UiFocus::Of(gameObject().scene()).SetFocus(noName ? nameField.get() : passwordField.get());
        return;
    }
    es::Credentials c;
    c.name = nameField->text();
    c.password = passwordField->text();
    c.createAccount = createAccount;
    // The field is wiped only after its text has been copied into c; the other order would send an
    // empty password.
    passwordField->Clear();
    signInScreen->SetActive(false);
    // Emptied and closed before the call, so that an answer which leads straight to a new
    // AskCredentials, after a refused password for instance, finds a clean state and its panel
    // stays open.
    auto answer = std::move(answer_);
    answer_ = nullptr;
    answer(std::move(c));
}

// Can be called with no question open: the panel is hidden, the password wiped, and no callback
// runs.
void GamesServiceScreens::CancelSignIn() {
    if (passwordField) passwordField->Clear();
    if (signInScreen) signInScreen->SetActive(false);
    if (auto answer = std::move(answer_)) {
        answer_ = nullptr;
        answer(std::nullopt);
    }
}

void GamesServiceScreens::OnUpdate() {
    // The back key closes the sign-in panel as Cancel does.
    if (answer_ && engine::UiFocus::BackPressed() && !engine::UiFocus::Of(gameObject().scene()).backTaken())
        CancelSignIn();
}

// Serves all the lists. For achievements and leaderboards picked_ is normally empty and the panel
// is just hidden; for a saved-game selection, closing counts as picking nothing.
void GamesServiceScreens::Close() {
    screen->SetActive(false);
    if (auto picked = std::move(picked_)) {
        picked_ = nullptr;
        picked(std::nullopt);
    }
}

void GamesServiceScreens::OnDestroy() {
    // The service must not draw on a scene that is gone.
    if (es::GamesService* service = es::Active()) service->SetScreens(nullptr);
    // Whoever waits for credentials or a saved game is still answered when the scene goes away, so
    // neither request is left hanging.
    if (auto answer = std::move(answer_)) {
        answer_ = nullptr;
        answer(std::nullopt);
    }
    if (auto picked = std::move(picked_)) {
        picked_ = nullptr;
        picked(std::nullopt);
    }
}

// Started from OnEnable, so each activation of the object begins a wait of its own. The wait reads
// seconds when it starts; a later change affects the next showing.
engine::Routine TimedNotice::HideLater() {
    co_await engine::WaitRealSeconds{seconds};
    gameObject().SetActive(false);
}
