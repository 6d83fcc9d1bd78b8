// The store contract, run against every store: names compared by their key, the limits
// of one account's saved games, a saved game's conflict, ranks and neighbours worked
// out from the bucket counts (checked against a plain sort), and weekly boards.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "StoreMakers.h"

using namespace servicestest;

namespace {

class StoreContractTest : public testing::TestWithParam<StoreMaker> {
protected:
    void SetUp() override {
        std::string why;
        store = GetParam().make(&why);
        if (!store && !why.empty() && why.rfind("skip:", 0) == 0) GTEST_SKIP() << why.substr(5);
        ASSERT_TRUE(store) << why;
    }
    int64_t Account(const std::string& name) {
        auto id = store->CreateAccount(name, "hash", 1);
        EXPECT_TRUE(id) << name;
        return id.value_or(0);
    }
    std::unique_ptr<es::ServiceStore> store;
};

TEST_P(StoreContractTest, NamesThatLookAlikeAreOneName) {
    int64_t alice = Account("Alice");
    int64_t bob = Account("Bob");
    for (const char* other : {"alice", "ALICE", "\xef\xbc\xa1lice",
                              "Ali\xe2\x80\x8b"
                              "ce"}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(store->CreateAccount(other, "hash", 2));
        auto found = store->FindAccount(std::string(other));
        ASSERT_TRUE(found);
        EXPECT_EQ(found->id, alice);
        EXPECT_EQ(found->name, "Alice");
    }
    EXPECT_FALSE(store->RenameAccount(bob, "ALICE"));
    EXPECT_EQ(store->FindAccount(bob)->name, "Bob");
    EXPECT_TRUE(store->RenameAccount(alice, "ALICE"));  // its own name in other letters
    EXPECT_TRUE(store->RenameAccount(bob, "Robert"));
    EXPECT_TRUE(store->CreateAccount("bob", "hash", 3));  // a name let go is free again
}

TEST_P(StoreContractTest, OneAccountKeepsNoMoreSavesNorBytesThanItsLimits) {
    store->SetSaveLimits({3, 1000});
    int64_t a = Account("Ana"), b = Account("Ben");
    for (const char* name : {"s1", "s2", "s3"}) store->OpenSave(a, name, 10);
    try {
        store->OpenSave(a, "s4", 10);
        ADD_FAILURE() << "a fourth saved game was made";
    } catch (const es::SaveLimitExceeded& e) {
        EXPECT_EQ(e.limit, es::SaveLimitExceeded::Limit::Saves);
        EXPECT_NE(std::string(e.what()).find("3 saved games"), std::string::npos) << e.what();
    }
    EXPECT_EQ(store->OpenSave(a, "s3", 10).filename, "s3");  // opening one it has is no new one
    EXPECT_EQ(store->ListSaves(a).size(), 3u);
    store->OpenSave(b, "s1", 10);  // the limits are each account's own

    es::SavedGameMetadataUpdate u;
    u.playedTime = 5;
    ASSERT_TRUE(store->CommitSave(a, "s1", 0, u, std::vector<uint8_t>(600, 1), 11).kept);
    try {
        store->CommitSave(a, "s2", 0, u, std::vector<uint8_t>(500, 2), 12);
        ADD_FAILURE() << "1,100 bytes were kept under a limit of 1,000";
    } catch (const es::SaveLimitExceeded& e) {
        EXPECT_EQ(e.limit, es::SaveLimitExceeded::Limit::Bytes);
    }
    EXPECT_TRUE(store->ReadSave(a, "s2")->data.empty());  // nothing of the refused write
    // Replacing a save's own bytes counts only the new ones; making room lets it through.
    EXPECT_TRUE(store->CommitSave(a, "s1", 1, u, std::vector<uint8_t>(900, 3), 13).kept);
    EXPECT_TRUE(store->DeleteSave(a, "s1"));
    EXPECT_TRUE(store->CommitSave(a, "s2", 0, u, std::vector<uint8_t>(500, 2), 14).kept);
    EXPECT_EQ(store->ReadSave(a, "s2")->data.size(), 500u);
}

TEST_P(StoreContractTest, AConflictKeepsTheCopyPlayedLongest) {
    int64_t a = Account("Ana");
    auto opened = store->OpenSave(a, "game", 1);
    es::SavedGameMetadataUpdate longer, shorter;
    longer.playedTime = 100;
    shorter.playedTime = 50;
    auto first = store->CommitSave(a, "game", opened.version, longer, Bytes("first"), 2);
    ASSERT_TRUE(first.kept);
    // A second device still holds version 0: its copy was played less, and loses.
    auto stale = store->CommitSave(a, "game", opened.version, shorter, Bytes("stale"), 3);
    EXPECT_FALSE(stale.kept);
    EXPECT_EQ(Text(stale.stored.data), "first");
    longer.playedTime = 200;
    auto later = store->CommitSave(a, "game", opened.version, longer, Bytes("longer"), 4);
    EXPECT_TRUE(later.kept);
    EXPECT_EQ(later.stored.meta.version, 2);
    EXPECT_EQ(Text(store->ReadSave(a, "game")->data), "longer");
}

TEST_P(StoreContractTest, RanksAndNeighboursMatchASortOfTheBoard) {
    // Scores across both bucket sizes, with ties (the earlier score ranks first).
    const std::vector<int64_t> scores = {0,      255,    256,           511,   70000, 70000,  65535,   65536, 131072, 5,
                                         900000, 900000, 1'000'000'000, 70000, 12,    300000, 2000000, 1,     256};
    const int64_t now = 1'800'000'000;
    std::vector<std::tuple<int64_t, int64_t, int64_t, std::string>> entries;  // -score, at, id, name
    for (size_t i = 0; i < scores.size(); ++i) {
        std::string name = "p" + std::to_string(i);
        int64_t id = Account(name);
        // A first lower score, then the real one: the buckets it leaves must be counted out.
        store->SubmitScore(id, "b", scores[i] / 3, now + static_cast<int64_t>(i));
        EXPECT_EQ(store->SubmitScore(id, "b", scores[i], now + 100 + static_cast<int64_t>(i)), scores[i]);
        EXPECT_EQ(store->SubmitScore(id, "b", 0, now + 200), scores[i]);  // a worse run changes nothing
        entries.emplace_back(-scores[i], now + 100 + static_cast<int64_t>(i), id, name);
    }
    std::sort(entries.begin(), entries.end());
    for (size_t r = 0; r < entries.size(); ++r) {
        auto [negScore, at, id, name] = entries[r];
        SCOPED_TRACE(name + " with " + std::to_string(-negScore));
        es::BoardPage page = store->ReadBoard("b", es::BoardPeriod::AllTime, 10, id, now + 300);
        ASSERT_TRUE(page.own);
        EXPECT_EQ(page.own->rank, static_cast<int>(r) + 1);
        EXPECT_EQ(page.own->score, -negScore);
        ASSERT_EQ(page.top.size(), 10u);
        EXPECT_EQ(page.top[0].player, std::get<3>(entries[0]));
        // Two ahead, itself, two behind, as far as the board goes.
        size_t from = r >= 2 ? r - 2 : 0, to = std::min(entries.size(), r + 3);
        ASSERT_EQ(page.around.size(), to - from);
        for (size_t k = from; k < to; ++k) {
            EXPECT_EQ(page.around[k - from].player, std::get<3>(entries[k]));
            EXPECT_EQ(page.around[k - from].rank, static_cast<int>(k) + 1);
        }
    }
    // An account without a score has no entry and no neighbours.
    es::BoardPage none = store->ReadBoard("b", es::BoardPeriod::AllTime, 3, Account("newcomer"), now);
    EXPECT_FALSE(none.own);
    EXPECT_TRUE(none.around.empty());
    EXPECT_EQ(none.top.size(), 3u);
}

TEST_P(StoreContractTest, AWeekBoardStartsEmptyEachMondayBesideTheAllTimeOne) {
    const int64_t monday = 1'799'625'600;  // 2027-01-11 00:00 UTC, a Monday
    ASSERT_EQ(es::PeriodKey(es::BoardPeriod::Week, monday), es::PeriodKey(es::BoardPeriod::Week, monday + 604799));
    ASSERT_EQ(es::PeriodKey(es::BoardPeriod::Week, monday - 1) + 1, es::PeriodKey(es::BoardPeriod::Week, monday));
    int64_t a = Account("Ana"), b = Account("Ben");
    store->SubmitScore(a, "b", 500, monday - 10);  // last week's Sunday
    store->SubmitScore(b, "b", 300, monday + 10);
    auto week = store->ReadBoard("b", es::BoardPeriod::Week, 10, a, monday + 20);
    ASSERT_EQ(week.top.size(), 1u);
    EXPECT_EQ(week.top[0].player, "Ben");
    EXPECT_FALSE(week.own);
    auto all = store->ReadBoard("b", es::BoardPeriod::AllTime, 10, b, monday + 20);
    ASSERT_EQ(all.top.size(), 2u);
    EXPECT_EQ(all.own->rank, 2);
    // A lower score this week enters this week's board and leaves the all-time best.
    EXPECT_EQ(store->SubmitScore(a, "b", 100, monday + 30), 500);
    week = store->ReadBoard("b", es::BoardPeriod::Week, 10, a, monday + 40);
    ASSERT_TRUE(week.own);
    EXPECT_EQ(week.own->rank, 2);
    EXPECT_EQ(week.own->score, 100);
}

TEST_P(StoreContractTest, SessionsAndUnlocksAreKept) {
    int64_t a = Account("Ana");
    store->CreateSession("h1", a, 100);
    store->CreateSession("h2", a, 200);
    EXPECT_EQ(store->FindSession("h1")->accountId, a);
    store->DeleteExpiredSessions(150);
    EXPECT_FALSE(store->FindSession("h1"));
    EXPECT_TRUE(store->FindSession("h2"));
    bool first = false;
    EXPECT_EQ(store->UnlockAchievement(a, "x", 10, &first), 10);
    EXPECT_TRUE(first);
    EXPECT_EQ(store->UnlockAchievement(a, "x", 20, &first), 10);
    EXPECT_FALSE(first);
    EXPECT_EQ(store->Unlocked(a).size(), 1u);
}

// Named after the store, so a failure says which.
INSTANTIATE_TEST_SUITE_P(Stores, StoreContractTest, testing::ValuesIn(StoreMakers()),
                         [](const testing::TestParamInfo<StoreMaker>& i) { return i.param.name; });

}  // namespace
