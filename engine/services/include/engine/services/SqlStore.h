// engine/services SqlStore: the games service's store written once over SQL, for every
// database that stands behind it. The rules (a saved game's conflict, the limits of an
// account, ranks from bucket counts, the schema and its migrations) live here; a driver
// only runs statements and transactions: SQLite's in this module, PostgreSQL's in the
// velmora-services server. Statements are written once, with $1.. parameters and a few
// {tokens} for the words the two dialects spell differently, and each is prepared once
// per connection. Depends on ServiceStore and the standard library.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/services/ServiceStore.h"

namespace engine::services {

enum class Dialect { Sqlite, Postgres };

// One statement of the store. Every one is a static of the file that runs it: its id
// indexes each connection's table of prepared statements.
struct Sql {
    explicit Sql(const char* text);
    const char* text;
    int id;
};
// The statements made so far (the size a driver's table needs).
int SqlCount();
// text with its parameters and tokens in the dialect's own words.
std::string SqlFor(std::string_view text, Dialect dialect);

// One value bound to a parameter. Texts and blobs are borrowed for the call.
struct SqlParam {
    enum class Kind { Int, Real, Text, Blob };
    Kind kind;
    int64_t i = 0;
    double d = 0;
    const void* data = nullptr;
    size_t size = 0;
    SqlParam(int64_t v) : kind(Kind::Int), i(v) {}
    SqlParam(int v) : kind(Kind::Int), i(v) {}
    SqlParam(double v) : kind(Kind::Real), d(v) {}
    SqlParam(std::string_view v) : kind(Kind::Text), data(v.data()), size(v.size()) {}
    SqlParam(const std::string& v) : SqlParam(std::string_view(v)) {}
    SqlParam(const std::vector<uint8_t>& v) : kind(Kind::Blob), data(v.data()), size(v.size()) {}
};

// The rows of one statement, read in order. Valid until the same statement runs again
// on the same connection.
class SqlRows {
public:
    virtual ~SqlRows() = default;
    virtual bool Next() = 0;
    virtual bool Null(int column) = 0;
    virtual int64_t Int(int column) = 0;
    virtual double Real(int column) = 0;
    virtual std::string Text(int column) = 0;
    virtual std::vector<uint8_t> Blob(int column) = 0;
};

// One connection inside one transaction.
class SqlConnection {
public:
    virtual ~SqlConnection() = default;
    virtual SqlRows& Run(const Sql& statement, std::initializer_list<SqlParam> params) = 0;
    // A script without parameters (the schema's steps), already in the dialect's words.
    virtual void Exec(const std::string& script) = 0;
};

// A database: transactions on connections of its own. fn may run more than once when
// the database undid a transaction for a reason of its own (two writers that locked
// rows in each other's way): it must leave its results only by assignment.
class SqlDatabase {
public:
    virtual ~SqlDatabase() = default;
    virtual Dialect dialect() const = 0;
    virtual void Read(const std::function<void(SqlConnection&)>& fn) = 0;
    virtual void Write(const std::function<void(SqlConnection&)>& fn) = 0;
};

// A name or key that is taken (a unique constraint of the database refused a write).
struct SqlUniqueViolation : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// A store whose schema is newer than this program knows.
struct SchemaTooNew : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The schema's version after every step this program knows.
int LatestSchemaVersion();
// Brings db's schema to the latest version, one step at a time, each in the same
// transaction as the version it records; two programs starting at once take turns.
// Throws SchemaTooNew for a store that a newer program made.
void MigrateSchema(SqlDatabase& db);
// The version a store's schema is at (0: none yet).
int SchemaVersion(SqlDatabase& db);

// How a store takes the schema it finds: brought up to date, or as it is, for a store
// that can only be read (a read-only data folder).
enum class SchemaUse { Migrate, AsItIs };

// The store's rules over db, after migrating it unless told not to.
std::unique_ptr<ServiceStore> MakeSqlStore(std::unique_ptr<SqlDatabase> db, SchemaUse use = SchemaUse::Migrate);

}  // namespace engine::services
