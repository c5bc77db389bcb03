#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class PresetManager;
class SleepMonitor;
class UVCController;

// Keeps the last used preset on the camera when something outside the user's
// hands undoes it, without widgets:
// - 0.5 s after the camera becomes usable (plugged in again, back from an
//   error), except for the camera found at start;
// - after a resume from sleep, once the camera answers again (asked off the
//   GUI thread, one question at a time);
// - when another program starts streaming from the camera, which makes
//   some cameras drop their values: once per start, not for the panel's own
//   preview. Followed only while a last used preset exists.
// Each time with the preset's values as they are when the cause is seen.
class PresetKeeper : public QObject {
    Q_OBJECT

public:
    static constexpr int kReapplyDelayMs = 500;
    // After a resume a USB camera may take a few seconds to answer again, or
    // be re-plugged by the kernel, which the connection rule then covers. A
    // check starts only once the one before it has its answer.
    static constexpr int kResumeCheckIntervalMs = 1000;
    static constexpr int kResumeChecks = 15;

    // `sleepMonitor` may be null: no resumes are told then. `ownStream`
    // tells whether a stream from the camera may be the panel's own preview;
    // null: never.
    PresetKeeper(UVCController &uvc, PresetManager &presets, SleepMonitor *sleepMonitor,
                 std::function<bool()> ownStream = {}, QObject *parent = nullptr);

private:
    void connectionChanged();
    void reapply();
    void systemResumed();
    void checkAfterResume();
    void resumeProbed();
    void streamStarted();
    void updateStreamFollowing();

    UVCController &m_uvc;
    PresetManager &m_presets;
    // The connection state last seen, so that only real changes count.
    bool m_wasConnected = false;
    QTimer m_resumeCheck;
    int m_resumeChecksLeft = 0;
    // A resume check is waiting for the camera; it found it connected before.
    bool m_probing = false;
    bool m_connectedBeforeProbe = false;
    std::function<bool()> m_ownStream;
};
