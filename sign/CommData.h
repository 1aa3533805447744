#pragma once
// TdmComm: the command link to one sign. Every command opens its own TCP connection, sends one
// request, reads one reply of a fixed length, checks it, closes the connection and pauses.
// Commands return true only when the whole exchange succeeded; out arguments are written only
// then. No failure of the network ever leaves a command as an exception.

#include "sign/CommFrames.h"
#include "sign/Kes40Struct.h"
#include "sign/TcpClient.h"

#include <cstdint>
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
    };

    TdmComm() = default;
    explicit TdmComm(Options options) : opt_(std::move(options)) {}
    TdmComm(const TdmComm&) = delete;
    TdmComm& operator=(const TdmComm&) = delete;

    // Host and port from the deployment settings (group "Sign"), the rest at their defaults.
    static Options optionsFromSettings();
    const Options& options() const { return opt_; }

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

private:
    // One exchange: connect, send, read replyLen bytes, check. The reply is filled only on true.
    bool exchange(const std::vector<std::uint8_t>& request, std::uint8_t cmd, std::size_t replyLen, bool isAck,
                  std::vector<std::uint8_t>& reply);
    bool ackCommand(std::uint8_t cmd);
    bool textCommand(std::uint8_t cmd, const std::string& text);
    bool textQuery(std::uint8_t cmd, std::string& text);
    template <class Record> bool recordQuery(std::uint8_t cmd, Record& out);

    Options opt_;
    TcpClient IdTCPClient;
};
