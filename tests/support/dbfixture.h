#pragma once
// A fresh database for a test: the shipped schema and seed, made by scripts/create-db with the build's
// engine configuration.
#include "common/fbdb.h"

#include <string>

// Makes <dir>/QMDB.FDB (replacing one that is there) and returns its path. The schema runs once per
// schema version into a cached file under the build folder; each call copies that file. Also points this
// process's client at the build's engine folder (FIREBIRD), unless it is set already. Throws
// std::runtime_error when the database cannot be made.
std::string make_test_db(const std::string& dir);

// The engine folder beside the test programs (${QMARK_BIN_DIR}/engine).
std::string test_engine_dir();

// Connection parameters for a test database (the embedded engine checks no password).
fb::ConnParams test_db_params(const std::string& path);

// Runs isql-fb with the test engine on a database, feeding it sql; returns its exit code and leaves its
// standard output and error in *out when given.
int run_isql(const std::string& db, const std::string& sql, std::string* out = nullptr);
