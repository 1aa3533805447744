/*
 * Gives these ImportHost progress and event calls empty bodies, so each returns at once without
 * effect.
 */
#include "workstation/import/ImportHost.h"

namespace logimport {

void ImportHost::ProgressBegin(const std::string&, const std::string&) {}
void ImportHost::ProgressFile(const std::string&, std::int64_t) {}
void ImportHost::ProgressStep(std::int64_t) {}
void ImportHost::ProgressEnd() noexcept {}
void ImportHost::ProcessPendingEvents() {}

} // namespace logimport
