// Builds the template database from its SQL definition:
//   velomet_make_template <schema.sql> <database file>
// The file is built under a temporary name and renamed when complete, so a failed run leaves
// no half-built database behind.

#include "workstation/store/Database.h"
#include "workstation/store/RadarData.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <schema.sql> <database file>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path target = argv[2];
    // The temporary name adds a suffix to the target: "data/t.fdb" is built as
    // "data/t.fdb.building".
    const std::filesystem::path building = target.string() + ".building";
    std::error_code ec;
    try {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in)
            throw std::runtime_error(std::string("cannot read ") + argv[1]);
        std::stringstream script;
        script << in.rdbuf();

        // Errors are ignored here through ec. A folder that cannot be made shows up later, when
        // the database cannot be created.
        std::filesystem::create_directories(target.parent_path(), ec);
        // Removes a file left by an earlier failed run, so creation starts with no file at that
        // path.
        std::filesystem::remove(building, ec);
        {
            velomet::db::ConnectOptions options;
            options.password = velomet::kDefaultDatabasePassword;
            velomet::db::Attachment att = velomet::db::Attachment::create(building.string(), options);
            att.executeScript(script.str());
            // The attachment is detached and goes out of scope before the rename, so the database
            // is closed when it is moved.
            att.detach();
        }
        // This overload throws on failure, and the handler below then removes the partly built
        // file.
        std::filesystem::rename(building, target);
        std::filesystem::permissions(target, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                                 std::filesystem::perms::group_read |
                                                 std::filesystem::perms::others_read);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        // Cleanup uses ec, so a failure here cannot hide the error already reported. The exit code
        // is 1, against 2 for wrong arguments.
        std::filesystem::remove(building, ec);
        return 1;
    }
    return 0;
}
