#include "presetkeeper.h"

#include "presetmanager.h"
#include "sleepmonitor.h"
#include "uvccontroller.h"

PresetKeeper::PresetKeeper(UVCController &uvc, PresetManager &presets, SleepMonitor *sleepMonitor,
                           std::function<bool()> ownStream, QObject *parent)
    : QObject(parent)
    , m_uvc(uvc)
    , m_presets(presets)
    , m_wasConnected(uvc.isConnected())
    , m_ownStream(std::move(ownStream))
{
    connect(&m_uvc, &UVCController::isConnectedChanged, this, &PresetKeeper::connectionChanged);
    connect(&m_uvc, &UVCController::streamStarted, this, &PresetKeeper::streamStarted);
    connect(&m_uvc, &UVCController::connectionProbed, this, &PresetKeeper::resumeProbed);
    connect(&m_presets, &PresetManager::lastUsedPresetNameChanged, this, &PresetKeeper::updateStreamFollowing);
    connect(&m_presets, &PresetManager::presetsChanged, this, &PresetKeeper::updateStreamFollowing);
    m_resumeCheck.setInterval(kResumeCheckIntervalMs);
    connect(&m_resumeCheck, &QTimer::timeout, this, &PresetKeeper::checkAfterResume);
    if (sleepMonitor)
        connect(sleepMonitor, &SleepMonitor::resumed, this, &PresetKeeper::systemResumed);
    updateStreamFollowing();
}

void PresetKeeper::connectionChanged()
{
    const bool connected = m_uvc.isConnected();
    if (connected == m_wasConnected)
        return;
    m_wasConnected = connected;
    if (connected)
        reapply();
}

void PresetKeeper::reapply()
{
    const std::optional<CameraPreset> preset = m_presets.lastUsedPreset();
    if (!preset)
        return;
    // New rows are published one event-loop turn after the connection state,
    // so they are in place long before this runs.
    QTimer::singleShot(kReapplyDelayMs, this, [this, values = preset->values] { m_uvc.applyValues(values); });
}

void PresetKeeper::systemResumed()
{
    m_resumeChecksLeft = kResumeChecks;
    m_resumeCheck.start();
    checkAfterResume();
}

void PresetKeeper::checkAfterResume()
{
    // A camera that hangs after a resume keeps a probe running for seconds:
    // the next check waits for it instead of piling up helper runs.
    if (m_probing)
        return;
    if (m_resumeChecksLeft <= 0) {
        m_resumeCheck.stop();
        return;
    }
    --m_resumeChecksLeft;
    m_connectedBeforeProbe = m_uvc.isConnected();
    m_probing = m_uvc.probeConnection();
}

void PresetKeeper::resumeProbed()
{
    if (!m_probing)
        return;
    m_probing = false;
    if (!m_uvc.isConnected())
        return;
    m_resumeCheck.stop();
    m_resumeChecksLeft = 0;
    // A camera that came back during the checks was reapplied by the
    // connection rule; one that stayed lost its settings all the same.
    if (m_connectedBeforeProbe)
        reapply();
}

void PresetKeeper::streamStarted()
{
    if (m_ownStream && m_ownStream())
        return;
    if (const std::optional<CameraPreset> preset = m_presets.lastUsedPreset())
        m_uvc.applyValues(preset->values);
}

void PresetKeeper::updateStreamFollowing()
{
    m_uvc.followStreams(m_presets.lastUsedPreset().has_value());
}
