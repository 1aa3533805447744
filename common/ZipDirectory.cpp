// Reading an archive's directory: the members, and the checks that refuse a directory whose members
// overlap or lie outside the archive.

#include "common/SafeFile.h"
#include "common/ZipInternal.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>

namespace zip {

using detail::getLe;

namespace {

// Exactly `size` bytes from `at`, or false.
bool preadAll(int fd, void* buf, std::size_t size, std::uint64_t at)
{
    std::error_code ec;
    return safefile::readFullyAt(fd, buf, size, at, ec) == size && !ec;
}

// The directory entry of the member minizip is at.
struct CurrentMember {
    MemberInfo info;
    bool link = false;
};

// Reads the current member's directory entry into out; false when it cannot be read.
bool readCurrent(unzFile uf, CurrentMember& out)
{
    unz_file_info64 fi{};
    char name[65536];
    if (unzGetCurrentFileInfo64(uf, &fi, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    out.info.name.assign(name, std::min<std::size_t>(fi.size_filename, sizeof name - 1));
    out.info.size = fi.uncompressed_size;
    out.info.compressedSize = fi.compressed_size;
    out.info.method = static_cast<int>(fi.compression_method);
    out.info.crc32 = static_cast<std::uint32_t>(fi.crc);
    out.info.modified = DateTime{static_cast<int>(fi.tmu_date.tm_year), static_cast<int>(fi.tmu_date.tm_mon) + 1,
                                 static_cast<int>(fi.tmu_date.tm_mday), static_cast<int>(fi.tmu_date.tm_hour),
                                 static_cast<int>(fi.tmu_date.tm_min), static_cast<int>(fi.tmu_date.tm_sec), 0};
    constexpr unsigned long UnixHost = 3;
    out.link = (fi.version >> 8) == UnixHost && ((fi.external_fa >> 16) & S_IFMT) == S_IFLNK;
    return true;
}

// True for an archive without members: nothing but the end-of-central-directory record (and its
// comment). minizip's reader does not find that record at the very start of a file.
bool isEmptyArchive(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    unsigned char eocd[22];
    const bool whole = std::fread(eocd, 1, sizeof eocd, f) == sizeof eocd;
    const bool seekable = std::fseek(f, 0, SEEK_END) == 0;
    const long size = seekable ? std::ftell(f) : -1;
    std::fclose(f);
    if (!whole)
        return false;
    auto u16 = [&](int at) { return eocd[at] | (eocd[at + 1] << 8); };
    const bool signature = eocd[0] == 'P' && eocd[1] == 'K' && eocd[2] == 5 && eocd[3] == 6;
    const bool noEntries = u16(4) == 0 && u16(6) == 0 && u16(8) == 0 && u16(10) == 0;
    return signature && noEntries && size == 22L + u16(20);
}

std::uint64_t getLe64(const unsigned char* p)
{
    return static_cast<std::uint64_t>(getLe(p, 4)) | (static_cast<std::uint64_t>(getLe(p + 4, 4)) << 32);
}

struct MemberLayout {
    std::uint64_t compressed, uncompressed;
    std::uint64_t dataAt; // where the compressed data begins
    std::uint32_t flags;  // general purpose bits
};

// Reads the sizes and places of the members from the archive's directory, in directory order, the
// 64-bit values of ZIP64 extra fields included. Refuses an archive whose directory makes a member
// reach outside the data area in front of the directory, or overlap another member: such an archive
// could make an extraction write far more than the archive holds. Each member spans its local header,
// name, extra field and compressed data.
std::vector<MemberLayout> readMemberLayout(const safefile::UniqueFd& fd, const std::string& path)
{
    const auto refused = [&](const std::string& why) {
        return ZipError("the directory of \"" + path + "\" is refused: " + why);
    };
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        throw ZipError("\"" + path + "\" cannot be read");
    const auto size = static_cast<std::uint64_t>(st.st_size);

    // End of central directory record: the last one in the final 64 KiB + 22 bytes.
    const std::uint64_t tailSize = std::min<std::uint64_t>(size, 0xffffU + 22U);
    std::vector<unsigned char> tail(tailSize);
    if (!preadAll(fd.get(), tail.data(), tail.size(), size - tailSize))
        throw ZipError("\"" + path + "\" cannot be read");
    std::uint64_t eocd = UINT64_MAX;
    for (std::uint64_t i = tailSize >= 22 ? tailSize - 22 + 1 : 0; i-- > 0;) {
        if (getLe(&tail[i], 4) == 0x06054b50U) {
            eocd = i;
            break;
        }
    }
    if (eocd == UINT64_MAX)
        throw refused("no end record");
    const unsigned char* e = &tail[eocd];
    const std::uint64_t eocdAt = size - tailSize + eocd;
    std::uint64_t entries = getLe(e + 10, 2);
    std::uint64_t dirSize = getLe(e + 12, 4);
    std::uint64_t dirAt = getLe(e + 16, 4);
    std::uint64_t dirEnd = eocdAt;
    if (entries == 0xffffU || dirSize == 0xffffffffU || dirAt == 0xffffffffU) {
        unsigned char loc[20];
        unsigned char z[56];
        if (eocdAt < 20 || !preadAll(fd.get(), loc, sizeof loc, eocdAt - 20) || getLe(loc, 4) != 0x07064b50U)
            throw refused("no ZIP64 end record");
        const std::uint64_t zAt = getLe64(loc + 8);
        if (zAt > eocdAt || eocdAt - zAt < sizeof z || !preadAll(fd.get(), z, sizeof z, zAt) ||
            getLe(z, 4) != 0x06064b50U)
            throw refused("no ZIP64 end record");
        entries = getLe64(z + 32);
        dirSize = getLe64(z + 40);
        dirAt = getLe64(z + 48);
        dirEnd = zAt;
    }
    if (dirSize > dirEnd || dirAt > dirEnd - dirSize)
        throw refused("the directory lies outside the archive");
    // Bytes in front of the archive (a prefixed archive) shift every offset, as readers allow.
    const std::uint64_t shift = dirEnd - dirSize - dirAt;
    const std::uint64_t dataEnd = shift + dirAt;

    std::vector<unsigned char> dir(static_cast<std::size_t>(dirSize));
    if (!preadAll(fd.get(), dir.data(), dir.size(), dataEnd))
        throw ZipError("\"" + path + "\" cannot be read");
    struct Span {
        std::uint64_t begin, end;
    };
    std::vector<Span> spans;
    std::vector<MemberLayout> layout;
    std::size_t at = 0;
    for (std::uint64_t n = 0; n < entries; ++n) {
        if (dir.size() - at < 46 || getLe(&dir[at], 4) != 0x02014b50U)
            throw refused("a directory entry is damaged");
        const unsigned char* c = &dir[at];
        const std::uint32_t flags = getLe(c + 8, 2);
        std::uint64_t compressed = getLe(c + 20, 4);
        std::uint64_t uncompressed = getLe(c + 24, 4);
        std::uint64_t local = getLe(c + 42, 4);
        const std::size_t nameLen = getLe(c + 28, 2), extraLen = getLe(c + 30, 2), commentLen = getLe(c + 32, 2);
        if (dir.size() - at - 46 < nameLen + extraLen + commentLen)
            throw refused("a directory entry is damaged");
        // ZIP64 extra field: the 64-bit values of the fields that hold all ones, in this order.
        for (std::size_t x = at + 46 + nameLen, xEnd = x + extraLen; xEnd - x >= 4;) {
            const std::uint32_t id = getLe(&dir[x], 2);
            const std::size_t len = getLe(&dir[x + 2], 2);
            if (xEnd - x - 4 < len)
                break;
            if (id == 1) {
                std::size_t p = x + 4;
                const std::size_t pEnd = p + len;
                for (std::uint64_t* v : {&uncompressed, &compressed, &local}) {
                    if (*v != 0xffffffffU)
                        continue;
                    if (pEnd - p < 8)
                        throw refused("a directory entry is damaged");
                    *v = getLe64(&dir[p]);
                    p += 8;
                }
            }
            x += 4 + len;
        }
        at += 46 + nameLen + extraLen + commentLen;

        unsigned char h[30];
        const std::uint64_t begin = shift + local;
        if (local > dirAt || dirAt - local < sizeof h || !preadAll(fd.get(), h, sizeof h, begin) ||
            getLe(h, 4) != 0x04034b50U)
            throw refused("a member lies outside the archive");
        const std::uint64_t data = begin + sizeof h + getLe(h + 26, 2) + getLe(h + 28, 2);
        if (data > dataEnd || dataEnd - data < compressed)
            throw refused("a member lies outside the archive");
        spans.push_back({begin, data + compressed});
        layout.push_back({compressed, uncompressed, data, flags});
    }
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
    for (std::size_t i = 1; i < spans.size(); ++i) {
        if (spans[i].begin < spans[i - 1].end)
            throw refused("members overlap");
    }
    return layout;
}

} // namespace

ZipReader::ZipReader(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), path_(path)
{
    unzFile uf = fd_ ? unzOpen64(path.c_str()) : nullptr;
    if (!uf) {
        if (fd_ && isEmptyArchive(path))
            return;
        throw ZipError("\"" + path + "\" is not a readable ZIP archive");
    }
    // minizip gives the names and the rest of each entry; the members' data is read by the archive's
    // own directory read below, never by minizip, whose sizes may be the placeholders of the 32-bit
    // fields of ZIP64 members.
    struct Closer {
        unzFile uf;
        ~Closer() { unzClose(uf); }
    } closer{uf};
    int rc = unzGoToFirstFile(uf);
    while (rc == UNZ_OK) {
        CurrentMember m;
        if (!readCurrent(uf, m))
            throw ZipError("the directory of \"" + path + "\" is damaged");
        members_.push_back(m.info);
        places_.push_back({0, false, m.link});
        rc = unzGoToNextFile(uf);
    }
    if (rc != UNZ_END_OF_LIST_OF_FILE)
        throw ZipError("the directory of \"" + path + "\" is damaged");
    const std::vector<MemberLayout> layout = readMemberLayout(fd_, path);
    if (layout.size() != members_.size())
        throw ZipError("the directory of \"" + path + "\" is damaged");
    for (std::size_t i = 0; i < layout.size(); ++i) {
        members_[i].size = layout[i].uncompressed;
        members_[i].compressedSize = layout[i].compressed;
        places_[i].dataAt = layout[i].dataAt;
        places_[i].encrypted = (layout[i].flags & 1U) != 0;
    }
}

ZipReader::~ZipReader() = default;

} // namespace zip
