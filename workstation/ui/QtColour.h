#pragma once
// The rules' colours as Qt colours: the one place where a window turns a palette entry into a QColor.

#include "workstation/rules/Colour.h"

#include <QColor>

namespace velomet {

constexpr QColor ToQColor(const Colour& c) { return QColor(c.Red, c.Green, c.Blue, c.Alpha); }

} // namespace velomet
