#pragma once
// Checks of ZIP archives with outside tools (unzip, Python's zipfile), skipped where the tool is
// missing, and the names in a folder.

#include <cstdint>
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

// How zip64Archive lays out the sizes.
struct Zip64Layout {
    // The directory entries hold 0xFFFFFFFF for the compressed size too, which then stands only in
    // their ZIP64 extra field, after the size (as other writers than Info-ZIP do).
    bool bothSizesInExtraFields = false;
    // Per member, when given: the size its headers declare in place of its real size.
    std::vector<std::uint64_t> declaredSizes;
};

// Archive bytes in the ZIP64 form that Info-ZIP's "zip -fz" writes: each local header holds
// 0xFFFFFFFF sizes and a ZIP64 extra field with both sizes; each directory entry holds the
// compressed size and 0xFFFFFFFF as the size, with a ZIP64 extra field holding the size; a ZIP64
// end record and its locator come before the end record, whose directory offset is 0xFFFFFFFF.
// Members are Deflate-compressed. `layout` varies the sizes.
inline std::string zip64Archive(const std::vector<std::pair<std::string, std::string>>& members,
                                const Zip64Layout& layout = {})
{
    const auto le = [](std::string& out, std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i, v >>= 8)
            out += static_cast<char>(v & 0xff);
    };
    std::string body;
    std::string directory;
    for (std::size_t m = 0; m < members.size(); ++m) {
        const auto& [name, data] = members[m];
        const std::uint64_t size = m < layout.declaredSizes.size() ? layout.declaredSizes[m] : data.size();
        std::string packed(::compressBound(static_cast<uLong>(data.size())) + 64, '\0');
        z_stream z{};
        ::deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        z.avail_in = static_cast<uInt>(data.size());
        z.next_out = reinterpret_cast<Bytef*>(packed.data());
        z.avail_out = static_cast<uInt>(packed.size());
        ::deflate(&z, Z_FINISH);
        packed.resize(z.total_out);
        ::deflateEnd(&z);
        const auto crc = ::crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
        const std::uint64_t offset = body.size();

        le(body, 0x04034b50, 4);
        le(body, 45, 2);
        le(body, 0, 2);          // flags
        le(body, 8, 2);          // Deflate
        le(body, 0x5000, 2);     // 10:00
        le(body, 0x5921, 2);     // 2024-09-01
        le(body, crc, 4);
        le(body, 0xffffffff, 4); // compressed size: in the extra field
        le(body, 0xffffffff, 4); // size: in the extra field
        le(body, name.size(), 2);
        le(body, 20, 2);
        body += name;
        le(body, 1, 2);
        le(body, 16, 2);
        le(body, size, 8);
        le(body, packed.size(), 8);
        body += packed;

        le(directory, 0x02014b50, 4);
        le(directory, 0x031e, 2); // made by: Unix
        le(directory, 45, 2);
        le(directory, 0, 2);
        le(directory, 8, 2);
        le(directory, 0x5000, 2);
        le(directory, 0x5921, 2);
        le(directory, crc, 4);
        le(directory, layout.bothSizesInExtraFields ? 0xffffffff : packed.size(), 4);
        le(directory, 0xffffffff, 4); // size: in the extra field
        le(directory, name.size(), 2);
        le(directory, layout.bothSizesInExtraFields ? 20 : 12, 2);
        le(directory, 0, 2);                 // comment
        le(directory, 0, 2);                 // disk
        le(directory, 0, 2);                 // internal attributes
        le(directory, 0100644UL << 16, 4);   // a plain file
        le(directory, offset, 4);
        directory += name;
        le(directory, 1, 2);
        le(directory, layout.bothSizesInExtraFields ? 16 : 8, 2);
        le(directory, size, 8);
        if (layout.bothSizesInExtraFields)
            le(directory, packed.size(), 8);
    }
    std::string out = body + directory;
    const std::uint64_t zip64End = out.size();
    le(out, 0x06064b50, 4);
    le(out, 44, 8);
    le(out, 0x031e, 2);
    le(out, 45, 2);
    le(out, 0, 4);
    le(out, 0, 4);
    le(out, members.size(), 8);
    le(out, members.size(), 8);
    le(out, directory.size(), 8);
    le(out, body.size(), 8);
    le(out, 0x07064b50, 4);
    le(out, 0, 4);
    le(out, zip64End, 8);
    le(out, 1, 4);
    le(out, 0x06054b50, 4);
    le(out, 0, 2);
    le(out, 0, 2);
    le(out, members.size(), 2);
    le(out, members.size(), 2);
    le(out, directory.size(), 4);
    le(out, 0xffffffff, 4); // directory offset: in the ZIP64 end record
    le(out, 0, 2);
    return out;
}

} // namespace ziptest
