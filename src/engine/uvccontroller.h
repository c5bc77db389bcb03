#pragma once

#include "cameracontrols.h"
#include "processrunner.h"
#include "uvcdevice.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <optional>

class BackgroundTask;
class CameraWatch;
class WriteQueue;

// Why the selected camera shows no controls, or not fresh ones.
enum class ConnectionProblem {
    None,
    AccessDenied,  // the helper found the camera but may not open it
    NotFound,      // no answer: no helper, no camera, or it did not answer
    NoUvcControls, // it answered without UVC controls
    Unreadable,    // connected, but its values or ranges could not be read
};

// The camera control engine. Every camera query or change is one run of
// uvcc-helper; the results are published as properties whose change signal
// is emitted on every assignment, changed or not.
//
// Construction runs, synchronously: locate the helper, "devices", select the
// first camera, then the connection check. Rows arrive one event-loop turn
// later (after isConnected), so callers must let the GUI event loop run.
class UVCController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<CameraSliderControl> sliders READ sliders NOTIFY slidersChanged)
    Q_PROPERTY(QList<CameraToggleControl> toggles READ toggles NOTIFY togglesChanged)
    Q_PROPERTY(QList<UVCDevice> devices READ devices NOTIFY devicesChanged)
    Q_PROPERTY(std::optional<UVCDevice> selectedDevice READ selectedDevice WRITE setSelectedDevice NOTIFY selectedDeviceChanged)
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)
    Q_PROPERTY(ConnectionProblem problem READ problem NOTIFY problemChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(QString helperPath READ helperPath CONSTANT)

public:
    // Uses locateHelper().
    explicit UVCController(QObject *parent = nullptr);
    // Uses the given helper executable (tests, benchmarks).
    explicit UVCController(const QString &helperPath, QObject *parent = nullptr);
    ~UVCController() override;

    QList<CameraSliderControl> sliders() const { return m_sliders; }
    QList<CameraToggleControl> toggles() const { return m_toggles; }
    QList<UVCDevice> devices() const { return m_devices; }
    std::optional<UVCDevice> selectedDevice() const { return m_selectedDevice; }
    bool isConnected() const { return m_isConnected; }
    // Set by every connection check and controls load; the panel words it.
    ConnectionProblem problem() const { return m_problem; }
    // The problem in English, for logs and callers that compare it; absent
    // without one. Changes with problem().
    std::optional<QString> errorMessage() const;
    QString helperPath() const { return m_helperPath; }

    // The panel assigns the camera the user picked, then calls checkConnection().
    void setSelectedDevice(const std::optional<UVCDevice> &device);

    // "uvcc-helper" beside the application's executable if anything exists
    // there, otherwise the bare name.
    static QString locateHelper();
    // Runs the helper with the selected camera's designator appended (except
    // for "devices"); absent when the run gave no usable answer.
    std::optional<QString> runHelper(const QStringList &arguments) const;

    // Empties the rows, asks "controls", and sets isConnected/errorMessage;
    // on success loads the rows. A silent helper that exits with 7 (the
    // camera may not be opened) gives "Camera access denied: ...".
    void checkConnection();
    // checkConnection() for a camera that may hang (as after a resume): its
    // helper runs happen off the GUI thread, the rows stay as they are until
    // the outcome is published, then connectionProbed() is emitted. An
    // outcome for a camera no longer selected is dropped. False, and nothing
    // started, while a probe is still running.
    bool probeConnection();
    // Reads "export" and "ranges" and queues the new rows for publication;
    // on failure sets "Could not read camera controls" and keeps the rows.
    void loadControls();

    // Show the new value at once and queue its write to the camera. Writes
    // run one at a time in call order; a write replaces the last waiting
    // write only when that one is of the same control on the same camera, so
    // consecutive values merge and nothing is reordered.
    void setSliderValue(const CameraSliderControl &row, qint64 value);
    void setToggleValue(const CameraToggleControl &row, bool on);

    // One entry per shown row; switches encoded with the switch value mapping.
    ValueMap currentValues() const;
    // The camera's own defaults, one entry per shown row that has one, in
    // the shape applyValues() takes.
    ValueMap defaultValues() const;
    // Writes every entry that matches a shown row, switches before sliders;
    // other entries are ignored.
    void applyValues(const ValueMap &values);

    // Follows the cameras from here on, through one `uvcc-helper watch` run:
    // each new list becomes `devices`; with no camera selected the first one
    // that appears is selected; when the selected camera goes or comes back
    // the connection check runs. Nothing happens for the list as it is now.
    void followCameras();

    // While on, one `uvcc-helper follow` run for the selected, connected
    // camera keeps the rows' values as the camera holds them, whoever changed
    // them; a control with a write of ours waiting or running keeps the value
    // just set. The run holds the camera open, which keeps it from USB power
    // saving: it is on only while the values are shown.
    void followControls(bool on);
    // While on, one `uvcc-helper streams` run for the selected, connected
    // camera tells when some program starts streaming from it
    // (streamStarted()). Costs nothing while nobody touches the camera.
    void followStreams(bool on);

    // Blocks until every queued write has been sent (tests, benchmarks).
    bool waitForWrites(int timeoutMs = 30000);

signals:
    void slidersChanged();
    void togglesChanged();
    void devicesChanged();
    void selectedDeviceChanged();
    void isConnectedChanged();
    void problemChanged();
    void errorMessageChanged();
    // A probeConnection() has ended, its outcome published.
    void connectionProbed();
    // A program (ours included) started streaming from the selected camera,
    // which was not streamed from before; not for a stream already running
    // when followStreams() began.
    void streamStarted();

private:
    // What one connection check heard: "export" and "ranges" are asked only
    // once "controls" shows UVC controls, "ranges" only after "export".
    struct ConnectionAnswers {
        ProcessOutcome controls;
        std::optional<QString> exported;
        std::optional<QString> ranged;
    };
    // Safe on any thread: it touches no member.
    static ConnectionAnswers askConnection(const QString &helperPath, const std::optional<QString> &designator,
                                           const std::atomic_bool *cancel);
    // Whether a "controls" answer lists the UVC controls we drive.
    static bool showsUvcControls(const QString &controlsAnswer);
    // The connection and the rows as one check heard them: the one place
    // both the synchronous and the background check publish through.
    void publishAnswers(const ConnectionAnswers &answers);
    // Publishes what the "controls" run says of the connection; true when
    // connected, and the rows are then to be loaded.
    bool publishConnection(const ProcessOutcome &controlsRun);
    void publishControls(const std::optional<QString> &exported, const std::optional<QString> &ranged);
    // The selected camera's designator, if one is selected.
    std::optional<QString> designator() const;
    // The helper run behind runHelper(), with how it ended.
    ProcessOutcome runAddressed(const QStringList &arguments) const;
    // The output, when the run Finished with any.
    static std::optional<QString> answerOf(const ProcessOutcome &outcome);
    void refreshDevices();
    void camerasWatched(const QByteArray &answer);
    void sendSetCommand(const QString &controlName, qint64 value);
    void setSliders(const QList<CameraSliderControl> &rows);
    void setToggles(const QList<CameraToggleControl> &rows);
    void setDevices(const QList<UVCDevice> &devices);
    void setConnected(bool connected);
    void setProblem(ConnectionProblem problem);
    // Starts, restarts or ends the follow and streams runs so that each runs
    // exactly while wanted, for the camera selected and connected now;
    // without `mayStart` it only ends those that should no longer run.
    void updateFollowers(bool mayStart = true);
    void controlsFollowed(const QByteArray &answer);
    void streamsFollowed(const QByteArray &answer);

    QList<CameraSliderControl> m_sliders;
    QList<CameraToggleControl> m_toggles;
    QList<UVCDevice> m_devices;
    std::optional<UVCDevice> m_selectedDevice;
    bool m_isConnected = false;
    ConnectionProblem m_problem = ConnectionProblem::None;
    QString m_helperPath;
    // Created with the first write.
    std::unique_ptr<WriteQueue> m_writes;
    std::unique_ptr<CameraWatch> m_watch;
    std::unique_ptr<BackgroundTask> m_probe;
    bool m_probing = false;
    bool m_followControls = false;
    bool m_followStreams = false;
    // Each run is for the camera named beside it.
    std::unique_ptr<CameraWatch> m_controlFollower;
    QString m_controlFollowerCamera;
    std::unique_ptr<CameraWatch> m_streamFollower;
    QString m_streamFollowerCamera;
    // What the streams run said last; none before its first line.
    std::optional<bool> m_streaming;
};
