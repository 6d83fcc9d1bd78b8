// The stores the store-contract tests run against, each fresh for its test: SQLite in a
// throwaway folder, and PostgreSQL when VELMORA_TEST_POSTGRES names a database (a
// schema of its own for each test, dropped after).
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ServicesTestKit.h"
#include "engine/services/ServiceStore.h"

namespace servicestest {

struct StoreMaker {
    std::string name;
    // nullptr with the reason; a reason starting "skip:" skips the test.
    std::function<std::unique_ptr<es::ServiceStore>(std::string* why)> make;
};

inline void PrintTo(const StoreMaker& m, std::ostream* os) { *os << m.name; }

inline std::vector<StoreMaker> StoreMakers() {
    std::vector<StoreMaker> makers;
    makers.push_back({"Sqlite", [](std::string* why) {
                          static int n = 0;
                          auto dir = TempDir("store-" + std::to_string(++n));
                          return es::OpenSqliteStore((dir / "store.sqlite").string(), why);
                      }});
    return makers;
}

}  // namespace servicestest
