#pragma once
// TdmComm: the command link to one sign. Every command opens its own TCP connection, sends one
// request, reads one reply of a fixed length, checks it, closes the connection and pauses.
// Commands return true only when the whole exchange succeeded; out arguments are written only
// then. No failure of the network ever leaves a command as an exception.
//
// The same module fetches files from the sign's web server (DownloadHTTPDFile); that transfer
// does raise its failures, for the caller to decide.

#include "sign/CommFrames.h"
#include "sign/HttpClient.h"
#include "sign/Kes40Struct.h"
#include "sign/TcpClient.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TdmComm {
public:
    struct Options {
        std::string Host = "192.168.4.1";
        std::uint16_t Port = 40020;
        int ConnectTimeoutMs = 10000;
        int ReadTimeoutMs = 10000;
        int PauseMs = 200; // after every command, on every path
        // The sign's web server, at Host.
        std::uint16_t HttpPort = 80;
        int HttpConnectTimeoutMs = 10000;
        int HttpIdleTimeoutMs = 10000;                       // longest silence during a transfer
        std::uint64_t HttpMaxFileBytes = 256ULL * 1024 * 1024; // larger files are refused
        // Floor on the rate of every transfer: fewer bytes than this rate gives over one window
        // is a failed transfer (0 turns it off).
        std::uint64_t HttpMinRateBytesPerSecond = 1024;
        int HttpMinRateWindowMs = 30000;
    };

    // Receives debug lines, one per call.
    using DebugLineSink = std::function<void(const std::string& line)>;

    TdmComm() : TdmComm(Options{}) {}
    explicit TdmComm(Options options);
    TdmComm(const TdmComm&) = delete;
    TdmComm& operator=(const TdmComm&) = delete;

    // Host and ports from the deployment settings (group "Sign"), the floor on the transfer rate
    // from "Sign/MinTransferRate" (bytes per second, 0 for none) and "Sign/MinTransferWindow"
    // (seconds), the rest at their defaults.
    static Options optionsFromSettings();
    const Options& options() const { return opt_; }

    // Base address of the sign's web server, "http://<Host>[:<HttpPort>]/".
    const std::string& HTTPDAddress() const { return FHTTPDAddress; }
    // Attaches (or, with an empty function, detaches) the debug line sink.
    void SetDebugMemo(DebugLineSink sink) { FDebugMemo = std::move(sink); }

    // Opens the connection unless it is open; false on any failure. Never throws.
    bool Connect();
    // Discards unread input and closes an open connection, then pauses. Never throws.
    bool Disconnect();

    bool GetSerialNumber(std::string& SN);
    bool SetDisplayConfig(const TDisplayConfig& dc);
    bool GetDisplayConfig(TDisplayConfig& dc);
    bool GetDisplayStatus(TDisplayStatus& ds);
    bool GetLastAtHealth(TAtHealth& hlv);
    bool GetESPTimeT(std::int64_t& tt);
    bool CmdRotateLogs();
    bool CmdSFTPInit();
    bool CmdSFTPDone();
    bool SetWiFiPassword(const std::string& Password);
    bool SetTZData(const std::string& TZData);
    bool GetWiFiPassword(std::string& Password);
    bool GetTZData(std::string& TZData);
    bool DeleteRemoteFile(const std::string& Filename);
    bool CmdUpdateAtmelProcessor(const std::string& fn);
    bool CmdUpdateESPProcessor(const std::string& fn);
    bool CmdRestartESP();

    // Fetches the sign's file RemoteFile into the new local file FileName and returns the number
    // of bytes stored.
    //  - RemoteFile must match [A-Za-z0-9._$-]+ and hold no ".."; any other name throws
    //    std::invalid_argument before anything is created or sent. It goes on the wire as it is.
    //  - FileName is created new (an existing file is never replaced): failure throws
    //    std::system_error and nothing is sent.
    //  - Status 404: returns 0 and writes the debug line "<RemoteFile> does not exists". Any other
    //    status that is not a success (redirections included, none is followed): returns 0. In
    //    both cases the error body is not stored and FileName stays, empty.
    //  - A failed transfer (no connection, time-out, a rate under the floor, connection lost, body
    //    shorter than announced or over HttpMaxFileBytes) throws http::TransferError; a failed local write throws
    //    std::system_error. In both cases FileName is removed: no partial file stays.
    std::int64_t DownloadHTTPDFile(const std::string& RemoteFile, const std::string& FileName);
    // The same with a body larger than MaxFileBytes refused in place of HttpMaxFileBytes.
    std::int64_t DownloadHTTPDFile(const std::string& RemoteFile, const std::string& FileName,
                                   std::uint64_t MaxFileBytes);
    // The link's HTTP time-outs and rate floor, with a body larger than maxBodyBytes refused: what
    // every transfer from the sign's web server uses.
    http::GetOptions HttpGetOptions(std::uint64_t maxBodyBytes) const;
    // Status of the latest DownloadHTTPDFile; 0 when no answer came.
    int LastHTTPStatus() const { return FLastHTTPStatus; }

private:
    void DebugLog(const std::string& line);

    // One exchange: connect, send, read replyLen bytes, check. The reply is filled only on true.
    bool exchange(const std::vector<std::uint8_t>& request, std::uint8_t cmd, std::size_t replyLen, bool isAck,
                  std::vector<std::uint8_t>& reply);
    bool ackCommand(std::uint8_t cmd);
    bool textCommand(std::uint8_t cmd, const std::string& text);
    bool textQuery(std::uint8_t cmd, std::string& text);
    template <class Record> bool recordQuery(std::uint8_t cmd, Record& out);

    Options opt_;
    TcpClient IdTCPClient;
    std::string FHTTPDAddress;
    DebugLineSink FDebugMemo;
    int FLastHTTPStatus = 0;
};

// True for a name that may be asked of the sign's web server: [A-Za-z0-9._$-]+ without "..".
bool isValidRemoteFileName(const std::string& name);
