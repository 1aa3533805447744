#pragma once
// The current sign as the window's views see it: one record that the views ask, never copy, and
// that tells them of every change of sign, whoever makes it (a click, a marker, an import).
//
// The main window's selection reads the current row of its sign list. A view on its own (tests,
// benchmarks) uses a selection that holds the sign it was given.

#include "workstation/store/RadarData.h"

#include <QObject>

#include <functional>
#include <optional>

namespace velomet {

class SignSelection : public QObject {
    Q_OBJECT
public:
    using Source = std::function<std::optional<DeviceRow>()>;

    // Reads the current sign from source, each time it is asked.
    explicit SignSelection(Source source, QObject* parent = nullptr);
    // Holds the sign given to Select; none at first.
    explicit SignSelection(QObject* parent = nullptr);

    // The current sign's row as it now stands; nullopt when no sign is current.
    std::optional<DeviceRow> CurrentDevice() const;
    // Its ID; -1 when no sign is current.
    int CurrentID() const;

    // A holding selection: makes row the current sign and tells of the change, also when it is the
    // same sign again. A reading selection ignores it.
    void Select(const std::optional<DeviceRow>& row);
    // A holding selection: the current sign's row read again (same ID); no change of sign is told.
    // A row of another sign changes nothing.
    void Refresh(const std::optional<DeviceRow>& row);

    // Tells the views that another sign became current.
    void NotifyChanged() { emit CurrentDeviceChanged(); }

signals:
    void CurrentDeviceChanged();

private:
    Source FSource;
    std::optional<DeviceRow> FHeld;
};

} // namespace velomet
