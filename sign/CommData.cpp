#include "sign/CommData.h"

#include "common/Settings.h"
#include "sign/ByteOrder.h"

#include <chrono>
#include <thread>

TdmComm::Options TdmComm::optionsFromSettings()
{
    const settings::SignSettings s = settings::readSign();
    Options o;
    o.Host = s.AccessPointAddress;
    o.Port = s.CommandPort;
    return o;
}

bool TdmComm::Connect()
{
    try {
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
            if (frames::replyValid(buffer, cmd, isAck)) {
                reply = std::move(buffer);
                result = true;
            }
        }
    } catch (...) {
        result = false;
    }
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
    text = frames::decodeTextField(reply.data() + 2);
    return true;
}

template <class Record> bool TdmComm::recordQuery(std::uint8_t cmd, Record& out)
{
    std::vector<std::uint8_t> reply;
    if (!exchange(frames::shortRequest(cmd), cmd, frames::dataReplySize(Record::Size), false, reply))
        return false;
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
