// Values in the engine's message buffers: the typed column getters of Row and the parameter setters
// of Statement.

#include "workstation/store/Database.h"

#include "workstation/store/DatabaseInternal.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace velomet {

namespace db {

using Firebird::IStatus;
using namespace detail;

namespace {

// Adding this offset turns DateTime::days() into the engine's day count, and decode subtracts it
// again.
constexpr std::int64_t kDateOffset = 40587; // engine dates count days from 1858-11-17
constexpr unsigned kTimeUnits = 10000;      // engine times count 1/10000 s

// load and store go through memcpy because a field's offset in the message buffer need not suit
// the alignment of T.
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
    // Example: 13:45:30.250 gives ((13*60+45)*60+30)*10000 + 250*10 = 495302500. Milliseconds are
    // the finest unit kept, so the last decimal digit is always zero.
    return static_cast<ISC_TIME>(((t.hour * 60 + t.minute) * 60 + t.second) * kTimeUnits + t.msec * 10);
}

DateTime decode(ISC_DATE date, ISC_TIME time)
{
    DateTime t = DateTime::fromDays(static_cast<std::int64_t>(date) - kDateOffset);
    // Splits the time the other way: 495302500 % 10000 / 10 = 250 ms, then the 49530 seconds give
    // second 30, minute 45, hour 13.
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
    // Returns 1 for any n of zero or less.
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
    // Builds the one-based name used in error messages, e.g. "Column 3 (SPEED) of type INTEGER";
    // the parenthesis is left out for an unnamed field.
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
    // to_chars writes the shortest text that reads back to the same float or double, well inside
    // 64 bytes.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// A scaled integer (NUMERIC, DECIMAL) as fixed-point text.
std::string scaledText(std::int64_t raw, int scale)
{
    // A scale of zero or more means the value is raw times 10^scale, written without a point.
    if (scale >= 0)
        return numberText(raw * pow10(scale));
    const std::int64_t p = pow10(-scale);
    const bool negative = raw < 0;
    // The magnitude is taken in unsigned arithmetic so the smallest int64 is negated without
    // overflow.
    const std::uint64_t mag = negative ? 0 - static_cast<std::uint64_t>(raw) : static_cast<std::uint64_t>(raw);
    const std::string frac = std::to_string(mag % static_cast<std::uint64_t>(p));
    std::string text = negative ? "-" : "";
    text += std::to_string(mag / static_cast<std::uint64_t>(p));
    text += '.';
    // Zeros pad the fraction to -scale digits: raw 5 with scale -3 gives frac "5", two zeros and
    // "0.005"; raw -1234 with scale -2 gives "-12.34".
    text.append(static_cast<std::size_t>(-scale) - frac.size(), '0');
    text += frac;
    return text;
}

std::int64_t roundToInt64(double v, const std::string& what)
{
    // The bounds are -2^63 and 2^63: a value at or above 2^63, or not finite, cannot be rounded
    // into an int64, while -2^63 itself can. llround rounds halves away from zero.
    if (!std::isfinite(v) || v >= 9223372036854775808.0 || v < -9223372036854775808.0)
        throw Error(what + ": value out of range");
    return std::llround(v);
}

} // namespace

// ---- Row -----------------------------------------------------------------------------------------

unsigned Row::columnCount() const { return fields_ ? static_cast<unsigned>(fields_->size()) : 0; }

const Field& Row::field(unsigned col) const
{
    // With no field list (fields_ null), columnCount is 0 and every index throws.
    if (col >= columnCount())
        throw Error("Column " + std::to_string(col + 1) + " does not exist");
    return (*fields_)[col];
}

const std::string& Row::columnName(unsigned col) const { return field(col).name; }

unsigned Row::columnIndex(std::string_view name) const
{
    // Returns the first column whose name matches, ignoring ASCII case.
    for (unsigned i = 0; i < columnCount(); ++i)
        if (sameName((*fields_)[i].name, name))
            return i;
    throw Error("Column " + std::string(name) + " does not exist");
}

bool Row::isNull(unsigned col) const
{
    const Field& f = field(col);
    // An empty buffer, with no row data, makes every column NULL; otherwise a nonzero indicator
    // word means NULL.
    return buffer_.empty() || load<short>(buffer_.data() + f.nullOffset) != 0;
}

std::int64_t Row::getInt64(unsigned col) const
{
    // NULL reads as 0, the same as a stored zero; callers that must tell them apart ask isNull
    // first.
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
        // Text goes through getString, so CHAR padding is trimmed first. The whole remaining text
        // must be a decimal integer, so leading spaces, a '+' sign or a fraction are rejected.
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
    // Scaled integers: a positive scale multiplies, and a negative one divides, rounding halves
    // away from zero.
    if (f.scale >= 0)
        return raw * pow10(f.scale);
    const std::int64_t p10 = pow10(-f.scale);
    const std::int64_t q = raw / p10;
    const std::int64_t r = raw % p10;
    // Example: raw -1250 with scale -2 gives q -12 and r -50, and 2*50 >= 100, so the result is
    // -13. Raw 1249 gives r 49 and stays 12.
    if (2 * (r < 0 ? -r : r) >= p10)
        return raw < 0 ? q - 1 : q + 1;
    return q;
}

int Row::getInt(unsigned col) const
{
    const std::int64_t v = getInt64(col);
    // getInt64 has already rounded and checked the int64 range; this only narrows to int.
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
        // The scale is applied in floating point, e.g. raw 1234 with scale -2 gives about 12.34.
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
        // Same whole-text rule as getInt64, parsed as a floating-point number.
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
        // CHAR is stored padded with spaces to its full length, and the padding is cut. An
        // all-space value becomes empty, since npos + 1 wraps to 0.
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    }
    case SQL_VARYING:
        // VARCHAR holds a 2-byte length followed by that many bytes.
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
        // DATE keeps dateText; TIME keeps what follows the first 11 characters of toString's text;
        // TIMESTAMP keeps all of it.
        const DateTime t = getDateTime(col);
        if (f.type == SQL_TYPE_DATE)
            return t.dateText();
        const std::string s = t.toString();
        return f.type == SQL_TIMESTAMP ? s : s.substr(11);
    }
    case SQL_BLOB: {
        CheckStatusWrapper* st = status();
        ISC_QUAD id = load<ISC_QUAD>(p);
        // The blob is opened by its id in the row's transaction tra_ through the row's attachment.
        Owned<Firebird::IBlob> blob(att_->openBlob(st, tra_, &id, 0, nullptr));
        check(st);
        std::string out;
        char chunk[16384];
        for (;;) {
            unsigned got = 0;
            const int r = blob.p->getSegment(st, sizeof chunk, chunk, &got);
            // RESULT_SEGMENT reports a segment larger than the chunk: its part is appended and the
            // loop goes on for the rest. RESULT_NO_DATA ends the blob, and any other result is
            // raised from st.
            if (r == IStatus::RESULT_OK || r == IStatus::RESULT_SEGMENT)
                out.append(chunk, got);
            else if (r == IStatus::RESULT_NO_DATA)
                break;
            else
                raise(st);
        }
        // take() hands the handle over, so it is closed here through endHandle rather than by
        // Owned.
        endHandle(blob.take(), [](auto* h, auto* s) { h->close(s); });
        return out;
    }
    default:
        throw Error(describe("Column", col, f) + " cannot be read as text");
    }
}

DateTime Row::getDateTime(unsigned col) const
{
    // NULL gives DateTime::zero().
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
        // Engine day 0 is decoded and then replaced by zero's date, so every TIME value carries
        // the same date.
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

// ---- Statement parameters ------------------------------------------------------------------------

const Field& Statement::param(unsigned index) const
{
    if (index >= paramCount())
        throw Error("Parameter " + std::to_string(index + 1) + " does not exist");
    return (*params_)[index];
}

unsigned char* Statement::slot(const Field& f)
{
    // Each setter writes through here, so setting a value also clears its NULL flag; the caller
    // writes the value at the returned offset.
    store<short>(inBuffer_.data() + f.nullOffset, 0);
    return inBuffer_.data() + f.offset;
}

void Statement::clearParams()
{
    // Marks every parameter NULL (-1). Old values stay in the buffer, but the engine ignores them
    // until a setter clears the flag.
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
    // raw is already in the column's scaled units. INT64 takes any value; LONG and SHORT take only
    // what fits their width.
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
        // For a negative scale the value is scaled up: a parameter with scale -2 stores 5 as 500.
        const std::int64_t p = pow10(f.scale < 0 ? -f.scale : 0);
        // Checked before multiplying so that value * p cannot overflow int64.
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
        // Only VARCHAR takes the decimal text; CHAR parameters fall through to the error.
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
        // The double is scaled and then rounded: 0.125 into scale -2 gives 12.5, which is stored
        // as 13.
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
    // f.length is compared in bytes, not characters.
    if (value.size() > f.length)
        throw Error(describe("Parameter", index, f) + ": string right truncation, a text of " +
                    std::to_string(value.size()) + " bytes exceeds " + std::to_string(f.length) + " bytes");
    unsigned char* p = slot(f);
    // Same VARCHAR layout as when reading: a 2-byte length, then the bytes, with no terminator. An
    // empty text stores length 0.
    store(p, static_cast<std::uint16_t>(value.size()));
    std::memcpy(p + 2, value.data(), value.size());
    return *this;
}

Statement& Statement::setDateTime(unsigned index, const DateTime& value)
{
    const Field& f = param(index);
    // Validity is checked before the type, so an invalid value throws even for a parameter that
    // cannot take a date-time.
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
        // A DATE parameter drops the time of day, and a TIME parameter drops the date.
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
    // Every matching parameter is set, so a name used at several positions gets the value at each;
    // unnamed parameters never match. If a setter throws, earlier positions keep their new value.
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
    // The lambda runs before setByName returns, so capturing by reference is enough.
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

} // namespace db

} // namespace velomet
