/*
 * Drives every camera query and change through runs of the helper executable and republishes what
 * it hears as Qt properties. Construction lists the devices, picks the first one and checks the
 * connection on the spot. checkConnection() and probeConnection() both pass through
 * askConnection() and then publishAnswers(), which empties the rows, sets the connection state and
 * problem, and queues the new rows for one event-loop turn later. Long-lived CameraWatch runs
 * follow the camera list, the control values and streaming, and their answered signals feed
 * camerasWatched(), controlsFollowed() and streamsFollowed(). setConnected() re-evaluates those
 * follow runs, so the connection state and the running followers always move together.
 */
#include "uvccontroller.h"

#include "backgroundtask.h"
#include "camerawatch.h"
#include "controlcatalogue.h"
#include "helperanswers.h"
#include "helpercontract.h"
#include "processrunner.h"
#include "writequeue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// Used both as the file looked for beside the application and as the fallback when nothing of that
// name is there.
const QString kHelperName = QStringLiteral("uvcc-helper");
using HelperAnswers::contractWord;

// Linear search that returns the first row with a matching id. The pointer points into `rows`
// itself and stays meaningful only while that list is not modified.
template <typename Row>
const Row *findRow(const QList<Row> &rows, const QString &id)
{
    const auto found =
        std::find_if(rows.cbegin(), rows.cend(), [&](const Row &row) { return row.id == id; });
    return found == rows.cend() ? nullptr : &*found;
}

// A copy of `rows` with a new value in the row `id`; absent without that row.
template <typename Row, typename Value>
std::optional<QList<Row>> withValue(const QList<Row> &rows, const QString &id, Value value)
{
    const Row *row = findRow(rows, id);
    if (!row)
        return std::nullopt;
    QList<Row> changed = rows;
    // The index comes from the pointer's offset into the original list, so a row found at position
    // 2 is written as changed[2]. Writing to the copy detaches it, which leaves `rows` untouched.
    changed[row - rows.constData()].value = value;
    return changed;
}

} // namespace

UVCController::UVCController(QObject *parent)
    : UVCController(locateHelper(), parent)
{
}

UVCController::UVCController(const QString &helperPath, QObject *parent)
    : QObject(parent)
    , m_helperPath(helperPath)
{
    // The device list comes first so that designator() already names the first camera when the
    // check runs. If listing fails, the check runs with no designator.
    refreshDevices();
    checkConnection();
}

// Out of line, so that WriteQueue stays private to this library.
UVCController::~UVCController() = default;

void UVCController::setSelectedDevice(const std::optional<UVCDevice> &device)
{
    // Assigned and announced even when it is the same camera.
    m_selectedDevice = device;
    emit selectedDeviceChanged();
    // Runs for another camera end here; the new one is followed once its
    // connection check has found it.
    updateFollowers(false);
}

QString UVCController::locateHelper()
{
    const QString directory = QCoreApplication::applicationDirPath();
    // With no application directory known, only the bare name is left to try.
    if (directory.isEmpty())
        return kHelperName;
    const QString candidate = QDir(directory).filePath(kHelperName);
    // Existence only: a broken entry of that name is still ours and fails
    // visibly at its first run rather than silently running another program.
    if (QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink())
        return candidate;
    return kHelperName;
}

std::optional<QString> UVCController::runHelper(const QStringList &arguments) const
{
    return answerOf(runAddressed(arguments));
}

ProcessOutcome UVCController::runAddressed(const QStringList &arguments) const
{
    return runProcess(m_helperPath, HelperAnswers::addressed(arguments, designator()));
}

std::optional<QString> UVCController::designator() const
{
    if (m_selectedDevice)
        return m_selectedDevice->id();
    return std::nullopt;
}

std::optional<QString> UVCController::answerOf(const ProcessOutcome &outcome)
{
    // An empty output counts as no answer even after a finished run, and so does any other status.
    if (outcome.status != ProcessOutcome::Status::Finished || outcome.output.isEmpty())
        return std::nullopt;
    return outcome.output;
}

void UVCController::refreshDevices()
{
    const auto answer = runHelper({contractWord(uvcc::command::kDevices)});
    if (!answer)
        return;
    const auto devices = HelperAnswers::parseDevices(*answer);
    // An unparsable answer leaves the previous list and selection as they were.
    if (!devices)
        return;
    setDevices(*devices);
    // An existing selection is kept even when the new list no longer holds it.
    if (!m_selectedDevice && !devices->isEmpty())
        setSelectedDevice(devices->first());
}

void UVCController::followCameras()
{
    // Repeated calls are no-ops, so there is only ever one watch run.
    if (m_watch)
        return;
    m_watch = std::make_unique<CameraWatch>(m_helperPath);
    connect(m_watch.get(), &CameraWatch::answered, this, &UVCController::camerasWatched);
    m_watch->start();
}

void UVCController::followControls(bool on)
{
    m_followControls = on;
    updateFollowers();
}

void UVCController::followStreams(bool on)
{
    m_followStreams = on;
    updateFollowers();
}

namespace {

// Makes `run` a run of `command` for `camera` exactly while `wanted`.
// True when a new run was started.
bool keepRunning(std::unique_ptr<CameraWatch> &run, QString &runCamera, bool wanted, const QString &camera,
                 const QString &helperPath, const QString &command)
{
    // Still wanted for the same camera: the run is left alone. Wanted for another camera: it is
    // ended and a new one is started. Not wanted: it is ended and nothing replaces it.
    if (run && wanted && runCamera == camera)
        return false;
    run.reset();
    runCamera.clear();
    if (!wanted)
        return false;
    run = std::make_unique<CameraWatch>(helperPath, QStringList{command, camera});
    runCamera = camera;
    return true;
}

} // namespace

void UVCController::updateFollowers(bool mayStart)
{
    // Empty when nothing is selected or the camera is not connected. In that case every run bound
    // to a camera ends, and keepRunning() is never asked to start one.
    const QString camera = m_selectedDevice && m_isConnected ? m_selectedDevice->id() : QString();
    if (!mayStart) {
        // A run keeps going only for the camera it was started for.
        for (auto [run, runCamera] : {std::pair{&m_controlFollower, &m_controlFollowerCamera},
                                      std::pair{&m_streamFollower, &m_streamFollowerCamera}}) {
            // A run never started has an empty camera. When `camera` is empty too, the reset is
            // skipped, which is harmless because the pointer is already null.
            if (*runCamera != camera) {
                run->reset();
                runCamera->clear();
            }
        }
        return;
    }
    if (keepRunning(m_controlFollower, m_controlFollowerCamera, m_followControls && !camera.isEmpty(), camera,
                    m_helperPath, contractWord(uvcc::command::kFollow))) {
        connect(m_controlFollower.get(), &CameraWatch::answered, this, &UVCController::controlsFollowed);
        m_controlFollower->start();
    }
    if (keepRunning(m_streamFollower, m_streamFollowerCamera, m_followStreams && !camera.isEmpty(), camera,
                    m_helperPath, contractWord(uvcc::command::kStreams))) {
        // Forgetting the last state makes the new run's first line only a baseline, so a stream
        // already running does not count as a start.
        m_streaming.reset();
        connect(m_streamFollower.get(), &CameraWatch::answered, this, &UVCController::streamsFollowed);
        m_streamFollower->start();
    }
}

void UVCController::controlsFollowed(const QByteArray &answer)
{
    const auto values = HelperAnswers::parseObject(QString::fromUtf8(answer));
    if (!values)
        return;
    // A value of ours on its way to the camera is newer than what the camera
    // held when this line was written; its own line follows once it lands.
    const auto followed = [&](const QString &controlName) -> std::optional<qint64> {
        // isWriting() locks the queue's mutex, so this check is consistent with the worker thread.
        if (m_writes && m_writes->isWriting(controlName))
            return std::nullopt;
        return HelperAnswers::integerValue(values->value(controlName));
    };
    // Working on copies lets each setter fire at most once, and only when some row actually moved.
    QList<CameraSliderControl> sliders = m_sliders;
    bool slidersMoved = false;
    for (CameraSliderControl &row : sliders) {
        const std::optional<qint64> value = followed(row.controlName);
        if (value && *value != row.value) {
            row.value = *value;
            slidersMoved = true;
        }
    }
    QList<CameraToggleControl> toggles = m_toggles;
    bool togglesMoved = false;
    for (CameraToggleControl &row : toggles) {
        const std::optional<qint64> value = followed(row.controlName);
        // The camera's value is compared through the switch mapping. Because row.value is a bool,
        // flipping it is the same as taking the new state.
        if (value && switchStateFromValue(row.controlName, *value) != row.value) {
            row.value = !row.value;
            togglesMoved = true;
        }
    }
    if (slidersMoved)
        setSliders(sliders);
    if (togglesMoved)
        setToggles(toggles);
}

void UVCController::streamsFollowed(const QByteArray &answer)
{
    const auto object = HelperAnswers::parseObject(QString::fromUtf8(answer));
    const QJsonValue streaming = object ? object->value(QLatin1String("streaming")) : QJsonValue();
    if (!streaming.isBool())
        return;
    // Only a change from a known false to true counts. For example, lines false then true emit
    // once, while a first line of true emits nothing.
    const bool started = m_streaming == false && streaming.toBool();
    m_streaming = streaming.toBool();
    if (started)
        emit streamStarted();
}

void UVCController::camerasWatched(const QByteArray &answer)
{
    const auto devices = HelperAnswers::parseDevices(QString::fromUtf8(answer));
    // An identical list is ignored, so devicesChanged is not emitted for it.
    if (!devices || *devices == m_devices)
        return;
    // Taken before setDevices() overwrites m_devices, so it reflects the old list.
    const bool wasListed = m_selectedDevice && isListed(m_devices, *m_selectedDevice);
    setDevices(*devices);
    if (!m_selectedDevice) {
        if (devices->isEmpty())
            return;
        setSelectedDevice(devices->first());
        checkConnection();
        return;
    }
    // The check runs only when the selected camera appears or disappears. Staying listed, or
    // staying absent, changes nothing.
    if (isListed(*devices, *m_selectedDevice) != wasListed)
        checkConnection();
}

UVCController::ConnectionAnswers UVCController::askConnection(const QString &helperPath,
                                                              const std::optional<QString> &designator,
                                                              const std::atomic_bool *cancel)
{
    // Every run shares the timeout and the cancel flag. The flag is null for the synchronous
    // check.
    const auto run = [&](const QString &command) {
        return runProcessCancellable(helperPath, HelperAnswers::addressed({command}, designator),
                                     kProcessTimeoutMs, cancel);
    };
    ConnectionAnswers answers;
    answers.controls = run(contractWord(uvcc::command::kControls));
    const auto controls = answerOf(answers.controls);
    // Leaves `exported` and `ranged` absent, so publishConnection() decides from the "controls"
    // run alone.
    if (!controls || !showsUvcControls(*controls))
        return answers;
    answers.exported = answerOf(run(contractWord(uvcc::command::kExport)));
    if (answers.exported)
        answers.ranged = answerOf(run(contractWord(uvcc::command::kRanges)));
    return answers;
}

bool UVCController::showsUvcControls(const QString &controlsAnswer)
{
    // A case-sensitive presence test for the brightness control's word anywhere in the answer.
    return controlsAnswer.contains(contractWord(uvcc::control::kBrightness), Qt::CaseSensitive);
}

void UVCController::checkConnection()
{
    publishAnswers(askConnection(m_helperPath, designator(), nullptr));
}

void UVCController::publishAnswers(const ConnectionAnswers &answers)
{
    // Emptied first so a failed check shows no stale rows. On success the rows return one turn
    // later.
    setSliders({});
    setToggles({});
    if (publishConnection(answers.controls))
        publishControls(answers.exported, answers.ranged);
}

bool UVCController::probeConnection()
{
    // Only one probe at a time; a second call is refused rather than queued.
    if (m_probing)
        return false;
    m_probing = true;
    // The helper path and camera are captured as copies because the worker thread must not read
    // members.
    const QString helperPath = m_helperPath;
    const std::optional<QString> camera = designator();
    // Shared by both lambdas: the worker fills it and the completion callback reads it.
    auto answers = std::make_shared<ConnectionAnswers>();
    // The task that ran the last probe has ended; it is let go only here,
    // never inside its own callback.
    m_probe = std::make_unique<BackgroundTask>(
        [=](const std::atomic_bool &cancel) { *answers = askConnection(helperPath, camera, &cancel); },
        [this, camera, answers] {
            // Another camera picked meanwhile had its own check.
            if (camera == designator())
                publishAnswers(*answers);
            // Cleared before the queued signal, so a slot reacting to connectionProbed() can start
            // the next probe.
            m_probing = false;
            QMetaObject::invokeMethod(this, &UVCController::connectionProbed, Qt::QueuedConnection);
        });
    m_probe->start();
    return true;
}

bool UVCController::publishConnection(const ProcessOutcome &controlsRun)
{
    const auto controls = answerOf(controlsRun);
    if (!controls) {
        // The helper found the camera but may not open it: telling the user
        // it is missing would send them looking in the wrong place.
        setProblem(controlsRun.exitCode == int(uvcc::ExitCode::Permission) ? ConnectionProblem::AccessDenied
                                                                           : ConnectionProblem::NotFound);
        // setConnected() also ends any follow or streams run, because the camera no longer counts
        // as connected.
        setConnected(false);
        return false;
    }
    if (!showsUvcControls(*controls)) {
        setProblem(ConnectionProblem::NoUvcControls);
        setConnected(false);
        return false;
    }
    // isConnected changes before the problem is cleared, and this also starts any wanted follow
    // runs for the camera.
    setConnected(true);
    setProblem(ConnectionProblem::None);
    return true;
}

void UVCController::loadControls()
{
    const auto exported = runHelper({contractWord(uvcc::command::kExport)});
    // "ranges" is asked only when "export" gave an answer.
    const auto ranged = exported ? runHelper({contractWord(uvcc::command::kRanges)}) : std::nullopt;
    publishControls(exported, ranged);
}

void UVCController::publishControls(const std::optional<QString> &exported, const std::optional<QString> &ranged)
{
    // Both answers must be present and both must parse. Otherwise the problem becomes Unreadable
    // and the current rows stay as they are.
    const auto values = exported && ranged ? HelperAnswers::parseObject(*exported) : std::nullopt;
    const auto ranges = values ? HelperAnswers::parseObject(*ranged) : std::nullopt;
    if (!ranges) {
        setProblem(ConnectionProblem::Unreadable);
        return;
    }
    const QList<CameraSliderControl> sliders = HelperAnswers::sliderRows(*values, *ranges);
    const QList<CameraToggleControl> toggles = HelperAnswers::toggleRows(*values, *ranges);
    // One turn of the event loop later, so that observers see isConnected
    // before the rows; successive loads publish in the order they ran.
    QMetaObject::invokeMethod(
        this,
        [this, sliders, toggles] {
            setSliders(sliders);
            setToggles(toggles);
        },
        Qt::QueuedConnection);
}

void UVCController::setSliderValue(const CameraSliderControl &row, qint64 value)
{
    // The write is queued first. If the row is no longer shown, withValue() gives nothing and only
    // the write goes out.
    sendSetCommand(row.controlName, value);
    if (const auto rows = withValue(m_sliders, row.id, value))
        setSliders(*rows);
}

void UVCController::setToggleValue(const CameraToggleControl &row, bool on)
{
    // The bool shown is turned into the camera's own value for that control before it is written.
    sendSetCommand(row.controlName, switchValueFromState(row.controlName, on));
    if (const auto rows = withValue(m_toggles, row.id, on))
        setToggles(*rows);
}

void UVCController::sendSetCommand(const QString &controlName, qint64 value)
{
    // The camera is fixed here, on the GUI thread, when the write is queued.
    if (!m_writes)
        m_writes = std::make_unique<WriteQueue>();
    // With no camera selected, the designator is absent and the write is still queued without one.
    m_writes->enqueue({m_helperPath, designator(), controlName, value});
}

ValueMap UVCController::currentValues() const
{
    ValueMap values;
    for (const CameraSliderControl &row : m_sliders)
        values.insert(row.id, row.value);
    for (const CameraToggleControl &row : m_toggles)
        values.insert(row.id, switchValueFromState(row.controlName, row.value));
    return values;
}

ValueMap UVCController::defaultValues() const
{
    ValueMap values;
    // Rows without a camera default are left out, so applying these values does not touch them.
    for (const CameraSliderControl &row : m_sliders)
        if (row.defaultValue)
            values.insert(row.id, *row.defaultValue);
    for (const CameraToggleControl &row : m_toggles)
        if (row.defaultValue)
            values.insert(row.id, *row.defaultValue);
    return values;
}

void UVCController::applyValues(const ValueMap &values)
{
    // Copies: every write below assigns a new row list.
    const QList<CameraSliderControl> sliders = m_sliders;
    const QList<CameraToggleControl> toggles = m_toggles;
    // Automatic modes first: a camera refuses a manual exposure or white
    // balance while the matching automatic mode is still on.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // A key that names a slider is skipped here even if a toggle shares it, so it is written
        // only in the slider pass.
        if (findRow(sliders, it.key()))
            continue;
        // Searching the local copy keeps this pointer valid while each setToggleValue() replaces
        // m_toggles.
        if (const CameraToggleControl *row = findRow(toggles, it.key()))
            setToggleValue(*row, switchStateFromValue(row->controlName, it.value()));
    }
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (const CameraSliderControl *row = findRow(sliders, it.key()))
            setSliderValue(*row, it.value());
    }
}

bool UVCController::waitForWrites(int timeoutMs)
{
    // With no queue, nothing was ever written, so the answer is true at once.
    return !m_writes || m_writes->waitUntilIdle(timeoutMs);
}

void UVCController::setSliders(const QList<CameraSliderControl> &rows)
{
    m_sliders = rows;
    emit slidersChanged();
}

void UVCController::setToggles(const QList<CameraToggleControl> &rows)
{
    m_toggles = rows;
    emit togglesChanged();
}

void UVCController::setDevices(const QList<UVCDevice> &devices)
{
    m_devices = devices;
    emit devicesChanged();
}

void UVCController::setConnected(bool connected)
{
    // There is no equality check: every call emits the signal and re-evaluates the followers.
    m_isConnected = connected;
    emit isConnectedChanged();
    updateFollowers();
}

std::optional<QString> UVCController::errorMessage() const
{
    // Every enumerator returns here. The final return covers only values outside the enum.
    switch (m_problem) {
    case ConnectionProblem::None:
        return std::nullopt;
    case ConnectionProblem::AccessDenied:
        return QStringLiteral("Camera access denied: see the README on permissions");
    case ConnectionProblem::NotFound:
        return QStringLiteral("Cannot find uvcc-helper or camera not connected");
    case ConnectionProblem::NoUvcControls:
        return QStringLiteral("This camera does not support UVC controls");
    case ConnectionProblem::Unreadable:
        return QStringLiteral("Could not read camera controls");
    }
    return std::nullopt;
}

void UVCController::setProblem(ConnectionProblem problem)
{
    // Both signals fire together because errorMessage() is derived from m_problem.
    m_problem = problem;
    emit problemChanged();
    emit errorMessageChanged();
}
