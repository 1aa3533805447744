#pragma once
// Plain text handling of SQL: named parameters and scripts.

#include <string>
#include <string_view>
#include <vector>

namespace velomet {

namespace db {

// A statement whose ":NAME" parameters were replaced by "?".
struct PositionalSql {
    std::string sql;
    // Name of each "?" in order, upper-cased; empty for a "?" of the original text.
    std::vector<std::string> names;
};

// Replaces each ":NAME" outside string literals, quoted identifiers and comments by "?".
// Not meant for procedure bodies, where ":NAME" is a variable.
PositionalSql toPositional(std::string_view sql);

// Splits a script into statements at the terminator (";" at first). "SET TERM x ;" lines change the
// terminator, as in isql, and are not returned. Literals, quoted identifiers and comments are respected;
// statements holding only blanks or comments are dropped. Returned statements are trimmed.
std::vector<std::string> splitScript(std::string_view script);

} // namespace db

} // namespace velomet
