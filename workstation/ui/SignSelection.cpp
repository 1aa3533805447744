/*
 * Answers for the current sign in one of two ways: with a source, each read calls it and Select
 * and Refresh do nothing; without one, the row given to Select is held and announced.
 */
#include "workstation/ui/SignSelection.h"

#include <utility>

namespace velomet {

SignSelection::SignSelection(Source source, QObject* parent) : QObject(parent), FSource(std::move(source)) {}

SignSelection::SignSelection(QObject* parent) : QObject(parent) {}

std::optional<DeviceRow> SignSelection::CurrentDevice() const { return FSource ? FSource() : FHeld; }

int SignSelection::CurrentID() const
{
    const std::optional<DeviceRow> row = CurrentDevice();
    return row ? row->ID : -1;
}

void SignSelection::Select(const std::optional<DeviceRow>& row)
{
    if (FSource)
        return;
    FHeld = row;
    NotifyChanged();
}

void SignSelection::Refresh(const std::optional<DeviceRow>& row)
{
    // Updates the held row without a signal; a nullopt, no held row, or a row of another ID leaves
    // FHeld as it was.
    if (!FSource && row && FHeld && row->ID == FHeld->ID)
        FHeld = row;
}

} // namespace velomet
