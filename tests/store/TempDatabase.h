#pragma once
// Test databases built from the project's schema.

#include "tests/common/TestSupport.h"
#include "workstation/store/Database.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

using testsupport::ScopedEnv;
using testsupport::TempDir;

inline const char* kTestPassword = "masterkey";

inline velomet::db::ConnectOptions testOptions()
{
    velomet::db::ConnectOptions o;
    o.password = kTestPassword;
    return o;
}

inline std::string schemaText()
{
    std::ifstream in(VELOMET_SCHEMA_SQL, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " VELOMET_SCHEMA_SQL);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Creates a database file at path from the schema and leaves it closed.
inline void createFromSchema(const std::string& path)
{
    velomet::db::Attachment att = velomet::db::Attachment::create(path, testOptions());
    att.executeScript(schemaText());
    att.detach();
}

// A suite sharing one database built from the schema; each test process builds it once.
class SchemaDatabaseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new TempDir;
        path = *folder / "velomet2024.fdb";
        createFromSchema(path);
    }
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }

    static inline TempDir* folder = nullptr;
    static inline std::string path;
};
