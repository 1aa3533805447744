/*
 * Opens, creates and drops database files through the embedded engine, and runs SQL without
 * parameters on an attachment. connect() builds the parameter block that attach and create share.
 * An Attachment is the only owner of its handle, passes it on by move and detaches it in its
 * destructor. The execute helpers run either in the caller's transaction or in one of their own.
 */
#include "workstation/store/Database.h"

#include "workstation/store/DatabaseInternal.h"
#include "workstation/store/SqlText.h"

#include <cctype>

namespace velomet {

namespace db {

using namespace detail;

namespace {

Firebird::IAttachment* connect(const std::string& path, const ConnectOptions& o, bool create, unsigned pageSize)
{
    CheckStatusWrapper* st = status();
    Firebird::IXpbBuilder* dpb = client().util->getXpbBuilder(st, Firebird::IXpbBuilder::DPB, nullptr, 0);
    check(st);
    // Disposes the parameter builder on every exit, including when a check below throws.
    struct Dispose {
        Firebird::IXpbBuilder* b;
        ~Dispose() { b->dispose(); }
    } guard{dpb};
    dpb->insertString(st, isc_dpb_user_name, o.user.c_str());
    dpb->insertString(st, isc_dpb_password, o.password.c_str());
    dpb->insertString(st, isc_dpb_lc_ctype, o.charset.c_str());
    // The engine in this process only: a path that reads like "host:file" never reaches the network.
    dpb->insertString(st, isc_dpb_config, "Providers = Engine12");
    // The database character set and page size apply only to a create; a pageSize of 0 leaves the
    // engine's default.
    if (create) {
        dpb->insertString(st, isc_dpb_set_db_charset, o.charset.c_str());
        if (pageSize)
            dpb->insertInt(st, isc_dpb_page_size, static_cast<int>(pageSize));
    }
    check(st);
    const unsigned length = dpb->getBufferLength(st);
    const unsigned char* buffer = dpb->getBuffer(st);
    check(st);
    Firebird::IAttachment* att = create ? client().provider->createDatabase(st, path.c_str(), length, buffer)
                                        : client().provider->attachDatabase(st, path.c_str(), length, buffer);
    check(st);
    return att;
}

} // namespace

Attachment Attachment::attach(const std::string& path, const ConnectOptions& options)
{
    return Attachment(connect(path, options, false, 0));
}

Attachment Attachment::create(const std::string& path, const ConnectOptions& options, unsigned pageSize)
{
    return Attachment(connect(path, options, true, pageSize));
}

Attachment::Attachment(Attachment&& other) noexcept : att_(other.att_) { other.att_ = nullptr; }

Attachment& Attachment::operator=(Attachment&& other) noexcept
{
    // Self-assignment is skipped so the handle is not detached from under itself. The old handle
    // is detached first, and its errors are dropped because a noexcept move must not throw.
    if (this != &other) {
        try {
            detach();
        } catch (const Error&) {
        }
        att_ = other.att_;
        other.att_ = nullptr;
    }
    return *this;
}

Attachment::~Attachment()
{
    try {
        detach();
    } catch (const Error&) {
    }
}

void Attachment::detach()
{
    if (!att_)
        return;
    Firebird::IAttachment* att = att_;
    // Cleared before the engine call, so even when detach throws this object is left disconnected
    // and its destructor does not try again.
    att_ = nullptr;
    endHandle(att, [](auto* h, auto* st) { h->detach(st); });
}

void Attachment::dropDatabase()
{
    if (!att_)
        throw Error("The database is not connected");
    CheckStatusWrapper* st = status();
    att_->dropDatabase(st);
    check(st); // on failure the attachment stays open
    att_ = nullptr;
}

void Attachment::executeImmediate(Transaction& tra, std::string_view sql)
{
    if (!att_)
        throw Error("The database is not connected");
    CheckStatusWrapper* st = status();
    // Dialect 3 with no input or output message, so statements that take parameters or return rows
    // cannot run here.
    att_->execute(st, tra.handle(), static_cast<unsigned>(sql.size()), sql.data(), SQL_DIALECT_V6, nullptr,
                  nullptr, nullptr, nullptr);
    check(st);
}

void Attachment::executeAutoCommit(std::string_view sql)
{
    // If the statement throws, tra's destructor rolls it back and nothing is committed.
    Transaction tra(*this);
    executeImmediate(tra, sql);
    tra.commit();
}

void Attachment::executeScript(std::string_view script)
{
    for (const std::string& stmt : splitScript(script)) {
        // Takes the first word, up to the first blank or line break, and upper-cases it so "commit
        // work" and "Commit" both match. A statement with no blank is taken whole.
        std::string word = stmt.substr(0, stmt.find_first_of(" \t\r\n"));
        for (char& c : word)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (word == "COMMIT")
            continue;
        executeAutoCommit(stmt);
    }
}

} // namespace db

} // namespace velomet
