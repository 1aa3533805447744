#pragma once
// Reading every row of a query into plain values, for the store's own files.

#include "workstation/store/Database.h"

#include <vector>

namespace velomet {

namespace store {

// Every row of a query, read into plain values in one read-only transaction.
template <class Row, class Bind, class Read>
std::vector<Row> selectRows(db::Attachment& connection, const char* sql, Bind bind, Read read)
{
    db::Transaction tra(connection, db::Transaction::Mode::ReadOnly);
    db::Statement query(tra, sql);
    bind(query);
    std::vector<Row> rows;
    for (db::ResultSet rs = query.open(tra); rs.fetch();)
        rows.push_back(read(rs));
    tra.commit();
    return rows;
}

inline void noParameters(db::Statement&) {}

} // namespace store

} // namespace velomet
