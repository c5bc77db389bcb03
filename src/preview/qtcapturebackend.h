#pragma once

#include "capturebackend.h"

#include <QCamera>
#include <QCameraDevice>
#include <QCameraFormat>
#include <QElapsedTimer>
#include <QPointer>
#include <QList>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QObject>
#include <QSize>
#include <QVideoFrameFormat>
#include <memory>
#include <vector>

// Qt Multimedia: one QMediaCaptureSession, and a QCamera on the system's
// default video input at about 640 x 480. The QCamera is a child of the back
// end that exists only from a start whose device answered until the next
// stop: Qt's GStreamer camera holds the device node open for as long as it
// exists, running or not, and an open node keeps a webcam awake.
class QtCaptureBackend : public QObject, public CaptureBackend {
    Q_OBJECT

public:
    explicit QtCaptureBackend(QObject *parent = nullptr);
    ~QtCaptureBackend() override;

    QMediaCaptureSession *session() const override;
    bool isRunning() const override;
    Configuration configure() override;
    void startRunning(std::function<void()> done) override;
    void stopRunning() override;
    PreviewProblem problem() const override { return m_problem; }
    bool mayBeStreaming() const override;

    // What a failed start's error text tells: GStreamer and FFmpeg say the
    // device is busy when another program streams from it.
    static PreviewProblem problemOf(const QString &errorString);

    // One way a camera can deliver its pictures.
    struct FormatOffer {
        QSize resolution;
        QVideoFrameFormat::PixelFormat pixelFormat = QVideoFrameFormat::Format_Invalid;
        float maxFrameRate = 0;
    };
    // The offer that stands for medium quality: the resolution closest in
    // pixel count to 640 x 480 (the smaller on a tie); at that resolution one
    // with at least 15 frames a second, then one that needs no JPEG decoding,
    // then the fastest, then the first. -1 when nothing has a usable size.
    static qsizetype chooseMediumFormat(const QList<FormatOffer> &offers);

private:
    void startCamera(QObject *attempt);
    void finishStart(QObject *attempt, PreviewProblem problem);
    void abandonStart();
    void releaseCamera();
    bool cameraUsable() const;
    void noteUnplugged();

    // A QMediaCaptureSession cannot be copied or moved, and session() hands
    // out a stable pointer: keep it on the heap for the life of the back end.
    std::unique_ptr<QMediaCaptureSession> m_session;
    // What configure() chose for the next start.
    QCameraDevice m_device;
    QCameraFormat m_format;
    QCamera *m_camera = nullptr;
    // Lives while a start is under way; answers about any other are stale.
    QObject *m_attempt = nullptr;
    // Everyone waiting for the start under way.
    std::vector<std::function<void()>> m_waiting;
    // The camera's device went away since the camera was made: even if the
    // same device comes back, this camera's stream has ended for good.
    bool m_cameraUnplugged = false;
    // Stopped: the camera streams into Qt's stand-in sink until it goes.
    bool m_releaseWhenSettled = false;
    quint64 m_settleRounds = 0;
    // Since the last camera was let go.
    QElapsedTimer m_released;
    // Our video output, while it is out of the session for a stop.
    QPointer<QObject> m_output;
    PreviewProblem m_problem = PreviewProblem::None;
    QMediaDevices *m_devices = nullptr;
};
