/*
 * Implements the sign's command link and its file download from the sign's web server. Every
 * command passes through exchange, which connects, sends a frame built by frames, reads a reply of
 * fixed length, checks it and then disconnects on every path, so every command also pays the
 * pause. Downloads tie their local file to the outcome through NewLocalFile: it is created
 * exclusively before anything is sent, and removed by its destructor unless keep succeeds.
 */
#include "sign/CommData.h"

#include "common/SafeFile.h"
#include "common/Settings.h"
#include "sign/ByteOrder.h"
#include "sign/HttpClient.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace {

// A local file created new for one download. Until it is kept, the destructor removes it.
class NewLocalFile {
public:
    explicit NewLocalFile(const std::string& path) : path_(path)
    {
        // O_EXCL makes creation fail when the path already exists, so an existing file is never
        // replaced; the mode is still reduced by the process umask.
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0)
            throw std::system_error(errno, std::generic_category(), "cannot create " + path);
    }
    ~NewLocalFile()
    {
        // After keep, fd_ is already -1, so the descriptor is never closed twice.
        if (fd_ >= 0)
            ::close(fd_);
        if (!kept_)
            ::unlink(path_.c_str());
    }
    NewLocalFile(const NewLocalFile&) = delete;
    NewLocalFile& operator=(const NewLocalFile&) = delete;

    void write(const std::uint8_t* p, std::size_t n)
    {
        if (const std::error_code ec = safefile::writeAll(fd_, p, n))
            throw std::system_error(ec, "cannot write " + path_);
    }

    // Closes the file (reporting a failed close) and keeps it on disk.
    void keep()
    {
        // fd_ is cleared before closing so that a failed close, which throws, leaves the
        // destructor to unlink the file without closing it again.
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0)
            throw std::system_error(errno, std::generic_category(), "cannot write " + path_);
        kept_ = true;
    }

private:
    std::string path_;
    int fd_ = -1;
    bool kept_ = false;
};

} // namespace

bool isValidRemoteFileName(const std::string& name)
{
    // The ".." test comes first because '.' itself is allowed: "LOG.TXT" passes, "a..b" does not.
    // With no '/' allowed, a name cannot reach outside the served directory.
    if (name.empty() || name.find("..") != std::string::npos)
        return false;
    for (const char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '$' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

TdmComm::TdmComm(Options options) : opt_(std::move(options))
{
    // The base address is built once here; changing opt_ later would not change it.
    FHTTPDAddress = http::baseAddress(opt_.Host, opt_.HttpPort);
    FDebugMemo = nullptr;
}

TdmComm::Options TdmComm::optionsFromSettings()
{
    const settings::SignSettings s = settings::readSign();
    Options o;
    o.Host = s.AccessPointAddress;
    o.Port = s.CommandPort;
    o.HttpPort = s.HttpPort;
    constexpr std::int64_t maxRate = 1LL << 30;        // 1 GiB/s
    constexpr std::int64_t maxWindowSeconds = 24 * 3600; // one day
    const std::int64_t rate = settings::readInt("Sign", "MinTransferRate", 1024);
    o.HttpMinRateBytesPerSecond = static_cast<std::uint64_t>(std::clamp<std::int64_t>(rate, 0, maxRate));
    const std::int64_t window = settings::readInt("Sign", "MinTransferWindow", 30);
    // The window is in seconds in the settings: 45 becomes 45000 ms, while 0 or anything above one
    // day falls back to 30 s. The rate is clamped instead, so a negative value turns the floor
    // off.
    o.HttpMinRateWindowMs = static_cast<int>((window < 1 || window > maxWindowSeconds ? 30 : window) * 1000);
    return o;
}

bool TdmComm::Connect()
{
    try {
        // An open connection is reused; exchange closes it after each command, so normally a new
        // one is opened here.
        if (!IdTCPClient.isOpen())
            IdTCPClient.connect(opt_.Host, opt_.Port, opt_.ConnectTimeoutMs);
        return IdTCPClient.isOpen();
    } catch (...) {
        return false;
    }
}

bool TdmComm::Disconnect()
{
    try {
        if (IdTCPClient.isOpen()) {
            // Unread bytes are dropped before closing; if that throws, the catch still closes the
            // socket.
            IdTCPClient.discardInput();
            IdTCPClient.close();
        }
    } catch (...) {
        IdTCPClient.close();
    }
    if (opt_.PauseMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(opt_.PauseMs));
    return !IdTCPClient.isOpen();
}

bool TdmComm::exchange(const std::vector<std::uint8_t>& request, std::uint8_t cmd, std::size_t replyLen, bool isAck,
                       std::vector<std::uint8_t>& reply)
{
    bool result = false;
    try {
        if (Connect()) {
            IdTCPClient.sendAll(request.data(), request.size());
            std::vector<std::uint8_t> buffer(replyLen);
            IdTCPClient.readExact(buffer.data(), buffer.size(), opt_.ReadTimeoutMs);
            // The reply is moved into the out argument only after the frame checks pass; on any
            // failure the caller's vector is untouched.
            if (frames::replyValid(buffer, cmd, isAck)) {
                reply = std::move(buffer);
                result = true;
            }
        }
    } catch (...) {
        result = false;
    }
    // Called on success and failure alike, so the connection never stays open between commands and
    // the pause is always taken.
    Disconnect();
    return result;
}

bool TdmComm::ackCommand(std::uint8_t cmd)
{
    std::vector<std::uint8_t> reply;
    return exchange(frames::shortRequest(cmd), cmd, frames::AckReplySize, true, reply);
}

bool TdmComm::textCommand(std::uint8_t cmd, const std::string& text)
{
    const auto field = frames::encodeTextField(text);
    if (!field)
        return false; // nothing sent: a cut or altered text could name something else
    std::vector<std::uint8_t> reply;
    return exchange(frames::textRequest(cmd, *field), cmd, frames::AckReplySize, true, reply);
}

bool TdmComm::textQuery(std::uint8_t cmd, std::string& text)
{
    std::vector<std::uint8_t> reply;
    if (!exchange(frames::shortRequest(cmd), cmd, frames::dataReplySize(frames::TextFieldSize), false, reply))
        return false;
    // A text reply is STX, command, the 64-byte field, ETX, so the field starts at offset 2.
    text = frames::decodeTextField(reply.data() + 2);
    return true;
}

template <class Record> bool TdmComm::recordQuery(std::uint8_t cmd, Record& out)
{
    std::vector<std::uint8_t> reply;
    if (!exchange(frames::shortRequest(cmd), cmd, frames::dataReplySize(Record::Size), false, reply))
        return false;
    // Record::Size is the payload length; the reply holds it between the two leading bytes and the
    // final end byte.
    out = Record::decode(reply.data() + 2);
    return true;
}

bool TdmComm::GetSerialNumber(std::string& SN) { return textQuery(CMD_GET_SERIAL_NUMBER, SN); }

bool TdmComm::SetDisplayConfig(const TDisplayConfig& dc)
{
    std::vector<std::uint8_t> reply;
    return exchange(frames::configRequest(dc), CMD_SET_DISPLAY_CONFIG, frames::AckReplySize, true, reply);
}

bool TdmComm::GetDisplayConfig(TDisplayConfig& dc) { return recordQuery(CMD_GET_DISPLAY_CONFIG, dc); }
bool TdmComm::GetDisplayStatus(TDisplayStatus& ds) { return recordQuery(CMD_GET_DISPLAY_STATUS, ds); }
bool TdmComm::GetLastAtHealth(TAtHealth& hlv) { return recordQuery(CMD_GET_LAST_AT_HEALTH, hlv); }

bool TdmComm::GetESPTimeT(std::int64_t& tt)
{
    std::vector<std::uint8_t> reply;
    if (!exchange(frames::shortRequest(CMD_GET_ESP_TIME_T), CMD_GET_ESP_TIME_T, frames::dataReplySize(8), false, reply))
        return false;
    // The clock arrives as an 8-byte little-endian signed value at offset 2.
    tt = le::getI64(reply.data() + 2);
    return true;
}

bool TdmComm::CmdRotateLogs() { return ackCommand(CMD_ROTATE_LOGS); }
bool TdmComm::CmdSFTPInit() { return ackCommand(CMD_SFTP_INIT); }
bool TdmComm::CmdSFTPDone() { return ackCommand(CMD_SFTP_DONE); }
bool TdmComm::SetWiFiPassword(const std::string& Password) { return textCommand(CMD_SET_WIFI_PASSWORD, Password); }
bool TdmComm::SetTZData(const std::string& TZData) { return textCommand(CMD_SET_TZ_DATA, TZData); }
bool TdmComm::GetWiFiPassword(std::string& Password) { return textQuery(CMD_GET_WIFI_PASSWORD, Password); }
bool TdmComm::GetTZData(std::string& TZData) { return textQuery(CMD_GET_TZ_DATA, TZData); }
bool TdmComm::DeleteRemoteFile(const std::string& Filename) { return textCommand(CMD_DELETE_REMOTE_FILE, Filename); }
bool TdmComm::CmdUpdateAtmelProcessor(const std::string& fn) { return textCommand(CMD_UPDATE_ATMEL_PROCESSOR, fn); }
bool TdmComm::CmdUpdateESPProcessor(const std::string& fn) { return textCommand(CMD_UPDATE_ESP_PROCESSOR, fn); }
bool TdmComm::CmdRestartESP() { return ackCommand(CMD_RESTART_ESP); }

void TdmComm::DebugLog(const std::string& line)
{
    // Without an attached sink, debug lines are dropped.
    if (FDebugMemo)
        FDebugMemo(line);
}

http::GetOptions TdmComm::HttpGetOptions(std::uint64_t maxBodyBytes) const
{
    http::GetOptions o;
    o.ConnectTimeoutMs = opt_.HttpConnectTimeoutMs;
    o.IdleTimeoutMs = opt_.HttpIdleTimeoutMs;
    o.MaxBodyBytes = maxBodyBytes;
    o.MinRateBytesPerSecond = opt_.HttpMinRateBytesPerSecond;
    o.MinRateWindowMs = opt_.HttpMinRateWindowMs;
    return o;
}

std::int64_t TdmComm::DownloadHTTPDFile(const std::string& RemoteFile, const std::string& FileName)
{
    return DownloadHTTPDFile(RemoteFile, FileName, opt_.HttpMaxFileBytes);
}

std::int64_t TdmComm::DownloadHTTPDFile(const std::string& RemoteFile, const std::string& FileName,
                                        std::uint64_t MaxFileBytes)
{
    if (!isValidRemoteFileName(RemoteFile))
        throw std::invalid_argument("refused remote file name \"" + RemoteFile + "\"");

    // Reset first so that a refused file creation or a thrown transfer leaves the status at 0.
    FLastHTTPStatus = 0;
    // The local file is created before the request, so a creation failure throws before anything
    // is sent.
    NewLocalFile file(FileName);
    const http::GetOptions o = HttpGetOptions(MaxFileBytes);
    const http::GetResult r =
        http::get(FHTTPDAddress + RemoteFile, o, [&](const std::uint8_t* p, std::size_t n) { file.write(p, n); });
    // Reached only when http::get returned, for any status; a throw from get or from a write skips
    // keep and the destructor removes the file. The status is recorded after keep, so a failed
    // close also leaves it at 0.
    file.keep();
    FLastHTTPStatus = r.Status;

    if (r.Status == 404)
        DebugLog(RemoteFile + " does not exists");
    if (!http::isSuccess(r.Status))
        return 0;
    return static_cast<std::int64_t>(r.BodyBytes);
}
