#pragma once
// Reads a workbook back through the independent reader read_xlsx.py (Python's zipfile and XML parser)
// into plain values for the tests. READ_XLSX_SCRIPT, the path of read_xlsx.py, comes from the build.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>

namespace xlsxreadback {

using nlohmann::json;

// Output of a command (stdout and stderr) and its exit status.
inline std::pair<std::string, int> run(const std::string& command)
{
    std::string out;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return {"popen failed", -1};
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    const int status = ::pclose(p);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

inline std::string quoted(const std::string& s) { return "'" + s + "'"; }

// The workbook as the reader sees it: {"sheets": [{"name", "formulas", "widths", "cells": [...]}]}.
inline json readBack(const std::string& path)
{
    const auto [out, status] = run("python3 " + quoted(READ_XLSX_SCRIPT) + " " + quoted(path));
    if (status != 0) {
        ADD_FAILURE() << "reader failed: " << out;
        return json::object({{"sheets", json::array()}});
    }
    return json::parse(out);
}

// Cells of the only sheet as rows of values (each row's cells in column order), with the sheet's name.
struct SheetView {
    std::string name;
    int formulas = 0;
    std::map<std::size_t, double> widths; // column (0 = A): width in characters, where one is set
    std::vector<std::vector<json>> rows; // row 1 first; each cell {"type", "value", "format"}
};

inline SheetView onlySheet(const std::string& path)
{
    const json book = readBack(path);
    SheetView v;
    if (book["sheets"].size() != 1) {
        ADD_FAILURE() << "sheets: " << book["sheets"].size();
        return v;
    }
    const json& sheet = book["sheets"][0];
    v.name = sheet["name"];
    v.formulas = sheet["formulas"];
    for (const auto& [column, width] : sheet["widths"].items())
        v.widths[std::stoul(column)] = width.get<double>();
    for (const json& c : sheet["cells"]) {
        const std::size_t row = c["row"].get<std::size_t>() - 1;
        const std::size_t col = c["col"];
        if (v.rows.size() <= row)
            v.rows.resize(row + 1);
        EXPECT_EQ(v.rows[row].size(), col) << "a gap before " << c["ref"];
        v.rows[row].push_back(c);
    }
    return v;
}

inline std::vector<std::string> headerRow(const SheetView& v)
{
    std::vector<std::string> h;
    if (!v.rows.empty())
        for (const json& c : v.rows[0]) {
            EXPECT_EQ(c["type"], "text");
            h.push_back(c["value"]);
        }
    return h;
}

} // namespace xlsxreadback
