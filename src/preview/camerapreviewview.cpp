#include "camerapreviewview.h"

#include <QLabel>
#include <QMediaCaptureSession>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QResizeEvent>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>
#include <utility>

#include "framepicture.h"
#include "style.h"

namespace {

QPainterPath roundedPath(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

// The picture is painted into the widget's backing store (unlike QVideoWidget,
// a native window that neither masks nor grabs cleanly), from an image made on
// the processor at about the size it is shown: see FramePicture.
CameraPreviewView::CameraPreviewView(QMediaCaptureSession *session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_sink(new QVideoSink(this))
{
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &CameraPreviewView::showFrame);

    setAccessibleName(tr("Camera preview"));
    setAttribute(Qt::WA_TransparentForMouseEvents);

    m_caption = Style::label(QString(), Style::TextStyle::Caption, this);
    m_caption->setObjectName(QStringLiteral("previewCaption"));
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setWordWrap(true);
    Style::makeSecondary(m_caption);
    m_caption->hide();

    if (m_session)
        m_session->setVideoOutput(m_sink);
    updateShape();
}

void CameraPreviewView::setCaption(const QString &text)
{
    m_caption->setText(text);
    m_caption->setVisible(!text.isEmpty());
    update();
}

QString CameraPreviewView::caption() const
{
    return m_caption->isVisible() ? m_caption->text() : QString();
}

CameraPreviewView::~CameraPreviewView()
{
    // Hand the session back without an output; its camera keeps running.
    if (m_session && m_session->videoOutput() == m_sink)
        m_session->setVideoOutput(nullptr);
}

void CameraPreviewView::setCornerRadius(qreal radius)
{
    m_cornerRadius = qMax<qreal>(0, radius);
    updateShape();
}

void CameraPreviewView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateShape();
}

void CameraPreviewView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Shown again, it waits for a new picture rather than show a stale one;
    // meanwhile the memory goes back.
    m_picture = QImage();
}

void CameraPreviewView::showFrame(const QVideoFrame &frame)
{
    if (!frame.isValid())
        return;
    const QSize cover = (QSizeF(size()) * devicePixelRatioF()).toSize();
    m_picture = FramePicture::of(frame, cover);
    m_pictureFresh = true;
    update();
}

void CameraPreviewView::paintEvent(QPaintEvent *)
{
    if (!m_caption->isHidden())
        return; // the caption stands on the panel's own background
    QPainter painter(this);
    const QRectF frame = rect();
    painter.fillRect(frame, Qt::black);
    if (!m_picture.isNull()) {
        // Fills the widget with the aspect ratio kept; the excess is cut
        // off equally on both sides.
        const QSizeF picture = m_picture.size();
        const qreal scale = std::max(frame.width() / picture.width(), frame.height() / picture.height());
        QRectF target(QPointF(), picture * scale);
        target.moveCenter(frame.center());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_picture);
        if (std::exchange(m_pictureFresh, false))
            ++m_picturesShown;
    }
    if (m_cornerRadius <= 0)
        return;
    // A mask alone leaves stair-stepped corners: they are also painted in the
    // colour of whatever lies behind, with antialiasing.
    QPainterPath corners;
    corners.addRect(frame);
    corners = corners.subtracted(roundedPath(frame, m_cornerRadius));
    const QWidget *behind = parentWidget();
    const QColor colour = behind ? behind->palette().color(behind->backgroundRole())
                                 : palette().color(QPalette::Window);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(corners, colour);
}

void CameraPreviewView::updateShape()
{
    const QRectF frame(QPointF(0, 0), QSizeF(size()));
    m_caption->setGeometry(rect());

    // On a window of its own a mask would shape the window; there the painted
    // corners are enough.
    if (m_cornerRadius > 0 && !frame.isEmpty() && !isWindow())
        setMask(QRegion(roundedPath(frame, m_cornerRadius).toFillPolygon().toPolygon()));
    else
        clearMask();
    update();
}
