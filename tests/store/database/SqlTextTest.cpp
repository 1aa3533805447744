/*
 * Checks two SQL text helpers from db. toPositional turns named parameters into question marks and
 * lists their names in order, and splitScript cuts a script into single statements. Both must
 * leave string literals, quoted identifiers and comments alone.
 */
#include "workstation/store/SqlText.h"

#include <gtest/gtest.h>

using namespace velomet;

namespace {

struct PositionalCase {
    const char* input;
    const char* sql;
    std::vector<std::string> names;
};

TEST(SqlText, NamedParametersBecomePositional)
{
    // Names are upper-cased and listed once per occurrence, so a repeated :ID yields two entries,
    // and a plain ? keeps its slot with an empty name. A colon after a letter or before a digit,
    // as in a:b or :1, stays text.
    const PositionalCase cases[] = {
        {"select * from T where A = :AYear and B = :aMonth", "select * from T where A = ? and B = ?", {"AYEAR", "AMONTH"}},
        {"update T set X = :ID where Y = :id", "update T set X = ? where Y = ?", {"ID", "ID"}},
        {"values (?, :A, ?)", "values (?, ?, ?)", {"", "A", ""}},
        {"AND(EX_DEVICE_ID = :DEVID)", "AND(EX_DEVICE_ID = ?)", {"DEVID"}},
        {"insert into T values(:EX_DEVICE_ID,:ADC_5V0)", "insert into T values(?,?)", {"EX_DEVICE_ID", "ADC_5V0"}},
        // Not parameters: literals, quoted identifiers, comments, a colon inside a word or before a digit.
        {"select ':A', 'it''s :B', \":C\" from T", "select ':A', 'it''s :B', \":C\" from T", {}},
        {"select 1 -- :A\nfrom T /* :B */ where x=:C", "select 1 -- :A\nfrom T /* :B */ where x=?", {"C"}},
        {"select a:b, '12:30', :1 from T", "select a:b, '12:30', :1 from T", {}},
    };
    for (const PositionalCase& c : cases) {
        const db::PositionalSql p = db::toPositional(c.input);
        EXPECT_EQ(p.sql, c.sql) << c.input;
        EXPECT_EQ(p.names, c.names) << c.input;
    }
}

TEST(SqlText, ScriptSplitsAtTerminatorOutsideLiteralsAndComments)
{
    // Statements come back without their terminator or surrounding whitespace, and a trailing
    // piece holding only a comment adds nothing.
    const auto stmts = db::splitScript("-- heading; with a semicolon\n"
                                       "create table A (X varchar(5) default ';');\n"
                                       "/* block; comment */ insert into A values ('a;b');\n"
                                       "  \n-- only a comment at the end;\n");
    ASSERT_EQ(stmts.size(), 2u);
    EXPECT_EQ(stmts[0], "create table A (X varchar(5) default ';')");
    EXPECT_EQ(stmts[1], "insert into A values ('a;b')");
}

TEST(SqlText, SetTermChangesTheTerminatorForProcedureBodies)
{
    // SET TERM is recognised in either case and is not itself returned. While ^ is the terminator,
    // the semicolons inside the trigger body stay part of it.
    const auto stmts = db::splitScript("create sequence G;\n"
                                       "SET TERM ^ ;\n"
                                       "create trigger T for A before insert as begin new.ID = 1; end^\n"
                                       "set term ; ^\n"
                                       "select 1 from rdb$database");
    ASSERT_EQ(stmts.size(), 3u);
    EXPECT_EQ(stmts[0], "create sequence G");
    EXPECT_EQ(stmts[1], "create trigger T for A before insert as begin new.ID = 1; end");
    EXPECT_EQ(stmts[2], "select 1 from rdb$database"); // the last statement needs no terminator
}

TEST(SqlText, EmptyScriptHasNoStatements)
{
    EXPECT_TRUE(db::splitScript("").empty());
    // Empty pieces between consecutive terminators are dropped, as are pieces made only of
    // whitespace or comments.
    EXPECT_TRUE(db::splitScript(" ;; -- nothing\n ; ").empty());
}

} // namespace
