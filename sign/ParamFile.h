#pragma once
// Parameter files ("*.kpar40"): exactly the 27 bytes of one TDisplayConfig, nothing else.

#include "sign/Kes40Struct.h"

#include <string>
#include <string_view>

namespace paramfile {

// File extension without the dot, also the file dialogs' default extension.
inline constexpr std::string_view Extension = "kpar40";

// Reads the first 27 bytes of a file; longer files are accepted and the rest ignored, no field is checked.
// False, with `error` set and `dc` untouched, when the file cannot be opened or read or holds fewer than 27
// bytes.
bool ReadParamsFile(const std::string& fileName, TDisplayConfig& dc, std::string& error);

// Writes exactly 27 bytes: into a new temporary file in the target's folder, flushed to disk, then renamed
// over the target. False, with `error` set, when any step fails; the temporary file is removed then and an
// existing target is left as it was.
bool WriteParamsFile(const std::string& fileName, const TDisplayConfig& dc, std::string& error);

} // namespace paramfile
