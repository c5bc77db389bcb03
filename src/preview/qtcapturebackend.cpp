#include "qtcapturebackend.h"

#include "deviceprobe.h"

#include <QCameraDevice>
#include <QCameraFormat>
#include <QMediaDevices>
#include <QTimer>

#include <cstdlib>
#include <thread>
#include <tuple>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

constexpr qint64 MediumPixels = 640 * 480;
constexpr float SmoothFrameRate = 15;

// A camera that neither starts nor fails would leave the preview hidden for
// good; after this long the start counts as returned, as a blocking start
// that gave up would.
constexpr int StartTimeLimitMs = 5000;

// A stream seen this soon after our camera was let go may still be ours: a
// program watching the camera tells what it saw a moment ago.
constexpr int ReleaseEchoMs = 1000;

// How long the camera streams into Qt's stand-in sink after a stop before it
// is taken down: long enough for the stream to settle on the new sink.
constexpr int SettleTimeMs = 500;

// A stream's buffers and pipeline are freed into the allocator's arenas,
// one per GStreamer thread, which keep them: the panel closed, the
// application would go on holding what the preview took. glibc gives them
// back only when asked.
void returnFreedMemory()
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

bool stillPresent(const QCameraDevice &device)
{
    return QMediaDevices::videoInputs().contains(device);
}

} // namespace

QtCaptureBackend::QtCaptureBackend(QObject *parent)
    : QObject(parent)
    , m_session(std::make_unique<QMediaCaptureSession>())
    , m_devices(new QMediaDevices(this))
{
    connect(m_devices, &QMediaDevices::videoInputsChanged, this, &QtCaptureBackend::noteUnplugged);
}

QtCaptureBackend::~QtCaptureBackend()
{
    // The camera detaches itself from the session, which must still exist.
    abandonStart();
    releaseCamera();
}

QMediaCaptureSession *QtCaptureBackend::session() const
{
    return m_session.get();
}

bool QtCaptureBackend::cameraUsable() const
{
    return m_camera && !m_cameraUnplugged && m_camera->error() == QCamera::NoError
        && stillPresent(m_camera->cameraDevice());
}

bool QtCaptureBackend::mayBeStreaming() const
{
    return m_camera || m_attempt || (m_released.isValid() && m_released.elapsed() < ReleaseEchoMs);
}

void QtCaptureBackend::noteUnplugged()
{
    if (m_camera && !stillPresent(m_camera->cameraDevice()))
        m_cameraUnplugged = true;
}

bool QtCaptureBackend::isRunning() const
{
    // A camera kept only until it has settled is on its way out.
    return !m_releaseWhenSettled && cameraUsable() && m_session->camera() == m_camera && m_camera->isActive();
}

CaptureBackend::Configuration QtCaptureBackend::configure()
{
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (device.isNull())
        return Configuration::NoCamera;

    // A Qt session holds one camera. While a start on the default device is
    // under way, or ours still works on it, a second one would only fight it
    // for the device: keep it and let the caller start it again.
    if (device == m_device && (m_attempt || cameraUsable()))
        return Configuration::InputRefused;

    // The old camera (unplugged, failed, or no longer the default) goes, and
    // with it whatever start it had under way.
    abandonStart();
    releaseCamera();

    // Raw pictures spare a JPEG decoder and a slow conversion for each frame.
    const QList<QCameraFormat> formats = device.videoFormats();
    QList<FormatOffer> offers;
    for (const QCameraFormat &format : formats)
        offers.append({format.resolution(), format.pixelFormat(), format.maxFrameRate()});
    const qsizetype index = chooseMediumFormat(offers);
    m_format = index >= 0 ? formats.at(index) : QCameraFormat();
    m_device = device;
    return Configuration::InputAttached;
}

void QtCaptureBackend::startRunning(std::function<void()> done)
{
    m_releaseWhenSettled = false;
    if (m_output && !m_session->videoOutput())
        m_session->setVideoOutput(m_output.data());
    if (m_device.isNull()) {
        m_problem = PreviewProblem::CameraUnavailable;
        done();
        return;
    }
    m_waiting.push_back(std::move(done));
    if (m_attempt)
        return; // it hears the outcome of the start under way
    m_attempt = new QObject(this);
    QObject *attempt = m_attempt;

    // Making the camera opens its device on this thread (Qt's GStreamer
    // camera reads the device's controls at once): it is made only once the
    // device has opened elsewhere without hanging, and not while another
    // program streams from it.
    const QString path = DeviceProbe::deviceFile(QString::fromUtf8(m_device.id()), m_device.description());
    if (m_camera || path.isEmpty()) {
        startCamera(attempt);
        return;
    }
    DeviceProbe::probe(path, attempt, [this, attempt](DeviceProbe::Outcome outcome) {
        if (attempt != m_attempt)
            return;
        switch (outcome) {
        case DeviceProbe::Outcome::Answered:
            startCamera(attempt);
            break;
        case DeviceProbe::Outcome::Busy:
            // Qt's GStreamer camera would report itself active on it,
            // show nothing and never say why.
            finishStart(attempt, PreviewProblem::CameraBusy);
            break;
        case DeviceProbe::Outcome::NoAnswer:
            finishStart(attempt, PreviewProblem::CameraUnavailable);
            break;
        }
    });
}

void QtCaptureBackend::startCamera(QObject *attempt)
{
    if (!m_camera) {
        // Qt 6.4's GStreamer camera switches automatic white balance on for
        // every device it makes a camera for, and with it loses a white
        // balance the user set by hand. It is read here, where the device
        // has just answered its probe, and put back once Qt has written.
        const QString path = DeviceProbe::deviceFile(QString::fromUtf8(m_device.id()), m_device.description());
        const DeviceProbe::WhiteBalance whiteBalance =
            path.isEmpty() ? DeviceProbe::WhiteBalance() : DeviceProbe::readWhiteBalance(path);
        auto *camera = new QCamera(m_device, this);
        if (whiteBalance.automatic == false) {
            // A slow camera keeps this thread, not the panel.
            std::thread([path, whiteBalance] { DeviceProbe::restoreWhiteBalance(path, whiteBalance); }).detach();
        }
        if (camera->error() != QCamera::NoError) {
            const PreviewProblem problem = problemOf(camera->errorString());
            delete camera;
            finishStart(attempt, problem);
            return;
        }
        if (!m_format.isNull())
            camera->setCameraFormat(m_format);
        m_camera = camera;
        m_cameraUnplugged = false;
    }
    QCamera *camera = m_camera;
    if (m_session->camera() != camera)
        m_session->setCamera(camera);
    camera->start();
    if (camera->isActive() || camera->error() != QCamera::NoError) {
        finishStart(attempt, camera->isActive() ? PreviewProblem::None : problemOf(camera->errorString()));
        return;
    }

    // Some back ends report the outcome later. The connections die with the
    // attempt, and a stop ends the attempt.
    const auto finish = [this, attempt, camera] {
        if (attempt != m_attempt || camera != m_camera)
            return;
        finishStart(attempt, camera->isActive() ? PreviewProblem::None
                : camera->error() != QCamera::NoError ? problemOf(camera->errorString())
                                                      : PreviewProblem::CameraUnavailable);
    };
    connect(camera, &QCamera::activeChanged, attempt, [finish](bool active) {
        if (active)
            finish();
    });
    connect(camera, &QCamera::errorOccurred, attempt, finish);
    QTimer::singleShot(StartTimeLimitMs, attempt, finish);
}

void QtCaptureBackend::finishStart(QObject *attempt, PreviewProblem problem)
{
    if (attempt != m_attempt)
        return;
    m_problem = problem;
    m_attempt = nullptr;
    // Possibly inside one of its own connections: not deleted at once.
    attempt->deleteLater();
    const std::vector<std::function<void()>> waiting = std::exchange(m_waiting, {});
    for (const auto &done : waiting)
        done();
}

void QtCaptureBackend::abandonStart()
{
    m_waiting.clear();
    // Its probe's answer and its camera's signals are stale from now on, and
    // go with it; it may be the context of a signal being delivered.
    if (QObject *attempt = std::exchange(m_attempt, nullptr))
        attempt->deleteLater();
}

void QtCaptureBackend::releaseCamera()
{
    QCamera *camera = std::exchange(m_camera, nullptr);
    m_cameraUnplugged = false;
    m_releaseWhenSettled = false;
    if (!camera)
        return;
    // Stopping alone keeps the device open: GStreamer holds it in its
    // pipeline, and Qt's camera keeps a descriptor of its own for the
    // device's controls until the camera is destroyed.
    camera->stop();
    if (m_session->camera() == camera)
        m_session->setCamera(nullptr);
    delete camera;
    // Destroying the camera does not close everything: see the probe's note.
    DeviceProbe::releaseVideoHandles();
    m_released.start();
    returnFreedMemory();
}

void QtCaptureBackend::stopRunning()
{
    m_problem = PreviewProblem::None;
    abandonStart();
    if (!m_camera) {
        m_device = QCameraDevice();
        return;
    }
    if (m_releaseWhenSettled)
        return; // it goes when it has settled
    // Qt 6.4's GStreamer session takes a camera down by pausing its pipeline
    // and then stopping the camera. If the stream is agreeing on its format
    // with our video sink just then, the paused sink holds a picture that
    // keeps that exchange from finishing, the camera's stop waits for the
    // exchange, and the GUI thread hangs for good. Taking our sink out first
    // stops it before the camera (Qt puts a stand-in of its own there); the
    // camera follows once the stream has settled on the stand-in. A start
    // meanwhile takes the camera up again.
    if (QObject *output = m_session->videoOutput()) {
        m_output = output;
        m_session->setVideoOutput(nullptr);
    }
    m_releaseWhenSettled = true;
    const quint64 round = ++m_settleRounds;
    QTimer::singleShot(SettleTimeMs, m_camera, [this, round] {
        if (!m_releaseWhenSettled || round != m_settleRounds)
            return;
        releaseCamera();
        m_device = QCameraDevice();
    });
}

PreviewProblem QtCaptureBackend::problemOf(const QString &errorString)
{
    const bool busy = errorString.contains(QLatin1String("busy"), Qt::CaseInsensitive)
        || errorString.contains(QLatin1String("in use"), Qt::CaseInsensitive)
        || errorString.contains(QLatin1String("EBUSY"));
    return busy ? PreviewProblem::CameraBusy : PreviewProblem::CameraUnavailable;
}

qsizetype QtCaptureBackend::chooseMediumFormat(const QList<FormatOffer> &offers)
{
    // Smaller is better, compared in this order: a jerky picture is worse
    // than one larger than the preview needs (it is reduced before it is
    // drawn), and a compressed one costs a decoder per frame.
    const auto rank = [](const FormatOffer &offer) {
        const qint64 pixels = qint64(offer.resolution.width()) * offer.resolution.height();
        return std::tuple(offer.maxFrameRate < SmoothFrameRate, std::llabs(pixels - MediumPixels), pixels,
            offer.pixelFormat == QVideoFrameFormat::Format_Jpeg, -offer.maxFrameRate);
    };
    qsizetype best = -1;
    for (qsizetype i = 0; i < offers.size(); ++i) {
        if (offers[i].resolution.isEmpty())
            continue;
        if (best < 0 || rank(offers[i]) < rank(offers[best]))
            best = i;
    }
    return best;
}
