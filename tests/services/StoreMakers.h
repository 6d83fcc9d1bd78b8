// The stores the store-contract tests run against, each fresh for its test: SQLite in a
// throwaway folder, and PostgreSQL when VELMORA_TEST_POSTGRES names a database (a
// schema of its own for each test, dropped after).
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <libpq-fe.h>

#include <cstdlib>

#include "ServicesTestKit.h"
#include "engine/services/ServiceStore.h"
#include "services/PostgresStore.h"

namespace servicestest {

struct StoreMaker {
    std::string name;
    // nullptr with the reason; a reason starting "skip:" skips the test.
    std::function<std::unique_ptr<es::ServiceStore>(std::string* why)> make;
};

// A fresh schema of the database at url for one test.
inline bool PostgresSchema(const std::string& url, const std::string& schema, std::string* why) {
    PGconn* pg = PQconnectdb(url.c_str());
    bool ok = PQstatus(pg) == CONNECTION_OK;
    if (ok) {
        PGresult* r = PQexec(pg, ("DROP SCHEMA IF EXISTS " + schema + " CASCADE; CREATE SCHEMA " + schema).c_str());
        ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
    }
    if (!ok) *why = PQerrorMessage(pg);
    PQfinish(pg);
    return ok;
}
// The address of url with schema first on the search path.
inline std::string PostgresUrlIn(const std::string& url, const std::string& schema) {
    return url + (url.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + schema;
}

inline void PrintTo(const StoreMaker& m, std::ostream* os) { *os << m.name; }

inline std::vector<StoreMaker> StoreMakers() {
    std::vector<StoreMaker> makers;
    makers.push_back({"Sqlite", [](std::string* why) {
                          static int n = 0;
                          auto dir = TempDir("store-" + std::to_string(++n));
                          return es::OpenSqliteStore((dir / "store.sqlite").string(), why);
                      }});
    makers.push_back({"Postgres", [](std::string* why) -> std::unique_ptr<es::ServiceStore> {
                          const char* url = std::getenv("VELMORA_TEST_POSTGRES");
                          if (!url || !*url) {
                              *why =
                                  "skip: no PostgreSQL to test against (tools/services/pg-throwaway.sh -- ... "
                                  "sets VELMORA_TEST_POSTGRES)";
                              return nullptr;
                          }
                          static int n = 0;
                          std::string schema = "t" + std::to_string(getpid()) + "_" + std::to_string(++n);
                          if (!PostgresSchema(url, schema, why)) return nullptr;
                          return velmora::services::OpenPostgresStore(PostgresUrlIn(url, schema), {}, why);
                      }});
    return makers;
}

}  // namespace servicestest
