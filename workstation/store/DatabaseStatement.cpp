/*
 * Prepares statements, runs them and opens cursors on them. The constructor prepares the SQL,
 * turns CHAR parameters into VARCHAR and describes parameters and columns as Field vectors. The
 * prepared statement and its metadata live in a Core that each ResultSet opened from the Statement
 * also holds, so a cursor keeps them alive after its Statement is gone. execute(),
 * executeReturning() and openCursor() send the current contents of inBuffer_ as the input message,
 * and a ResultSet reads rows into its own buffer.
 */
#include "workstation/store/Database.h"

#include "workstation/store/DatabaseInternal.h"
#include "workstation/store/SqlText.h"

#include <limits>

namespace velomet {

namespace db {

using Firebird::IStatus;
using namespace detail;

namespace {

// Fields of a message description.
std::shared_ptr<const std::vector<Field>> describeMessage(Firebird::IMessageMetadata* meta,
                                                          const std::vector<std::string>* names)
{
    CheckStatusWrapper* st = status();
    auto fields = std::make_shared<std::vector<Field>>();
    const unsigned n = meta->getCount(st);
    check(st);
    for (unsigned i = 0; i < n; ++i) {
        Field f;
        // Parameter names come from the positional translation, one per position; a shorter list,
        // such as Verbatim's empty one, leaves the rest unnamed. Columns take their aliases from
        // the engine.
        if (names)
            f.name = i < names->size() ? (*names)[i] : std::string();
        else
            f.name = meta->getAlias(st, i);
        f.type = meta->getType(st, i);
        f.subType = meta->getSubType(st, i);
        f.scale = meta->getScale(st, i);
        f.length = meta->getLength(st, i);
        f.offset = meta->getOffset(st, i);
        f.nullOffset = meta->getNullOffset(st, i);
        check(st);
        fields->push_back(std::move(f));
    }
    return fields;
}

} // namespace

struct ResultSet::Core {
    Firebird::IAttachment* att = nullptr;
    Firebird::IStatement* stmt = nullptr;
    Firebird::IMessageMetadata* inMeta = nullptr;
    Firebird::IMessageMetadata* outMeta = nullptr;
    unsigned inLength = 0;
    unsigned outLength = 0;

    Core() = default;
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;
    // Runs when the last Statement or ResultSet sharing this Core lets go. A failing free is
    // swallowed because a destructor must not throw.
    ~Core()
    {
        if (inMeta)
            inMeta->release();
        if (outMeta)
            outMeta->release();
        try {
            if (stmt)
                endHandle(stmt, [](auto* h, auto* st) { h->free(st); });
        } catch (const Error&) {
        }
    }
};

Statement::Statement(Transaction& tra, std::string_view sql) : Statement(tra, toPositional(sql)) {}

Statement::Statement(Transaction& tra, std::string_view sql, Verbatim)
    : Statement(tra, PositionalSql{std::string(sql), {}})
{
}

Statement::Statement(Transaction& tra, const PositionalSql& positional) : core_(std::make_shared<Core>())
{
    Attachment& att = tra.attachment();
    if (!att.handle())
        throw Error("The database is not connected");
    CheckStatusWrapper* st = status();
    core_->att = att.handle();
    core_->stmt = att.handle()->prepare(st, tra.handle(), static_cast<unsigned>(positional.sql.size()),
                                        positional.sql.c_str(), SQL_DIALECT_V6,
                                        Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    check(st);

    // Text parameters travel as VARCHAR, so a value needs no padding to the parameter's width.
    core_->inMeta = core_->stmt->getInputMetadata(st);
    check(st);
    const unsigned n = core_->inMeta->getCount(st);
    check(st);
    bool hasChar = false;
    for (unsigned i = 0; i < n; ++i) {
        hasChar = hasChar || core_->inMeta->getType(st, i) == SQL_TEXT;
        check(st);
    }
    // The builder is used only when some parameter is CHAR, and the rebuilt metadata replaces the
    // original.
    if (hasChar) {
        Owned<Firebird::IMetadataBuilder> builder(core_->inMeta->getBuilder(st));
        check(st);
        for (unsigned i = 0; i < n; ++i)
            if (core_->inMeta->getType(st, i) == SQL_TEXT)
                builder.p->setType(st, i, SQL_VARYING);
        check(st);
        Firebird::IMessageMetadata* rebuilt = builder.p->getMetadata(st);
        check(st);
        core_->inMeta->release();
        core_->inMeta = rebuilt;
    }
    // Measured after the rebuild, so the input buffer and the offsets in params_ follow the
    // VARCHAR layout.
    core_->inLength = core_->inMeta->getMessageLength(st);
    check(st);
    params_ = describeMessage(core_->inMeta, &positional.names);

    core_->outMeta = core_->stmt->getOutputMetadata(st);
    check(st);
    core_->outLength = core_->outMeta->getMessageLength(st);
    check(st);
    columns_ = describeMessage(core_->outMeta, nullptr);

    // Zero-filled first, then clearParams marks every parameter NULL, so a parameter never set is
    // sent as NULL.
    inBuffer_.assign(core_->inLength, 0);
    clearParams();
}

Statement::Statement(Statement&& other) noexcept = default;

Statement::~Statement() = default;

// Null for a moved-from Statement, whose core_ has gone to the new owner.
Firebird::IStatement* Statement::handle() const { return core_ ? core_->stmt : nullptr; }

void Statement::execute(Transaction& tra)
{
    CheckStatusWrapper* st = status();
    // A statement that yields a row gets scratch_ to write it into, and that row is then ignored;
    // scratch_ is kept for later executions.
    const bool hasRow = core_->outLength != 0 && columnCount() != 0;
    if (hasRow)
        scratch_.resize(core_->outLength);
    core_->stmt->execute(st, tra.handle(), core_->inMeta, inBuffer_.data(), hasRow ? core_->outMeta : nullptr,
                         hasRow ? scratch_.data() : nullptr);
    check(st);
}

Row Statement::executeReturning(Transaction& tra)
{
    if (columnCount() == 0)
        throw Error("The statement returns no row");
    Row row;
    // The Row shares the column descriptions and keeps att and tra for reading blobs. Its buffer
    // is its own, so a later execution does not overwrite it.
    row.fields_ = columns_;
    row.buffer_.assign(core_->outLength, 0);
    row.att_ = core_->att;
    row.tra_ = tra.handle();
    CheckStatusWrapper* st = status();
    core_->stmt->execute(st, tra.handle(), core_->inMeta, inBuffer_.data(), core_->outMeta, row.buffer_.data());
    check(st);
    return row;
}

ResultSet Statement::open(Transaction& tra) { return openCursor(tra, false); }

ResultSet Statement::openScrollable(Transaction& tra) { return openCursor(tra, true); }

ResultSet Statement::openCursor(Transaction& tra, bool scrollable)
{
    ResultSet rs;
    rs.scrollable_ = scrollable;
    // Sharing core_ keeps the statement prepared while the cursor is open. If openCursor fails,
    // rs_ stays null and rs's destructor has nothing to close.
    rs.core_ = core_;
    rs.fields_ = columns_;
    rs.att_ = core_->att;
    rs.tra_ = tra.handle();
    CheckStatusWrapper* st = status();
    rs.rs_ = core_->stmt->openCursor(st, tra.handle(), core_->inMeta, inBuffer_.data(), core_->outMeta,
                                     scrollable ? Firebird::IStatement::CURSOR_TYPE_SCROLLABLE : 0);
    check(st);
    return rs;
}

ResultSet::ResultSet(ResultSet&& other) noexcept
    : Row(std::move(other)), core_(std::move(other.core_)), rs_(other.rs_), scrollable_(other.scrollable_)
{
    // The source gives up the cursor, so its destructor does not close it.
    other.rs_ = nullptr;
}

ResultSet::~ResultSet()
{
    try {
        close();
    } catch (const Error&) {
    }
}

bool ResultSet::fetch()
{
    if (!rs_)
        return false;
    // Restores the buffer after an earlier end of rows or a fetchAt miss has cleared it.
    if (buffer_.size() != core_->outLength)
        buffer_.assign(core_->outLength, 0);
    CheckStatusWrapper* st = status();
    const int r = rs_->fetchNext(st, buffer_.data());
    check(st);
    if (r == IStatus::RESULT_OK)
        return true;
    buffer_.clear(); // past the last row every column reads as NULL
    // A forward cursor closes at its end, so later fetch() calls return false at once; a
    // scrollable one stays open for fetchAt.
    if (!scrollable_)
        close();
    return false;
}

bool ResultSet::fetchAt(std::uint64_t index)
{
    if (!rs_)
        throw Error("The cursor is closed");
    if (!scrollable_)
        throw Error("The cursor is not scrollable");
    // Engine positions are 1-based ints: index 0 fetches position 1, and the largest index
    // accepted, INT_MAX - 1, maps to INT_MAX.
    if (index >= static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
        throw Error("Row " + std::to_string(index + 1) + " is beyond the reach of a cursor");
    if (buffer_.size() != core_->outLength)
        buffer_.assign(core_->outLength, 0);
    CheckStatusWrapper* st = status();
    const int r = rs_->fetchAbsolute(st, static_cast<int>(index) + 1, buffer_.data());
    check(st);
    if (r == IStatus::RESULT_OK)
        return true;
    buffer_.clear();
    return false;
}

void ResultSet::close()
{
    if (!rs_)
        return;
    Firebird::IResultSet* rs = rs_;
    // Cleared before closing so a close that throws is not tried again by the destructor;
    // endHandle still releases the handle.
    rs_ = nullptr;
    endHandle(rs, [](auto* h, auto* st) { h->close(st); });
}
} // namespace db

} // namespace velomet
