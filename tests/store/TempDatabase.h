#pragma once
// A database built from the project's schema in a private temporary folder, removed at the end.

#include "workstation/store/Database.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <stdlib.h>

class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "velomet-store-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a temporary folder");
        path_ = pattern;
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string path() const { return path_.string(); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline const char* kTestPassword = "masterkey";

inline db::ConnectOptions testOptions()
{
    db::ConnectOptions o;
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
    db::Attachment att = db::Attachment::create(path, testOptions());
    att.executeScript(schemaText());
    att.detach();
}
