/*
 * Scans SQL text one character at a time and treats comments, string literals and quoted
 * identifiers as opaque spans that are copied or skipped whole. toPositional uses this scan to
 * turn named parameters into positional ones and record their names. splitScript uses it to cut a
 * script at the current terminator, then passes each piece through significant and
 * setTermArgument, which either change the terminator or give a trimmed statement. The helpers
 * only measure a length from a start index, so each caller must move past what they report.
 */
#include "workstation/store/SqlText.h"

#include <cctype>
#include <sstream>

namespace velomet {

namespace db {

namespace {

// A parameter name must begin with a letter, so ":1" and ":_x" stay plain text.
bool isIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// After the first letter, a name may also hold digits, '_' and '$'.
bool isIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$'; }

std::string upper(std::string_view s)
{
    std::string u(s);
    for (char& c : u)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// Length of the string literal or quoted identifier starting at i, or 0.
std::size_t quotedLength(std::string_view s, std::size_t i)
{
    // Only single and double quotes open a span. Inside it, a doubled quote stands for one quote
    // and does not close it, so 'it''s' is one span of 7 characters.
    const char q = s[i];
    if (q != '\'' && q != '"')
        return 0;
    std::size_t j = i + 1;
    while (j < s.size()) {
        if (s[j] == q) {
            if (j + 1 < s.size() && s[j + 1] == q) {
                j += 2; // doubled quote inside
                continue;
            }
            return j + 1 - i;
        }
        ++j;
    }
    // An unterminated quote runs to the end of the text.
    return s.size() - i;
}

// Length of the comment starting at i, or 0.
std::size_t commentLength(std::string_view s, std::size_t i)
{
    if (s.compare(i, 2, "--") == 0) {
        const std::size_t eol = s.find('\n', i);
        return (eol == std::string_view::npos ? s.size() : eol) - i;
    }
    if (s.compare(i, 2, "/*") == 0) {
        const std::size_t end = s.find("*/", i + 2);
        return (end == std::string_view::npos ? s.size() : end + 2) - i;
    }
    return 0;
}

// Length of the comment, literal or quoted identifier starting at i, or 0.
std::size_t opaqueLength(std::string_view s, std::size_t i)
{
    const std::size_t k = commentLength(s, i);
    return k != 0 ? k : quotedLength(s, i);
}

// The statement without the blanks and comments around it.
std::string_view significant(std::string_view s)
{
    std::size_t first = std::string_view::npos;
    std::size_t last = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        if (const std::size_t k = commentLength(s, i)) {
            i += k;
            continue;
        }
        std::size_t k = quotedLength(s, i);
        if (k == 0 && std::isspace(static_cast<unsigned char>(s[i]))) {
            ++i;
            continue;
        }
        // Any other character counts as a token of one character.
        if (k == 0)
            k = 1;
        if (first == std::string_view::npos)
            first = i;
        i += k;
        last = i;
    }
    return first == std::string_view::npos ? std::string_view{} : s.substr(first, last - first);
}

// The new terminator when the statement is "SET TERM x", else empty.
std::string setTermArgument(std::string_view stmt)
{
    // The statement must be exactly three words, so "SET TERM" or "SET TERM ^ x" gives empty and
    // stays an ordinary statement.
    std::istringstream in{std::string(stmt)};
    std::string set, term, arg, rest;
    if (!(in >> set >> term >> arg) || (in >> rest))
        return {};
    // Both keywords are compared without regard to case.
    if (upper(set) != "SET" || upper(term) != "TERM")
        return {};
    return arg;
}

} // namespace

PositionalSql toPositional(std::string_view s)
{
    PositionalSql out;
    out.sql.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        if (const std::size_t k = opaqueLength(s, i)) {
            out.sql.append(s.substr(i, k));
            i += k;
            continue;
        }
        const char c = s[i];
        // A plain '?' keeps its place and gets an empty name, so the names stay in step with the
        // '?' marks.
        if (c == '?') {
            out.names.emplace_back();
            out.sql += '?';
            ++i;
            continue;
        }
        // The colon must start the text or follow a non-identifier character, so in "a:b" it stays
        // text.
        if (c == ':' && i + 1 < s.size() && isIdentStart(s[i + 1]) && (i == 0 || !isIdentChar(s[i - 1]))) {
            std::size_t j = i + 1;
            while (j < s.size() && isIdentChar(s[j]))
                ++j;
            // Names are upper-cased. "WHERE ID = :Id AND X = ?" becomes "WHERE ID = ? AND X = ?"
            // with the names "ID" and "".
            out.names.push_back(upper(s.substr(i + 1, j - i - 1)));
            out.sql += '?';
            i = j;
            continue;
        }
        out.sql += c;
        ++i;
    }
    return out;
}

std::vector<std::string> splitScript(std::string_view s)
{
    std::vector<std::string> out;
    // The terminator changes when a SET TERM statement is met, and the new one applies to the text
    // after it. With "SET TERM ^ ;", a procedure body that holds ';' stays whole until its '^'.
    std::string term = ";";
    auto finish = [&](std::string_view raw) {
        const std::string_view stmt = significant(raw);
        if (stmt.empty())
            return;
        if (std::string arg = setTermArgument(stmt); !arg.empty())
            term = std::move(arg);
        else
            out.emplace_back(stmt);
    };
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        // Opaque spans are skipped first, so a terminator inside a literal or a comment does not
        // split the text.
        if (const std::size_t k = opaqueLength(s, i)) {
            i += k;
            continue;
        }
        if (s.compare(i, term.size(), term) == 0) {
            finish(s.substr(start, i - start));
            i += term.size();
            start = i;
            continue;
        }
        ++i;
    }
    // The text after the last terminator is a statement too, unless it holds only blanks and
    // comments.
    finish(s.substr(start));
    return out;
}

} // namespace db

} // namespace velomet
