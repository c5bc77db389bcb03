// Prints where the desktop test must point the mouse in the panel: it builds
// the same panel with the same helper, fonts and screen as the application
// under test and reports the centres of the widgets it needs, in panel
// coordinates, so the test never depends on pixel positions written down by
// hand. Its own camera state and preferences are private to it.
//
//   lumarel_layout_probe HELPER PREFERENCES-FILE
//   lumarel_layout_probe --presets PREFERENCES-FILE
//   lumarel_layout_probe --camera HELPER PREFERENCES-FILE
//   lumarel_layout_probe --camera-busy HELPER PREFERENCES-FILE
//   lumarel_layout_probe --follow HELPER PREFERENCES-FILE
//   lumarel_layout_probe --pictures HELPER PREFERENCES-FILE
//
// Output, one line each: "<what> <x> <y>" for brightness (the slider's
// handle), scrollbar, and, with the scroll area at its end, name, save, quit.
// With --presets: the stored presets as our own reader sees them, one line
// "<name> <control>=<value> ..." each. With --camera, for a real camera: once
// its preview has started or failed, "preview <x> <y> <width> <height>",
// "caption <text>" (what the preview area says), "notice <text>" while the
// panel has no camera to control, "contrastvalue" (the number to click and
// type into), "autoexposure <x> <y>" and
// brightness. --camera-busy waits longer for the preview to report a problem.
// --follow keeps the panel open until its input ends and prints what its
// rows show, "shown brightness=<number> autoexposure=<on|off>", at once and
// again each time that changes. --pictures times the preview: "first <ms>"
// from showing the panel to its first picture painted, then "painted <count>
// <ms>", the pictures painted over about five seconds after that.
#include "camerapreviewview.h"
#include "camerasessionmanager.h"
#include "menubarview.h"
#include "preferences.h"
#include "presetmanager.h"
#include "uvccontroller.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSocketNotifier>
#include <QStyleOptionSlider>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <functional>

namespace {

template <typename T>
T *findNamed(QWidget &root, const QString &accessibleName, const QString &text = {})
{
    for (T *widget : root.findChildren<T *>()) {
        if (widget->accessibleName() == accessibleName)
            return widget;
        if constexpr (std::is_base_of_v<QAbstractButton, T>) {
            if (!text.isEmpty() && widget->text() == text)
                return widget;
        }
    }
    return nullptr;
}

bool report(QWidget &panel, const char *what, QWidget *widget, QPoint local)
{
    if (!widget || !widget->isVisible()) {
        std::fprintf(stderr, "layout probe: no visible %s\n", what);
        return false;
    }
    const QPoint at = widget->mapTo(&panel, local);
    std::printf("%s %d %d\n", what, at.x(), at.y());
    return true;
}

QPoint handleCentre(QSlider *slider)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.upsideDown = slider->invertedAppearance();
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
}

void waitFor(const std::function<bool()> &done, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

// The panel over a real camera: where its preview and switch are, and what
// the preview area says.
int reportCamera(MenuBarView &panel, bool expectProblem)
{
    waitFor([&] { return panel.camera().isRunning() || panel.camera().problem() != PreviewProblem::None; }, 30000);
    waitFor([&] { return expectProblem && panel.camera().problem() != PreviewProblem::None; }, expectProblem ? 15000 : 1500);
    if (auto *notice = panel.findChild<QLabel *>(QStringLiteral("noticeMessage")); notice && notice->isVisibleTo(&panel))
        std::printf("notice %s\n", qPrintable(notice->text()));
    auto *preview = panel.findChild<CameraPreviewView *>();
    if (preview && preview->isVisible()) {
        const QPoint at = preview->mapTo(&panel, QPoint());
        std::printf("preview %d %d %d %d\n", at.x(), at.y(), preview->width(), preview->height());
        std::printf("caption %s\n", qPrintable(preview->caption()));
    }
    auto *exposure = findNamed<QAbstractButton>(panel, QStringLiteral("Auto Exposure"));
    if (!exposure) {
        std::fflush(stdout);
        return 0; // no camera to control: the notice says why
    }
    auto *brightness = findNamed<QSlider>(panel, QStringLiteral("Brightness"));
    bool ok = report(panel, "autoexposure", exposure, exposure->rect().center());
    ok = report(panel, "brightness", brightness, brightness ? handleCentre(brightness) : QPoint()) && ok;
    // The number and its hidden field share the name: the one shown.
    QWidget *contrast = nullptr;
    for (QWidget *widget : panel.findChildren<QWidget *>()) {
        if (widget->accessibleName() == QLatin1String("Contrast value") && widget->isVisible())
            contrast = widget;
    }
    ok = report(panel, "contrastvalue", contrast, contrast ? contrast->rect().center() : QPoint()) && ok;
    std::fflush(stdout);
    return ok ? 0 : 1;
}

// What the panel's rows show, as a user reads them.
QByteArray shownValues(MenuBarView &panel)
{
    QString brightness = QStringLiteral("none");
    for (auto *label : panel.findChildren<QLabel *>()) {
        if (label->accessibleName() == QLatin1String("Brightness value") && label->isVisible())
            brightness = label->text();
    }
    auto *exposure = findNamed<QAbstractButton>(panel, QStringLiteral("Auto Exposure"));
    const char *automatic = !exposure ? "none" : exposure->isChecked() ? "on" : "off";
    return QStringLiteral("shown brightness=%1 autoexposure=%2").arg(brightness, QLatin1String(automatic)).toUtf8();
}

int followPanel(MenuBarView &panel)
{
    QByteArray shown;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &panel, [&] {
        const QByteArray now = shownValues(panel);
        if (now == shown)
            return;
        shown = now;
        std::printf("%s\n", shown.constData());
        std::fflush(stdout);
    });
    look.start(20);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &panel, [] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            QCoreApplication::quit();
    });
    return QApplication::exec();
}

// Shows the panel anew and times its preview's pictures, as a user sees them.
int timePictures(MenuBarView &panel)
{
    panel.hide();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 2000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    clock.restart();
    panel.show();
    auto *preview = panel.findChild<CameraPreviewView *>();
    // Every event as it comes, and no sleeping in between: the time is the
    // panel's, not the loop's. The tick bounds the wait for one.
    QTimer tick;
    tick.start(100);
    while (preview && preview->picturesShown() == 0 && clock.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!preview || preview->picturesShown() == 0) {
        std::fprintf(stderr, "layout probe: no picture within 30 s\n");
        return 1;
    }
    std::printf("first %.0f\n", clock.nsecsElapsed() / 1e6);
    std::fflush(stdout);
    const quint64 first = preview->picturesShown();
    clock.restart();
    while (clock.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    std::printf("painted %llu %.0f\n", static_cast<unsigned long long>(preview->picturesShown() - first),
        clock.nsecsElapsed() / 1e6);
    std::fflush(stdout);
    return 0;
}

} // namespace

int printPresets(const QString &file)
{
    Preferences::setFileForTesting(file);
    const PresetManager presets;
    for (const CameraPreset &preset : presets.presets()) {
        QString line = preset.name;
        for (auto it = preset.values.cbegin(); it != preset.values.cend(); ++it)
            line += QStringLiteral(" %1=%2").arg(it.key()).arg(it.value());
        std::printf("%s\n", qPrintable(line));
    }
    return 0;
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--presets")
        return printPresets(QString::fromLocal8Bit(argv[2]));
    const bool busy = argc == 4 && QByteArray(argv[1]) == "--camera-busy";
    const bool follow = argc == 4 && QByteArray(argv[1]) == "--follow";
    const bool pictures = argc == 4 && QByteArray(argv[1]) == "--pictures";
    const bool camera = argc == 4 && (QByteArray(argv[1]) == "--camera" || busy || follow || pictures);
    if (argc != 3 && !camera) {
        std::fprintf(stderr, "usage: lumarel_layout_probe [--camera|--camera-busy|--follow|--pictures] HELPER PREFERENCES-FILE\n");
        return 2;
    }
    Preferences::setFileForTesting(QString::fromLocal8Bit(argv[camera ? 3 : 2]));
    MenuBarView::Options options;
    options.helperPath = QString::fromLocal8Bit(argv[camera ? 2 : 1]);
    MenuBarView panel(std::move(options));
    panel.setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    panel.resize(320, 700);
    panel.show();
    QElapsedTimer clock;
    clock.start();
    while (panel.uvc().sliders().isEmpty() && clock.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    if (follow)
        return followPanel(panel);
    if (pictures)
        return timePictures(panel);
    if (camera)
        return reportCamera(panel, busy);

    auto *brightness = findNamed<QSlider>(panel, QStringLiteral("Brightness"));
    auto *scroll = panel.findChild<QScrollArea *>();
    bool ok = report(panel, "brightness", brightness, brightness ? handleCentre(brightness) : QPoint());
    ok = ok && scroll && report(panel, "scrollbar", scroll->verticalScrollBar(), scroll->verticalScrollBar()->rect().center());
    if (scroll) {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QApplication::processEvents();
    }
    auto centre = [](QWidget *w) { return w ? w->rect().center() : QPoint(); };
    QWidget *name = findNamed<QLineEdit>(panel, QStringLiteral("Preset name"));
    QWidget *save = findNamed<QPushButton>(panel, QStringLiteral("Save"), QStringLiteral("Save"));
    QWidget *quit = findNamed<QPushButton>(panel, QStringLiteral("Quit Lumarel"), QStringLiteral("Quit Lumarel"));
    ok = ok && report(panel, "name", name, centre(name));
    ok = ok && report(panel, "save", save, centre(save));
    ok = ok && report(panel, "quit", quit, centre(quit));
    std::fflush(stdout);
    return ok ? 0 : 1;
}
