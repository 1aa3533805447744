#pragma once
// The one conversion of the programs' UTF-8 texts into Qt strings.

#include <QString>

#include <string_view>

inline QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
