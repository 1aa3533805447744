/*
 * Checks member names before extraction and builds the error raised when a member cannot be
 * written. isSafeMemberName accepts only a bare name. memberPathParts turns a path name into
 * folder parts, resolving "." and ".." without ever climbing above the target folder, and limits
 * how many parts there are and how deep they go.
 */
#include "common/Zip.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace zip {

ZipWriteError::ZipWriteError(const std::system_error& cause, std::string archive, std::string member)
    : std::system_error(cause), archive_(std::move(archive)), member_(std::move(member)),
      what_("cannot unpack \"" + member_ + "\" of \"" + archive_ + "\": " + cause.what())
{
}

bool ZipWriteError::noRoom() const noexcept
{
    // default_error_condition maps a system-category errno to the generic category, so the
    // comparisons below match either kind.
    const std::error_condition cause = code().default_error_condition();
    return cause.category() == std::generic_category() &&
           (cause.value() == ENOSPC || cause.value() == EDQUOT || cause.value() == EFBIG);
}

bool isSafeMemberName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':')
            return false;
    }
    return true;
}

std::optional<std::vector<std::string>> memberPathParts(const std::string& name)
{
    if (name.empty() || name.front() == '/' || name.front() == '\\')
        return std::nullopt;
    // Separators are counted before any parsing: 16 separators mean 17 parts, which is refused.
    if (static_cast<std::size_t>(std::count_if(name.begin(), name.end(), [](char c) { return c == '/' || c == '\\'; })) >=
        MaxMemberNameParts)
        return std::nullopt;
    std::vector<std::string> parts;
    std::string part;
    const auto endPart = [&]() -> bool {
        // ".." drops the last folder, and with no folder left it would climb out, so the name is
        // refused: "a/../b" gives ["b"], while "../b" and "a/../../b" give nullopt.
        if (part == "..") {
            if (parts.empty())
                return false;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        part.clear();
        return true;
    };
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f || c == ':')
            return std::nullopt;
        if (c == '/' || c == '\\') {
            if (!endPart())
                return std::nullopt;
        } else {
            part += ch;
        }
    }
    const bool folder = part.empty() || name.back() == '/' || name.back() == '\\';
    if (!endPart())
        return std::nullopt;
    if (folder) {
        // For example, "logs/" gives ["logs", ""].
        parts.emplace_back(); // a folder: nothing to write but the folders
    } else if (parts.empty()) {
        return std::nullopt; // "a/.." and the like name the folder itself
    }
    // A folder's empty last part counts toward the depth, so "a/b/c/d/" has 5 parts and is
    // refused.
    if (parts.size() > MaxMemberDepth)
        return std::nullopt;
    return parts;
}

} // namespace zip
