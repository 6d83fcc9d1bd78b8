// The browser's preference store: what a reload must keep, what two stores must not
// share, and a browser that refuses to keep anything costing the session nothing but
// one warning. Run under node, where the page's storage is the stand-in in memory.
#include <emscripten.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Prefs.h"

using engine::Prefs;
using engine::PrefsStorage;

namespace {

TEST(WebPrefs, AReopenedStoreHasWhatWasSetAndNothingOfAnotherStore) {
    ASSERT_TRUE(Prefs::Open("/data/a/prefs.sqlite"));
    EXPECT_EQ(Prefs::Storage(), PrefsStorage::File);
    Prefs::SetInt("lang", 1);
    Prefs::SetFloat("musicVolume", 0.35f);
    Prefs::SetString("songFür Elise", "3:0:7:12:0:0:0:0:0:");
    Prefs::SetString("empty", "");
    Prefs::SetString("gone", "x");
    Prefs::DeleteKey("gone");
    Prefs::Close();
    EXPECT_FALSE(Prefs::HasKey("lang")) << "closed, the store is empty in memory";

    ASSERT_TRUE(Prefs::Open("/data/b/prefs.sqlite"));
    EXPECT_FALSE(Prefs::HasKey("lang"));
    Prefs::SetInt("lang", 0);

    ASSERT_TRUE(Prefs::Open("/data/a/prefs.sqlite"));
    EXPECT_EQ(Prefs::GetInt("lang", -1), 1);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("musicVolume", -1), 0.35f);
    EXPECT_EQ(Prefs::GetString("songFür Elise"), "3:0:7:12:0:0:0:0:0:");
    EXPECT_TRUE(Prefs::HasKey("empty"));
    EXPECT_FALSE(Prefs::HasKey("gone"));
    // A key read as another kind reads as absent.
    EXPECT_EQ(Prefs::GetFloat("lang", 9.5f), 9.5f);
    EXPECT_EQ(Prefs::GetString("musicVolume", "none"), "none");

    Prefs::DeleteAll();
    ASSERT_TRUE(Prefs::Open("/data/a/prefs.sqlite"));
    EXPECT_FALSE(Prefs::HasKey("lang"));
    ASSERT_TRUE(Prefs::Open("/data/b/prefs.sqlite"));
    EXPECT_EQ(Prefs::GetInt("lang", -1), 0) << "deleting every setting of one store leaves the other's";
    Prefs::DeleteAll();
    Prefs::Close();
}

TEST(WebPrefs, ARefusedWriteKeepsTheSessionAndWarnsOnce) {
    ASSERT_TRUE(Prefs::Open("/data/full/prefs.sqlite"));
    Prefs::SetInt("kept", 1);
    // The browser's quota fills up.
    // clang-format off
    EM_ASM({
        velmoraPrefs.savedSetItem = velmoraPrefs.store.setItem;
        velmoraPrefs.store.setItem = function() {
            var e = new Error("full");
            e.name = "QuotaExceededError";
            throw e;
        };
    });
    // clang-format on
    engine::LogCapture log;
    Prefs::SetInt("lang", 1);
    Prefs::SetString("songOde", "1:2:3:");
    EXPECT_EQ(Prefs::GetInt("lang"), 1) << "the session goes on with what was set";
    EXPECT_EQ(Prefs::GetString("songOde"), "1:2:3:");
    EXPECT_EQ(Prefs::Storage(), PrefsStorage::Memory);
    EXPECT_EQ(Prefs::LastWrite(), engine::PrefsWrite::SessionOnly);
    EXPECT_EQ(Prefs::LastFailure(), "QuotaExceededError");
    EXPECT_EQ(log.Count(engine::LogLevel::Warning), 1);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "QuotaExceededError"));
    EM_ASM({ velmoraPrefs.store.setItem = velmoraPrefs.savedSetItem; });

    ASSERT_TRUE(Prefs::Open("/data/full/prefs.sqlite"));
    EXPECT_EQ(Prefs::GetInt("kept"), 1);
    EXPECT_FALSE(Prefs::HasKey("lang")) << "what the browser refused was not kept";
    Prefs::DeleteAll();
    Prefs::Close();
}

TEST(WebPrefs, AMergedTextTakesInWhatAnotherTabStoredMeanwhile) {
    ASSERT_TRUE(Prefs::Open("/data/merge/prefs.sqlite"));
    // The larger of each field, field by field: a join, as records are merged.
    const Prefs::Merge best = [](const std::string* stored, const std::string& value) {
        if (!stored) return value;
        std::string out;
        for (size_t i = 0; i < value.size() && i < stored->size(); ++i) out += std::max(value[i], (*stored)[i]);
        return out;
    };
    EXPECT_EQ(Prefs::MergeString("songOde", "105", best), engine::PrefsWrite::Stored);
    EXPECT_EQ(Prefs::GetString("songOde"), "105");
    // Another tab of the game stores the same key after this one read it.
    EM_ASM({ velmoraPrefs.store.setItem(UTF8ToString($0), "t:370"); },
           "velmora-prefs|/data/merge/prefs.sqlite|songOde");
    EXPECT_EQ(Prefs::MergeString("songOde", "200", best), engine::PrefsWrite::Stored);
    EXPECT_EQ(Prefs::GetString("songOde"), "375") << "its record and this one's, both kept";
    ASSERT_TRUE(Prefs::Open("/data/merge/prefs.sqlite"));
    EXPECT_EQ(Prefs::GetString("songOde"), "375");
    Prefs::DeleteAll();
    Prefs::Close();
}

}  // namespace
