#pragma once
// Stand-ins for the log download: a sign in memory, local files on disk with injectable
// failures, a clock that does not sleep and a window that records what it is asked. All of them
// write into one event list, so that tests can check the order across them.

#include "common/DateTime.h"
#include "common/SafeFile.h"
#include "common/Zip.h"
#include "linktool/LogDownload.h"
#include "tests/common/TestSupport.h"

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace standins {

using Events = std::vector<std::string>;

class MemorySign : public logdownload::Sign {
public:
    explicit MemorySign(Events& events) : events_(events) {}

    std::optional<std::string> serial = "ABC123";
    std::optional<std::string> index = std::string(); // nullopt: the page cannot be read
    std::map<std::string, std::string> files;
    std::map<std::string, std::size_t> cutAfter; // transfer fails after this many bytes
    std::set<std::string> refuseDelete;

    bool GetSerialNumber(std::string& SN) override
    {
        events_.push_back("SN");
        if (!serial)
            return false;
        SN = *serial;
        return true;
    }
    std::string ReadIndexPage() override
    {
        events_.push_back("INDEX");
        if (!index)
            throw std::runtime_error("connection refused");
        return *index;
    }
    std::int64_t DownloadHTTPDFile(const std::string& RemoteFile, const std::string& FileName) override
    {
        events_.push_back("GET " + RemoteFile);
        safefile::UniqueFd fd = safefile::createExclusive(FileName);
        const auto f = files.find(RemoteFile);
        if (f == files.end())
            return 0;
        const auto cut = cutAfter.find(RemoteFile);
        const std::size_t n = cut == cutAfter.end() ? f->second.size() : cut->second;
        if (::write(fd.get(), f->second.data(), n) != static_cast<ssize_t>(n))
            throw std::runtime_error("short write");
        if (cut != cutAfter.end()) // the partial file stays: the download must remove it
            throw std::runtime_error("connection closed during the transfer");
        return static_cast<std::int64_t>(n);
    }
    bool DeleteRemoteFile(const std::string& Filename) override
    {
        events_.push_back("DELETE " + Filename);
        if (refuseDelete.count(Filename))
            return false;
        files.erase(Filename);
        return true;
    }

private:
    Events& events_;
};

// The real archive and file operations, with failures on demand.
class TestFiles : public logdownload::DiskFiles {
public:
    explicit TestFiles(Events& events) : events_(events) {}

    std::set<std::string> refuseRenameTo;    // bare final names
    std::optional<std::size_t> breakAtMember; // the add of this member (0-based) fails for good
    // While this member (0-based) is added, the real disk refuses writes once the archive has grown
    // by a few kilobytes: the real writer fails half-way through the member.
    std::optional<std::size_t> diskFullAtMember;
    bool failClose = false;

    std::unique_ptr<logdownload::ArchiveWriter> createArchive(const std::string& path) override
    {
        events_.push_back("CREATE " + path.substr(path.find_last_of('/') + 1));
        return std::make_unique<Archive>(*this, path, logdownload::DiskFiles::createArchive(path));
    }
    bool renameNoReplace(const std::string& from, const std::string& to) override
    {
        if (refuseRenameTo.count(to.substr(to.find_last_of('/') + 1)))
            return false;
        return logdownload::DiskFiles::renameNoReplace(from, to);
    }

private:
    class Archive : public logdownload::ArchiveWriter {
    public:
        Archive(TestFiles& owner, std::string path, std::unique_ptr<logdownload::ArchiveWriter> real)
            : owner_(owner), path_(std::move(path)), real_(std::move(real))
        {
        }
        void addFile(const std::string& path, const std::string& memberName) override
        {
            owner_.events_.push_back("ADD " + memberName);
            if (owner_.breakAtMember && added_ == *owner_.breakAtMember) {
                broken_ = true;
                throw zip::ZipError("cannot write the archive: No space left on device");
            }
            if (owner_.diskFullAtMember && added_ == *owner_.diskFullAtMember)
                addOnFullDisk(path, memberName);
            else
                real_->addFile(path, memberName);
            ++added_;
        }
        bool broken() const override { return broken_ || real_->broken(); }
        void close() override
        {
            owner_.events_.push_back("CLOSE");
            real_->close(); // always releases the real archive
            if (owner_.failClose)
                throw zip::ZipError("cannot complete the archive: Input/output error");
            if (broken_)
                throw zip::ZipError("the archive is incomplete");
        }

    private:
        // Files of this process may not grow beyond the archive's size plus 4 kB: writes past it
        // fail with EFBIG, as on a full disk.
        void addOnFullDisk(const std::string& path, const std::string& memberName)
        {
            struct stat st{};
            if (::stat(path_.c_str(), &st) != 0)
                throw std::runtime_error("no archive at " + path_);
            testsupport::ScopedFileSizeLimit full(static_cast<std::uint64_t>(st.st_size) + 4096);
            real_->addFile(path, memberName);
        }

        TestFiles& owner_;
        std::string path_;
        std::unique_ptr<logdownload::ArchiveWriter> real_;
        std::size_t added_ = 0;
        bool broken_ = false;
    };

    Events& events_;
};

class TestClock : public logdownload::Clock {
public:
    explicit TestClock(Events& events) : events_(events) {}
    DateTime now{2024, 9, 5, 13, 45, 1, 0};
    std::vector<int> pauses;

    DateTime localNow() override { return now; }
    void sleepMs(int ms) override
    {
        pauses.push_back(ms);
        events_.push_back("PAUSE");
    }

private:
    Events& events_;
};

class TestUi : public logdownload::Ui {
public:
    explicit TestUi(Events& events) : events_(events) {}

    bool busy = false;
    bool refuseBusy = false;
    bool progressShown = false;
    std::string caption;
    int maximum = -1;
    std::vector<int> positions;
    int processed = 0;
    std::vector<std::string> messages;

    bool SetBusy(bool b) override
    {
        if (b && (busy || refuseBusy))
            return false;
        busy = b;
        events_.push_back(b ? "BUSY" : "IDLE");
        return true;
    }
    void ProgressBegin(const std::string& c, const std::string&, std::int64_t max) override
    {
        progressShown = true;
        caption = c;
        maximum = static_cast<int>(max);
    }
    void ProgressFile(const std::string&, std::int64_t) override {}
    void ProgressStep(std::int64_t position) override { positions.push_back(static_cast<int>(position)); }
    void ProgressEnd() noexcept override
    {
        progressShown = false;
        events_.push_back("HIDE");
    }
    void ProcessPendingEvents() override { ++processed; }
    void ShowMessage(const std::string& text) override
    {
        messages.push_back(text);
        events_.push_back("MESSAGE");
    }
    std::string Text(std::string_view sid) override
    {
        static const std::map<std::string_view, std::string> texts = {
            {logdownload::SID_DOWNLOADING, "Downloading..."},
            {logdownload::SID_ERROR_GET_FILES, "Unable to get available file list"},
            {logdownload::SID_DOWNLOAD_INCOMPLETE, "%1 files stay on the sign."},
            {logdownload::SID_FILES_KEPT_LOCALLY, "Files kept in %1"},
            {logdownload::SID_ERROR_SERIAL_NUMBER, "Unusable serial number."},
        };
        const auto t = texts.find(sid);
        return t == texts.end() ? std::string() : t->second;
    }

private:
    Events& events_;
};

// A window that allows everything and shows nothing.
class SilentUi : public logdownload::Ui {
public:
    bool SetBusy(bool) override { return true; }
    void ProgressBegin(const std::string&, const std::string&, std::int64_t) override {}
    void ProgressFile(const std::string&, std::int64_t) override {}
    void ProgressStep(std::int64_t) override {}
    void ProgressEnd() noexcept override {}
    void ProcessPendingEvents() override {}
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    std::string Text(std::string_view sid) override { return std::string(sid) + " %1"; }

    std::vector<std::string> messages;
};

} // namespace standins
