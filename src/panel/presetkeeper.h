#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class PresetManager;
class SleepMonitor;
class UVCController;

// Keeps the last used preset on the camera when something outside the user's
// hands undoes it, without widgets:
// - 0.5 s after the camera becomes usable (plugged in again, back from an
//   error), except for the camera found at start;
// - after a resume from sleep, once the camera answers again;
// - when another program starts streaming from the camera, which makes
//   some cameras drop their values: once per start, not for the panel's own
//   preview. Followed only while a last used preset exists.
// Each time with the preset's values as they are when the cause is seen.
class PresetKeeper : public QObject {
    Q_OBJECT

public:
    static constexpr int kReapplyDelayMs = 500;
    // After a resume a USB camera may take a few seconds to answer again, or
    // be re-plugged by the kernel, which the connection rule then covers.
    static constexpr int kResumeCheckIntervalMs = 1000;
    static constexpr int kResumeChecks = 15;
    // A stream seen this soon after our own preview ended is still ours.
    static constexpr int kOwnStreamGraceMs = 2000;

    // `sleepMonitor` may be null: no resumes are told then.
    PresetKeeper(UVCController &uvc, PresetManager &presets, SleepMonitor *sleepMonitor,
                 QObject *parent = nullptr);

    // Whether the panel's preview holds or may be taking the camera: its
    // streams are not another program's.
    void setOwnPreviewActive(bool active);

private:
    void connectionChanged();
    void reapply();
    void systemResumed();
    void checkAfterResume();
    void streamStarted();
    void updateStreamFollowing();

    UVCController &m_uvc;
    PresetManager &m_presets;
    // The connection state last seen, so that only real changes count.
    bool m_wasConnected = false;
    QTimer m_resumeCheck;
    int m_resumeChecksLeft = 0;
    bool m_ownPreviewActive = false;
    QElapsedTimer m_ownPreviewEnded;
};
