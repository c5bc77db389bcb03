#pragma once

#include <QObject>
#include <memory>

// Tells when the system has woken from sleep: cameras lose their settings in
// suspend, so the panel applies the last used preset again. One
// implementation per platform (logind on Linux) and a null one that never
// tells.
class SleepMonitor : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~SleepMonitor() override = default;

signals:
    // The system has resumed from suspend or hibernation.
    void resumed();
};

// A platform without a monitor: a preset is applied again only when a camera
// connects.
class NullSleepMonitor final : public SleepMonitor {
public:
    using SleepMonitor::SleepMonitor;
};

// This platform's monitor; a NullSleepMonitor where the platform has none.
// Never null.
std::unique_ptr<SleepMonitor> makeSleepMonitor();
