#pragma once
// Checks of ZIP archives with outside tools (unzip, Python's zipfile), skipped where the tool is
// missing, and the names in a folder.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <zlib.h>

namespace ziptest {

// The names of the entries of a folder.
inline std::set<std::string> filesIn(const std::filesystem::path& dir)
{
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

struct CommandResult {
    int exitCode = -1;
    std::string output;
};

inline CommandResult runCommand(const std::string& command)
{
    CommandResult r;
    std::FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        r.output.append(buf, n);
    const int status = ::pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

inline bool haveTool(const std::string& name) { return runCommand("command -v " + name).exitCode == 0; }

inline std::string shellQuote(const std::string& s)
{
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

// Python's zipfile: tests every member's check sum and prints "name<TAB>method<TAB>size<TAB>crc32" per
// member in archive order; exit code 0 when the archive is sound and has no comment.
inline CommandResult pythonZipListing(const std::string& archive)
{
    const std::string script = "import sys,zipfile,zlib\n"
                               "z=zipfile.ZipFile(sys.argv[1])\n"
                               "bad=z.testzip()\n"
                               "assert bad is None, bad\n"
                               "assert z.comment==b'', z.comment\n"
                               "for i in z.infolist():\n"
                               "  print('%s\\t%d\\t%d\\t%08x'%(i.filename,i.compress_type,i.file_size,"
                               "zlib.crc32(z.read(i))))\n";
    return runCommand("python3 -c " + shellQuote(script) + " " + shellQuote(archive));
}

// The listing pythonZipListing prints for Deflate members of these names and contents.
inline std::string expectedListing(const std::vector<std::pair<std::string, std::string>>& members)
{
    std::string out;
    for (const auto& [name, data] : members) {
        char crc[16];
        std::snprintf(crc, sizeof crc, "%08lx",
                      ::crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
        out += name + "\t8\t" + std::to_string(data.size()) + "\t" + crc + "\n";
    }
    return out;
}

} // namespace ziptest
