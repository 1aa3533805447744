#include "workstation/store/Database.h"

#include "workstation/store/SqlText.h"

#include <firebird/Interface.h>

#include <cctype>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace db {

using Firebird::CheckStatusWrapper;
using Firebird::IStatus;

namespace {

// ---- engine entry points -------------------------------------------------------------------------

struct Client {
    Firebird::IMaster* master;
    Firebird::IProvider* provider;
    Firebird::IUtil* util;
};

Client& client()
{
    static Client c = [] {
        prepareEnvironment();
        Firebird::IMaster* m = Firebird::fb_get_master_interface();
        return Client{m, m->getDispatcher(), m->getUtilInterface()};
    }();
    return c;
}

// One status object per thread, cleared by every call made through it.
struct StatusHolder {
    IStatus* raw;
    CheckStatusWrapper wrapper;
    StatusHolder() : raw(client().master->getStatus()), wrapper(raw) {}
    ~StatusHolder() { raw->dispose(); }
    StatusHolder(const StatusHolder&) = delete;
    StatusHolder& operator=(const StatusHolder&) = delete;
};

CheckStatusWrapper* status()
{
    thread_local StatusHolder holder;
    return &holder.wrapper;
}

bool failed(CheckStatusWrapper* st) { return (st->getState() & IStatus::STATE_ERRORS) != 0; }

[[noreturn]] void raise(CheckStatusWrapper* st)
{
    char text[4096];
    client().util->formatStatus(text, sizeof text, st);
    std::vector<std::intptr_t> codes;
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

void check(CheckStatusWrapper* st)
{
    if (failed(st))
        raise(st);
}

// ---- values in message buffers -------------------------------------------------------------------

constexpr std::int64_t kDateOffset = 40587; // engine dates count days from 1858-11-17
constexpr unsigned kTimeUnits = 10000;      // engine times count 1/10000 s

template <class T>
T load(const unsigned char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
void store(unsigned char* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

ISC_DATE encodeDate(const DateTime& t) { return static_cast<ISC_DATE>(t.days() + kDateOffset); }

ISC_TIME encodeTime(const DateTime& t)
{
    return static_cast<ISC_TIME>(((t.hour * 60 + t.minute) * 60 + t.second) * kTimeUnits + t.msec * 10);
}

DateTime decode(ISC_DATE date, ISC_TIME time)
{
    DateTime t = DateTime::fromDays(static_cast<std::int64_t>(date) - kDateOffset);
    t.msec = static_cast<int>(time % kTimeUnits / 10);
    unsigned s = time / kTimeUnits;
    t.second = static_cast<int>(s % 60);
    s /= 60;
    t.minute = static_cast<int>(s % 60);
    t.hour = static_cast<int>(s / 60);
    return t;
}

std::int64_t pow10(int n)
{
    std::int64_t p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

const char* typeName(unsigned type)
{
    switch (type) {
    case SQL_TEXT:
        return "CHAR";
    case SQL_VARYING:
        return "VARCHAR";
    case SQL_SHORT:
        return "SMALLINT";
    case SQL_LONG:
        return "INTEGER";
    case SQL_INT64:
        return "BIGINT";
    case SQL_FLOAT:
        return "FLOAT";
    case SQL_DOUBLE:
        return "DOUBLE PRECISION";
    case SQL_TIMESTAMP:
        return "TIMESTAMP";
    case SQL_TYPE_DATE:
        return "DATE";
    case SQL_TYPE_TIME:
        return "TIME";
    case SQL_BLOB:
        return "BLOB";
    case SQL_BOOLEAN:
        return "BOOLEAN";
    case SQL_NULL:
        return "NULL";
    default:
        return "unknown type";
    }
}

std::string describe(const char* what, unsigned index, const Field& f)
{
    std::string s = std::string(what) + " " + std::to_string(index + 1);
    if (!f.name.empty())
        s += " (" + f.name + ")";
    return s + " of type " + typeName(f.type);
}

char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Names compare without regard to the case of ASCII letters.
bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && asciiUpper(a[i]) != asciiUpper(b[i]))
            return false;
    return true;
}

template <class Number>
std::string numberText(Number v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// A scaled integer (NUMERIC, DECIMAL) as fixed-point text.
std::string scaledText(std::int64_t raw, int scale)
{
    if (scale >= 0)
        return numberText(raw * pow10(scale));
    const std::int64_t p = pow10(-scale);
    const bool negative = raw < 0;
    const std::uint64_t mag = negative ? 0 - static_cast<std::uint64_t>(raw) : static_cast<std::uint64_t>(raw);
    const std::string frac = std::to_string(mag % static_cast<std::uint64_t>(p));
    std::string text = negative ? "-" : "";
    text += std::to_string(mag / static_cast<std::uint64_t>(p));
    text += '.';
    text.append(static_cast<std::size_t>(-scale) - frac.size(), '0');
    text += frac;
    return text;
}

std::int64_t roundToInt64(double v, const std::string& what)
{
    if (!std::isfinite(v) || v >= 9223372036854775808.0 || v < -9223372036854775808.0)
        throw Error(what + ": value out of range");
    return std::llround(v);
}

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

// Releases a reference-counted handle on scope exit unless it was handed on.
template <class T>
struct Owned {
    T* p = nullptr;
    explicit Owned(T* handle) : p(handle) {}
    ~Owned()
    {
        if (p)
            p->release();
    }
    T* take()
    {
        T* h = p;
        p = nullptr;
        return h;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
};

// Runs a call that ends a handle and releases it when it succeeds (detach, commit, rollback, close,
// free). When it fails the handle is released all the same and the engine's error is thrown.
template <class Handle, class End>
void endHandle(Handle* handle, End end)
{
    CheckStatusWrapper* st = status();
    end(handle, st);
    if (failed(st)) {
        handle->release();
        raise(st);
    }
}

// Transaction parameter blocks: read committed with record versions, no wait.
constexpr unsigned char kTpbReadWrite[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                           isc_tpb_rec_version, isc_tpb_nowait};
constexpr unsigned char kTpbReadOnly[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                          isc_tpb_rec_version, isc_tpb_nowait};

} // namespace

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

// ---- process set-up ------------------------------------------------------------------------------

void prepareEnvironment()
{
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    if (const char* set = std::getenv("FIREBIRD_LOCK"); set && *set)
        return;
    std::string dir;
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && run[0] == '/') {
        struct stat rs {};
        if (::stat(run, &rs) == 0 && S_ISDIR(rs.st_mode))
            dir = std::string(run) + "/firebird";
    }
    if (dir.empty())
        dir = "/tmp/firebird-" + std::to_string(::geteuid());
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        throw Error("Cannot create the database lock folder " + dir + ": " + std::strerror(errno));
    struct stat s {};
    if (::lstat(dir.c_str(), &s) != 0 || !S_ISDIR(s.st_mode) || s.st_uid != ::geteuid())
        throw Error("The database lock folder " + dir + " is not a private folder of this user");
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

// ---- Attachment ----------------------------------------------------------------------------------

namespace {

Firebird::IAttachment* connect(const std::string& path, const ConnectOptions& o, bool create, unsigned pageSize)
{
    CheckStatusWrapper* st = status();
    Firebird::IXpbBuilder* dpb = client().util->getXpbBuilder(st, Firebird::IXpbBuilder::DPB, nullptr, 0);
    check(st);
    struct Dispose {
        Firebird::IXpbBuilder* b;
        ~Dispose() { b->dispose(); }
    } guard{dpb};
    dpb->insertString(st, isc_dpb_user_name, o.user.c_str());
    dpb->insertString(st, isc_dpb_password, o.password.c_str());
    dpb->insertString(st, isc_dpb_lc_ctype, o.charset.c_str());
    // The engine in this process only: a path that reads like "host:file" never reaches the network.
    dpb->insertString(st, isc_dpb_config, "Providers = Engine12");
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
    att_->execute(st, tra.handle(), static_cast<unsigned>(sql.size()), sql.data(), SQL_DIALECT_V6, nullptr,
                  nullptr, nullptr, nullptr);
    check(st);
}

void Attachment::executeAutoCommit(std::string_view sql)
{
    Transaction tra(*this);
    executeImmediate(tra, sql);
    tra.commit();
}

void Attachment::executeScript(std::string_view script)
{
    for (const std::string& stmt : splitScript(script)) {
        std::string word = stmt.substr(0, stmt.find_first_of(" \t\r\n"));
        for (char& c : word)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (word == "COMMIT")
            continue;
        executeAutoCommit(stmt);
    }
}

// ---- Transaction ---------------------------------------------------------------------------------

Transaction::Transaction(Attachment& att, Mode mode) : owner_(&att)
{
    if (!att.handle())
        throw Error("The database is not connected");
    CheckStatusWrapper* st = status();
    const unsigned char* tpb = mode == Mode::ReadOnly ? kTpbReadOnly : kTpbReadWrite;
    const unsigned length = mode == Mode::ReadOnly ? sizeof kTpbReadOnly : sizeof kTpbReadWrite;
    tra_ = att.handle()->startTransaction(st, length, tpb);
    check(st);
}

Transaction::Transaction(Transaction&& other) noexcept : owner_(other.owner_), tra_(other.tra_)
{
    other.tra_ = nullptr;
}

Transaction::~Transaction()
{
    try {
        rollback();
    } catch (const Error&) {
    }
}

void Transaction::commit()
{
    if (!tra_)
        throw Error("The transaction is not active");
    CheckStatusWrapper* st = status();
    tra_->commit(st);
    check(st); // a failed commit leaves the transaction active, to be rolled back
    tra_ = nullptr;
}

void Transaction::rollback()
{
    if (!tra_)
        return;
    Firebird::ITransaction* tra = tra_;
    tra_ = nullptr;
    endHandle(tra, [](auto* h, auto* st) { h->rollback(st); });
}

void Transaction::commitRetaining()
{
    if (!tra_)
        throw Error("The transaction is not active");
    CheckStatusWrapper* st = status();
    tra_->commitRetaining(st);
    check(st);
}

// ---- Row -----------------------------------------------------------------------------------------

unsigned Row::columnCount() const { return fields_ ? static_cast<unsigned>(fields_->size()) : 0; }

const Field& Row::field(unsigned col) const
{
    if (col >= columnCount())
        throw Error("Column " + std::to_string(col + 1) + " does not exist");
    return (*fields_)[col];
}

const std::string& Row::columnName(unsigned col) const { return field(col).name; }

unsigned Row::columnIndex(std::string_view name) const
{
    for (unsigned i = 0; i < columnCount(); ++i)
        if (sameName((*fields_)[i].name, name))
            return i;
    throw Error("Column " + std::string(name) + " does not exist");
}

bool Row::isNull(unsigned col) const
{
    const Field& f = field(col);
    return buffer_.empty() || load<short>(buffer_.data() + f.nullOffset) != 0;
}

std::int64_t Row::getInt64(unsigned col) const
{
    if (isNull(col))
        return 0;
    const Field& f = field(col);
    const unsigned char* p = data(f);
    std::int64_t raw = 0;
    switch (f.type) {
    case SQL_SHORT:
        raw = load<std::int16_t>(p);
        break;
    case SQL_LONG:
        raw = load<std::int32_t>(p);
        break;
    case SQL_INT64:
        raw = load<std::int64_t>(p);
        break;
    case SQL_FLOAT:
        return roundToInt64(load<float>(p), describe("Column", col, f));
    case SQL_DOUBLE:
        return roundToInt64(load<double>(p), describe("Column", col, f));
    case SQL_BOOLEAN:
        return load<FB_BOOLEAN>(p) ? 1 : 0;
    case SQL_TEXT:
    case SQL_VARYING: {
        const std::string text = getString(col);
        std::int64_t v = 0;
        const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
        if (r.ec != std::errc() || r.ptr != text.data() + text.size())
            throw Error(describe("Column", col, f) + ": '" + text + "' is not an integer");
        return v;
    }
    default:
        throw Error(describe("Column", col, f) + " cannot be read as an integer");
    }
    if (f.scale >= 0)
        return raw * pow10(f.scale);
    const std::int64_t p10 = pow10(-f.scale);
    const std::int64_t q = raw / p10;
    const std::int64_t r = raw % p10;
    if (2 * (r < 0 ? -r : r) >= p10)
        return raw < 0 ? q - 1 : q + 1;
    return q;
}

int Row::getInt(unsigned col) const
{
    const std::int64_t v = getInt64(col);
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw Error(describe("Column", col, field(col)) + ": " + std::to_string(v) + " does not fit an integer");
    return static_cast<int>(v);
}

double Row::getDouble(unsigned col) const
{
    if (isNull(col))
        return 0;
    const Field& f = field(col);
    const unsigned char* p = data(f);
    switch (f.type) {
    case SQL_SHORT:
        return load<std::int16_t>(p) * std::pow(10.0, f.scale);
    case SQL_LONG:
        return load<std::int32_t>(p) * std::pow(10.0, f.scale);
    case SQL_INT64:
        return static_cast<double>(load<std::int64_t>(p)) * std::pow(10.0, f.scale);
    case SQL_FLOAT:
        return load<float>(p);
    case SQL_DOUBLE:
        return load<double>(p);
    case SQL_BOOLEAN:
        return load<FB_BOOLEAN>(p) ? 1 : 0;
    case SQL_TEXT:
    case SQL_VARYING: {
        const std::string text = getString(col);
        double v = 0;
        const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
        if (r.ec != std::errc() || r.ptr != text.data() + text.size())
            throw Error(describe("Column", col, f) + ": '" + text + "' is not a number");
        return v;
    }
    default:
        throw Error(describe("Column", col, f) + " cannot be read as a number");
    }
}

std::string Row::getString(unsigned col) const
{
    if (isNull(col))
        return {};
    const Field& f = field(col);
    const unsigned char* p = data(f);
    switch (f.type) {
    case SQL_TEXT: {
        std::string s(reinterpret_cast<const char*>(p), f.length);
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    }
    case SQL_VARYING:
        return std::string(reinterpret_cast<const char*>(p) + 2, load<std::uint16_t>(p));
    case SQL_SHORT:
        return scaledText(load<std::int16_t>(p), f.scale);
    case SQL_LONG:
        return scaledText(load<std::int32_t>(p), f.scale);
    case SQL_INT64:
        return scaledText(load<std::int64_t>(p), f.scale);
    case SQL_FLOAT:
        return numberText(load<float>(p));
    case SQL_DOUBLE:
        return numberText(load<double>(p));
    case SQL_BOOLEAN:
        return load<FB_BOOLEAN>(p) ? "true" : "false";
    case SQL_TYPE_DATE:
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIME: {
        const DateTime t = getDateTime(col);
        if (f.type == SQL_TYPE_DATE)
            return t.dateText();
        const std::string s = t.toString();
        return f.type == SQL_TIMESTAMP ? s : s.substr(11);
    }
    case SQL_BLOB: {
        CheckStatusWrapper* st = status();
        ISC_QUAD id = load<ISC_QUAD>(p);
        Owned<Firebird::IBlob> blob(att_->openBlob(st, tra_, &id, 0, nullptr));
        check(st);
        std::string out;
        char chunk[16384];
        for (;;) {
            unsigned got = 0;
            const int r = blob.p->getSegment(st, sizeof chunk, chunk, &got);
            if (r == IStatus::RESULT_OK || r == IStatus::RESULT_SEGMENT)
                out.append(chunk, got);
            else if (r == IStatus::RESULT_NO_DATA)
                break;
            else
                raise(st);
        }
        endHandle(blob.take(), [](auto* h, auto* s) { h->close(s); });
        return out;
    }
    default:
        throw Error(describe("Column", col, f) + " cannot be read as text");
    }
}

DateTime Row::getDateTime(unsigned col) const
{
    if (isNull(col))
        return DateTime::zero();
    const Field& f = field(col);
    const unsigned char* p = data(f);
    switch (f.type) {
    case SQL_TIMESTAMP: {
        const auto ts = load<ISC_TIMESTAMP>(p);
        return decode(ts.timestamp_date, ts.timestamp_time);
    }
    case SQL_TYPE_DATE:
        return decode(load<ISC_DATE>(p), 0);
    case SQL_TYPE_TIME: {
        DateTime t = decode(0, load<ISC_TIME>(p));
        const DateTime z = DateTime::zero();
        t.year = z.year;
        t.month = z.month;
        t.day = z.day;
        return t;
    }
    default:
        throw Error(describe("Column", col, f) + " cannot be read as a date-time");
    }
}

// ---- Statement and ResultSet ---------------------------------------------------------------------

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
    core_->inLength = core_->inMeta->getMessageLength(st);
    check(st);
    params_ = describeMessage(core_->inMeta, &positional.names);

    core_->outMeta = core_->stmt->getOutputMetadata(st);
    check(st);
    core_->outLength = core_->outMeta->getMessageLength(st);
    check(st);
    columns_ = describeMessage(core_->outMeta, nullptr);

    inBuffer_.assign(core_->inLength, 0);
    clearParams();
}

Statement::Statement(Statement&& other) noexcept = default;

Statement::~Statement() = default;

Firebird::IStatement* Statement::handle() const { return core_ ? core_->stmt : nullptr; }

const Field& Statement::param(unsigned index) const
{
    if (index >= paramCount())
        throw Error("Parameter " + std::to_string(index + 1) + " does not exist");
    return (*params_)[index];
}

unsigned char* Statement::slot(const Field& f)
{
    store<short>(inBuffer_.data() + f.nullOffset, 0);
    return inBuffer_.data() + f.offset;
}

void Statement::clearParams()
{
    for (const Field& f : *params_)
        store<short>(inBuffer_.data() + f.nullOffset, -1);
}

Statement& Statement::setNull(unsigned index)
{
    store<short>(inBuffer_.data() + param(index).nullOffset, -1);
    return *this;
}

void Statement::storeInteger(unsigned index, const Field& f, std::int64_t raw)
{
    const bool fits = f.type == SQL_INT64 ||
                      (f.type == SQL_LONG && raw >= std::numeric_limits<std::int32_t>::min() &&
                       raw <= std::numeric_limits<std::int32_t>::max()) ||
                      (f.type == SQL_SHORT && raw >= std::numeric_limits<std::int16_t>::min() &&
                       raw <= std::numeric_limits<std::int16_t>::max());
    if (!fits)
        throw Error(describe("Parameter", index, f) + ": " + scaledText(raw, f.scale) + " is out of range");
    if (f.type == SQL_SHORT)
        store(slot(f), static_cast<std::int16_t>(raw));
    else if (f.type == SQL_LONG)
        store(slot(f), static_cast<std::int32_t>(raw));
    else
        store(slot(f), raw);
}

Statement& Statement::setInt(unsigned index, std::int64_t value)
{
    const Field& f = param(index);
    switch (f.type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        const std::int64_t p = pow10(f.scale < 0 ? -f.scale : 0);
        if (value > std::numeric_limits<std::int64_t>::max() / p || value < std::numeric_limits<std::int64_t>::min() / p)
            throw Error(describe("Parameter", index, f) + ": " + std::to_string(value) + " is out of range");
        storeInteger(index, f, value * p);
        break;
    }
    case SQL_FLOAT:
        store(slot(f), static_cast<float>(value));
        break;
    case SQL_DOUBLE:
        store(slot(f), static_cast<double>(value));
        break;
    case SQL_BOOLEAN:
        store(slot(f), static_cast<FB_BOOLEAN>(value != 0));
        break;
    case SQL_VARYING:
        return setString(index, numberText(value));
    default:
        throw Error(describe("Parameter", index, f) + " cannot take an integer");
    }
    return *this;
}

Statement& Statement::setDouble(unsigned index, double value)
{
    const Field& f = param(index);
    switch (f.type) {
    case SQL_FLOAT:
        store(slot(f), static_cast<float>(value));
        break;
    case SQL_DOUBLE:
        store(slot(f), value);
        break;
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        storeInteger(index, f, roundToInt64(value * std::pow(10.0, -f.scale), describe("Parameter", index, f)));
        break;
    case SQL_VARYING:
        return setString(index, numberText(value));
    default:
        throw Error(describe("Parameter", index, f) + " cannot take a number");
    }
    return *this;
}

Statement& Statement::setString(unsigned index, std::string_view value)
{
    const Field& f = param(index);
    if (f.type != SQL_VARYING)
        throw Error(describe("Parameter", index, f) + " cannot take a text");
    if (value.size() > f.length)
        throw Error(describe("Parameter", index, f) + ": string right truncation, a text of " +
                    std::to_string(value.size()) + " bytes exceeds " + std::to_string(f.length) + " bytes");
    unsigned char* p = slot(f);
    store(p, static_cast<std::uint16_t>(value.size()));
    std::memcpy(p + 2, value.data(), value.size());
    return *this;
}

Statement& Statement::setDateTime(unsigned index, const DateTime& value)
{
    const Field& f = param(index);
    if (!value.isValid())
        throw Error(describe("Parameter", index, f) + ": invalid date-time " + value.toString());
    switch (f.type) {
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP ts;
        ts.timestamp_date = encodeDate(value);
        ts.timestamp_time = encodeTime(value);
        store(slot(f), ts);
        break;
    }
    case SQL_TYPE_DATE:
        store(slot(f), encodeDate(value));
        break;
    case SQL_TYPE_TIME:
        store(slot(f), encodeTime(value));
        break;
    default:
        throw Error(describe("Parameter", index, f) + " cannot take a date-time");
    }
    return *this;
}

template <class Set>
Statement& Statement::setByName(std::string_view name, Set set)
{
    bool found = false;
    for (unsigned i = 0; i < paramCount(); ++i)
        if (!(*params_)[i].name.empty() && sameName((*params_)[i].name, name)) {
            set(i);
            found = true;
        }
    if (!found)
        throw Error("Parameter " + std::string(name) + " does not exist");
    return *this;
}

Statement& Statement::setNull(std::string_view name)
{
    return setByName(name, [&](unsigned i) { setNull(i); });
}

Statement& Statement::setInt(std::string_view name, std::int64_t value)
{
    return setByName(name, [&](unsigned i) { setInt(i, value); });
}

Statement& Statement::setDouble(std::string_view name, double value)
{
    return setByName(name, [&](unsigned i) { setDouble(i, value); });
}

Statement& Statement::setString(std::string_view name, std::string_view value)
{
    return setByName(name, [&](unsigned i) { setString(i, value); });
}

Statement& Statement::setDateTime(std::string_view name, const DateTime& value)
{
    return setByName(name, [&](unsigned i) { setDateTime(i, value); });
}

void Statement::execute(Transaction& tra)
{
    CheckStatusWrapper* st = status();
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
    if (buffer_.size() != core_->outLength)
        buffer_.assign(core_->outLength, 0);
    CheckStatusWrapper* st = status();
    const int r = rs_->fetchNext(st, buffer_.data());
    check(st);
    if (r == IStatus::RESULT_OK)
        return true;
    buffer_.clear(); // past the last row every column reads as NULL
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
    rs_ = nullptr;
    endHandle(rs, [](auto* h, auto* st) { h->close(st); });
}

} // namespace db
