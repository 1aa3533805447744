/*
 * Holds the process-wide engine entry points and the per-thread status through which the database
 * layer's calls report failure. client() obtains the interfaces once, after prepareEnvironment()
 * has pointed FIREBIRD_LOCK at a private folder. status() gives each thread its own status, and
 * raise() turns a failed one into an Error that carries the engine's text and codes. errorSource()
 * sorts those codes into failures of the row or of the engine.
 */
#include "workstation/store/Database.h"

#include "workstation/store/DatabaseInternal.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace velomet {

namespace db {

using Firebird::IStatus;

namespace detail {

// ---- engine entry points -------------------------------------------------------------------------

Client& client()
{
    // The lambda runs once, at the first call of client(), and calls prepareEnvironment() before
    // the master interface is obtained.
    static Client c = [] {
        prepareEnvironment();
        Firebird::IMaster* m = Firebird::fb_get_master_interface();
        return Client{m, m->getDispatcher(), m->getUtilInterface()};
    }();
    return c;
}

namespace {

// One status object per thread, cleared by every call made through it.
struct StatusHolder {
    IStatus* raw;
    CheckStatusWrapper wrapper;
    StatusHolder() : raw(client().master->getStatus()), wrapper(raw) {}
    ~StatusHolder() { raw->dispose(); }
    StatusHolder(const StatusHolder&) = delete;
    StatusHolder& operator=(const StatusHolder&) = delete;
};

} // namespace

CheckStatusWrapper* status()
{
    // Each thread gets its own status object, disposed when that thread ends, so threads working
    // on distinct attachments never share one.
    thread_local StatusHolder holder;
    return &holder.wrapper;
}

[[noreturn]] void raise(CheckStatusWrapper* st)
{
    char text[4096];
    client().util->formatStatus(text, sizeof text, st);
    std::vector<std::intptr_t> codes;
    // Walks the status vector. Most items are a tag and one value, but isc_arg_cstring carries a
    // length and a pointer, hence the step of 3. Only isc_arg_gds values are kept, in vector
    // order.
    for (const std::intptr_t* v = st->getErrors(); v && v[0] != isc_arg_end;) {
        if (v[0] == isc_arg_cstring) {
            v += 3;
            continue;
        }
        if (v[0] == isc_arg_gds)
            codes.push_back(v[1]);
        v += 2;
    }
    throw Error(text, std::move(codes));
}

} // namespace detail

using namespace detail;

// ---- Error ---------------------------------------------------------------------------------------

Error::Error(const std::string& message, std::vector<std::intptr_t> codes)
    : std::runtime_error(message), codes_(std::move(codes))
{
}

bool Error::has(std::intptr_t code) const
{
    for (std::intptr_t c : codes_)
        if (c == code)
            return true;
    return false;
}

ErrorSource errorSource(const Error& e)
{
    static constexpr std::intptr_t kEngine[] = {
        isc_io_error, isc_io_create_err, isc_io_open_err, isc_io_close_err, isc_io_read_err, isc_io_write_err,
        isc_io_delete_err, isc_io_access_err, isc_io_32bit_exceeded_err, isc_lock_conflict, isc_deadlock,
        isc_update_conflict, isc_lock_timeout, isc_lockmanerr, isc_lock_dir_access, isc_network_error,
        isc_net_read_err, isc_net_write_err, isc_conn_lost, isc_lost_db_connection, isc_att_shutdown, isc_shutdown,
        isc_shutinprog, isc_bad_db_handle, isc_bad_trans_handle, isc_virmemexh, isc_db_corrupt, isc_bug_check,
        isc_read_only_database, isc_read_only_trans, isc_cancelled, isc_sys_request, isc_sort_err, isc_sort_mem_err};
    static constexpr std::intptr_t kRefused[] = {
        isc_convert_error, isc_arith_except, isc_numeric_out_of_range, isc_string_truncation, isc_date_range_exceeded,
        isc_invalid_date_val, isc_transliteration_failed, isc_malformed_string, isc_expression_eval_err,
        isc_not_valid, isc_not_valid_for, isc_not_valid_for_var, isc_check_constraint, isc_unique_key_violation,
        isc_no_dup, isc_foreign_key, isc_foreign_key_notfound, isc_foreign_key_target_doesnt_exist, isc_integ_fail,
        isc_except};
    // Codes {isc_unique_key_violation} give Refused. Adding isc_lock_conflict gives Engine. No
    // codes at all, as in errors raised by this layer, give Engine.
    const auto any = [&e](const auto& family) {
        return std::any_of(std::begin(family), std::end(family), [&e](std::intptr_t c) { return e.has(c); });
    };
    // An engine failure wins over a refusal reported with it.
    return !any(kEngine) && any(kRefused) ? ErrorSource::Refused : ErrorSource::Engine;
}

// ---- process set-up ------------------------------------------------------------------------------

void prepareEnvironment()
{
    // Serialises callers, so only one at a time checks, creates and publishes the folder.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    // A non-empty FIREBIRD_LOCK that is already set is kept as it is, without checks.
    if (const char* set = std::getenv("FIREBIRD_LOCK"); set && *set)
        return;
    std::string dir;
    // XDG_RUNTIME_DIR is used only when it is an absolute path naming an existing folder.
    // Otherwise the fallback carries the effective uid, as in /tmp/firebird-1000.
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && run[0] == '/') {
        struct stat rs {};
        if (::stat(run, &rs) == 0 && S_ISDIR(rs.st_mode))
            dir = std::string(run) + "/firebird";
    }
    if (dir.empty())
        dir = "/tmp/firebird-" + std::to_string(::geteuid());
    // An existing folder is accepted here and vetted below.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        throw Error("Cannot create the database lock folder " + dir + ": " + std::strerror(errno));
    struct stat s {};
    // lstat does not follow a symbolic link, so a link standing in for the folder fails S_ISDIR; a
    // folder owned by another user fails as well.
    if (::lstat(dir.c_str(), &s) != 0 || !S_ISDIR(s.st_mode) || s.st_uid != ::geteuid())
        throw Error("The database lock folder " + dir + " is not a private folder of this user");
    // Group and other permission bits are cleared, so mode 0755 becomes 0700.
    if ((s.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0)
        throw Error("Cannot restrict the database lock folder " + dir + ": " + std::strerror(errno));
    ::setenv("FIREBIRD_LOCK", dir.c_str(), 1);
}

void shutdownEngine()
{
    CheckStatusWrapper* st = status();
    client().provider->shutdown(st, 0, fb_shutrsn_app_stopped);
    check(st);
}

} // namespace db

} // namespace velomet
