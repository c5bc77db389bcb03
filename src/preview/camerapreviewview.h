#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

class QLabel;
class QMediaCaptureSession;
class QVideoFrame;
class QVideoSink;

// Shows the live frames of a capture session, filling the widget with the
// aspect ratio kept and the excess cropped. Built once; never starts or
// stops the session.
class CameraPreviewView : public QWidget {
    Q_OBJECT

public:
    explicit CameraPreviewView(QMediaCaptureSession *session, QWidget *parent = nullptr);
    ~CameraPreviewView() override;

    // Rounds the corners of the picture; 0 (the default) keeps them square.
    void setCornerRadius(qreal radius);
    qreal cornerRadius() const { return m_cornerRadius; }

    // One line in the secondary colour in place of the picture (why there is
    // none); empty shows the picture again.
    void setCaption(const QString &text);
    QString caption() const;

    // How many of the camera's pictures have been painted so far: each new
    // picture counts once, however often it is painted.
    quint64 picturesShown() const { return m_picturesShown; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void showFrame(const QVideoFrame &frame);
    void updateShape();

    QPointer<QMediaCaptureSession> m_session;
    QVideoSink *m_sink = nullptr;
    QImage m_picture;
    bool m_pictureFresh = false;
    quint64 m_picturesShown = 0;
    QLabel *m_caption = nullptr;
    qreal m_cornerRadius = 0;
};
