#pragma once
// Thin RAII layer over the embedded Firebird engine's object interface (libfbclient).
//
// Attachment, Transaction, Statement and ResultSet own one engine handle each and release it on every
// path. Statements take ":NAME" or "?" parameters, typed from the engine's description of the statement;
// values are converted to the parameter's type when set. Columns read with typed getters; NULL reads as
// 0, "" or the zero date-time. Engine failures are thrown as db::Error with the engine's message text.
//
// Threads: an Attachment and everything made from it (transactions, statements, result sets, rows)
// is used by one thread at a time. It may pass to another thread and back where the hand-over
// synchronises (a thread's start and join, a future's result) and the first thread meanwhile leaves
// it alone; work that runs at the same time on two threads uses two attachments. Distinct
// attachments may be used at the same time from any threads. In the workstation, the database
// module's attachments (TdmRadar) stay on the window's thread; the log import stores readings on an
// attachment of its own, whose commit runs on a worker thread while the window's thread processes
// events.

#include "common/DateTime.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Firebird {
class IAttachment;
class ITransaction;
class IStatement;
class IResultSet;
class IMessageMetadata;
} // namespace Firebird

namespace velomet {

namespace db {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message, std::vector<std::intptr_t> codes = {});
    // Engine error codes of the status vector (isc_... values), outermost first; empty for
    // errors found by this layer itself.
    const std::vector<std::intptr_t>& codes() const { return codes_; }
    bool has(std::intptr_t code) const;

private:
    std::vector<std::intptr_t> codes_;
};

// What an engine error says about the row being written. Refused: the engine will not store the row
// for what it holds (conversion, range, validation, a constraint, a trigger's exception), so writing
// it again fails again. Engine: the database or its disk failed (I/O, growth of the file, locks, a
// lost attachment, the engine's own state); the same row may be stored later. Errors of neither
// family, and those found by this layer (no codes), count as Engine: they say nothing against the row.
enum class ErrorSource { Refused, Engine };
ErrorSource errorSource(const Error& e);

// Points FIREBIRD_LOCK at a private per-user folder ($XDG_RUNTIME_DIR/firebird, else
// /tmp/firebird-<uid>, mode 0700) unless it is already set. Runs by itself before the first engine call.
// Throws Error when that folder exists but is not a private folder of this user.
void prepareEnvironment();

// Ends the embedded engine, closing what is still attached. For the very end of a program.
void shutdownEngine();

struct ConnectOptions {
    std::string user = "SYSDBA";
    std::string password;
    std::string charset = "UTF8"; // connection character set
};

class Transaction;

class Attachment {
public:
    Attachment() = default; // not connected
    // Opens an existing database file (embedded: a plain file path, no server).
    static Attachment attach(const std::string& path, const ConnectOptions& options);
    // Creates a new database file whose default character set is the connection's.
    static Attachment create(const std::string& path, const ConnectOptions& options, unsigned pageSize = 16384);

    Attachment(Attachment&& other) noexcept;
    Attachment& operator=(Attachment&& other) noexcept;
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;
    ~Attachment(); // detaches, ignoring errors

    bool connected() const { return att_ != nullptr; }
    void detach();       // the handle is released even when the engine reports an error
    void dropDatabase(); // deletes the database file

    // Runs one statement without parameters (DDL, procedure bodies: no ":NAME" translation).
    void executeImmediate(Transaction& tra, std::string_view sql);
    // Runs one statement without parameters in a transaction of its own, committed at once.
    void executeAutoCommit(std::string_view sql);
    // Runs every statement of a script (see splitScript), each committed on its own, as isql does with
    // automatic DDL commit. "COMMIT" statements of the script are therefore skipped.
    void executeScript(std::string_view script);

    Firebird::IAttachment* handle() const { return att_; }

private:
    explicit Attachment(Firebird::IAttachment* att) : att_(att) {}
    Firebird::IAttachment* att_ = nullptr;
};

class Transaction {
public:
    // ReadWrite, ReadOnly: read committed, record versions, no wait on locks (a conflict fails at
    // once). ReadOnlySnapshot: every statement sees the database as it stood when the transaction
    // started, whatever other transactions commit meanwhile; it writes global temporary tables only.
    enum class Mode { ReadWrite, ReadOnly, ReadOnlySnapshot };
    explicit Transaction(Attachment& att, Mode mode = Mode::ReadWrite); // starts it

    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction(); // rolls back when still active, ignoring errors

    bool active() const { return tra_ != nullptr; }
    void commit();
    void rollback(); // no effect when not active
    void commitRetaining();

    Attachment& attachment() const { return *owner_; }
    Firebird::ITransaction* handle() const { return tra_; }

private:
    Attachment* owner_;
    Firebird::ITransaction* tra_ = nullptr;
};

// Description of one column or parameter of a prepared statement.
struct Field {
    std::string name; // column alias, or parameter name (upper case; empty for "?")
    unsigned type = 0; // SQL_... type code without the null flag
    int subType = 0;
    int scale = 0;
    unsigned length = 0; // bytes
    unsigned offset = 0;
    unsigned nullOffset = 0;
};

// Typed read access to one row of a statement's result. The values are held in the row; reading a
// blob column needs the transaction that produced the row to be still active.
class Row {
public:
    unsigned columnCount() const;
    const std::string& columnName(unsigned col) const;
    // Index of the column whose name equals name, letter case ignored; throws Error when none.
    unsigned columnIndex(std::string_view name) const;

    bool isNull(unsigned col) const;
    std::int64_t getInt64(unsigned col) const; // numbers rounded to the nearest integer
    int getInt(unsigned col) const;            // throws Error outside the 32-bit range
    double getDouble(unsigned col) const;
    std::string getString(unsigned col) const; // UTF-8; CHAR columns without trailing blanks; numbers and dates as text
    DateTime getDateTime(unsigned col) const;  // TIMESTAMP, DATE (midnight) or TIME (on the zero date)

    bool isNull(std::string_view name) const { return isNull(columnIndex(name)); }
    std::int64_t getInt64(std::string_view name) const { return getInt64(columnIndex(name)); }
    int getInt(std::string_view name) const { return getInt(columnIndex(name)); }
    double getDouble(std::string_view name) const { return getDouble(columnIndex(name)); }
    std::string getString(std::string_view name) const { return getString(columnIndex(name)); }
    DateTime getDateTime(std::string_view name) const { return getDateTime(columnIndex(name)); }

protected:
    friend class Statement;
    Row() = default;
    const Field& field(unsigned col) const;
    const unsigned char* data(const Field& f) const { return buffer_.data() + f.offset; }

    std::shared_ptr<const std::vector<Field>> fields_;
    std::vector<unsigned char> buffer_;
    Firebird::IAttachment* att_ = nullptr; // for reading blobs
    Firebird::ITransaction* tra_ = nullptr;
};

// An open cursor; fetch() moves to the next row, whose values the Row getters read. A scrollable
// cursor (Statement::openScrollable) also moves to a row by its position, and stays open after its
// last row until closed.
class ResultSet : public Row {
public:
    struct Core; // the prepared statement, shared with the Statement that opened the cursor

    ResultSet(ResultSet&& other) noexcept;
    ResultSet& operator=(ResultSet&&) = delete;
    ResultSet(const ResultSet&) = delete;
    ResultSet& operator=(const ResultSet&) = delete;
    ~ResultSet(); // closes the cursor, ignoring errors

    bool fetch(); // false after the last row
    // Scrollable cursors only: moves to the row at `index` (0 is the first); false when the cursor
    // holds no row there.
    bool fetchAt(std::uint64_t index);
    void close();
    bool isOpen() const { return rs_ != nullptr; }

private:
    friend class Statement;
    ResultSet() = default;
    std::shared_ptr<Core> core_;
    Firebird::IResultSet* rs_ = nullptr;
    bool scrollable_ = false;
};

struct PositionalSql;

class Statement {
public:
    // Prepares sql within tra. ":NAME" parameters become positional; a name used twice is one
    // value set in both places. Parameters start NULL and keep their values across executions.
    Statement(Transaction& tra, std::string_view sql);
    // Prepares sql as it stands: parameters are "?" only, and ":NAME" stays a variable of the PSQL of
    // an EXECUTE BLOCK.
    struct Verbatim {};
    Statement(Transaction& tra, std::string_view sql, Verbatim);

    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    unsigned paramCount() const { return static_cast<unsigned>(params_->size()); }
    unsigned columnCount() const { return static_cast<unsigned>(columns_->size()); }
    const std::vector<Field>& params() const { return *params_; }
    const std::vector<Field>& columns() const { return *columns_; }

    // By position, from 0. A value that the parameter's type cannot hold throws Error.
    Statement& setNull(unsigned index);
    Statement& setInt(unsigned index, std::int64_t value);
    Statement& setDouble(unsigned index, double value);
    Statement& setString(unsigned index, std::string_view value);
    Statement& setDateTime(unsigned index, const DateTime& value);
    // By name (letter case ignored), every place the name appears; throws Error for an unknown name.
    Statement& setNull(std::string_view name);
    Statement& setInt(std::string_view name, std::int64_t value);
    Statement& setDouble(std::string_view name, double value);
    Statement& setString(std::string_view name, std::string_view value);
    Statement& setDateTime(std::string_view name, const DateTime& value);
    void clearParams(); // every parameter back to NULL

    // Executes within tra; a result row, if any, is dropped.
    void execute(Transaction& tra);
    // Executes a statement that yields exactly one row (INSERT ... RETURNING, singleton select);
    // no row or several rows throw Error.
    Row executeReturning(Transaction& tra);
    // Opens a cursor on the statement's rows. One cursor at a time per statement.
    ResultSet open(Transaction& tra);
    // Opens a scrollable cursor: its rows can be read by position, in any order. The engine keeps the
    // rows read so far in its temporary space until the cursor closes.
    ResultSet openScrollable(Transaction& tra);

    Firebird::IStatement* handle() const;

private:
    using Core = ResultSet::Core;
    Statement(Transaction& tra, const PositionalSql& positional);
    template <class Set>
    Statement& setByName(std::string_view name, Set set);
    ResultSet openCursor(Transaction& tra, bool scrollable);
    const Field& param(unsigned index) const;
    unsigned char* slot(const Field& f);
    void storeInteger(unsigned index, const Field& f, std::int64_t raw);

    std::shared_ptr<Core> core_;
    std::shared_ptr<const std::vector<Field>> params_;
    std::shared_ptr<const std::vector<Field>> columns_;
    std::vector<unsigned char> inBuffer_;
    std::vector<unsigned char> scratch_; // result row that execute() drops
};

} // namespace db

} // namespace velomet
