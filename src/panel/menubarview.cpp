/*
 * Builds and drives the tray panel. The constructor fixes the size, then creates the controller,
 * preset manager and camera session right away or after a single-shot timer. createModels runs
 * once: it builds the top block, the scroll area and the footer, connects the models' change
 * signals to the render methods, starts the PresetKeeper and renders everything once. Each render
 * method reads the models' current state and adjusts its widgets: camera name or picker, a preview
 * inserted on first run, the disconnect notice, and the presets section. Showing and hiding start
 * and stop the camera session and the controller's following of controls.
 */
#include "menubarview.h"

#include "camerapreviewview.h"
#include "camerasessionmanager.h"
#include "capturebackend.h"
#include "controlsections.h"
#include "loginitem.h"
#include "style.h"
#include "panelwidgets.h"
#include "presetkeeper.h"
#include "presetmanager.h"
#include "presetssection.h"
#include "switchbutton.h"
#include "uvccontroller.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

using Style::TextStyle;

namespace {

constexpr QSize kPanelSize(320, 700);
// 288 is the 320 panel width less the top block's 16 margin on each side.
constexpr QSize kPreviewSize(288, 180);
constexpr int kPreviewRadius = 8;

QString cameraLabel(const UVCDevice &device)
{
    return device.name.isEmpty() ? QCoreApplication::translate("MenuBarView", "Unknown Camera") : device.name;
}

// Worded in the engine's context, where these texts have always been.
QString problemText(ConnectionProblem problem)
{
    // None breaks out to the generic text below, as does any value not listed here.
    switch (problem) {
    case ConnectionProblem::None:
        break;
    case ConnectionProblem::AccessDenied:
        return QCoreApplication::translate("UVCController", "Camera access denied: see the README on permissions");
    case ConnectionProblem::NotFound:
        return QCoreApplication::translate("UVCController", "Cannot find uvcc-helper or camera not connected");
    case ConnectionProblem::NoUvcControls:
        return QCoreApplication::translate("UVCController", "This camera does not support UVC controls");
    case ConnectionProblem::Unreadable:
        return QCoreApplication::translate("UVCController", "Could not read camera controls");
    }
    return QCoreApplication::translate("MenuBarView", "Camera not connected");
}

// The picker's texts: two cameras of one model carry one name, so a further
// one is told apart by the USB port its designator names ("085e#1-2.3").
QStringList pickerLabels(const QList<UVCDevice> &devices)
{
    QStringList labels;
    for (const UVCDevice &device : devices)
        labels.append(cameraLabel(device));
    // Counts are taken on labels as they are being rewritten. With two devices named "Cam" and
    // pids "a#1-2" and "b#3", index 0 sees two "Cam" entries and becomes "Cam (port 1-2)". Index 1
    // then sees only one and stays "Cam". Devices whose pid has no '#' are never relabelled.
    for (qsizetype i = 0; i < devices.size(); ++i) {
        const qsizetype mark = devices.at(i).pid.indexOf(QLatin1Char('#'));
        if (mark >= 0 && labels.count(labels.at(i)) > 1) {
            labels[i] = QCoreApplication::translate("MenuBarView", "%1 (port %2)")
                            .arg(labels.at(i), devices.at(i).pid.mid(mark + 1));
        }
    }
    return labels;
}

QVBoxLayout *column(QWidget *owner, int spacing, const QMargins &margins)
{
    auto *layout = new QVBoxLayout(owner);
    layout->setSpacing(spacing);
    layout->setContentsMargins(margins);
    return layout;
}

} // namespace

MenuBarView::MenuBarView(QWidget *parent)
    : MenuBarView(Options{}, parent)
{
}

MenuBarView::MenuBarView(Options options, QWidget *parent)
    : QWidget(parent)
    , m_loginItem(std::move(options.loginItem))
    , m_sleepMonitor(std::move(options.sleepMonitor))
{
    setObjectName(QStringLiteral("menuBarView"));
    // 320 x 700 where the screen has room; on a small one the window around
    // it is lower, and the scroll area in the middle gives up the difference.
    setFixedWidth(kPanelSize.width());
    setMaximumHeight(kPanelSize.height());
    resize(kPanelSize);
    // Read before options is moved away below.
    const bool later = options.createModelsLater;
    m_modelOptions = std::make_unique<Options>(std::move(options));
    // The timer is tied to this, so it never fires after destruction. If a showing or an accessor
    // has already made the models, createModels returns at once.
    if (later)
        QTimer::singleShot(kModelDelayMs, this, &MenuBarView::createModels);
    else
        createModels();
}

void MenuBarView::createModels()
{
    // Makes createModels safe to call again: every accessor and each showEvent calls it.
    if (m_uvc)
        return;
    // Takes ownership, so m_modelOptions is null afterwards. The options are freed on return, once
    // their back end and helper path have been used.
    const std::unique_ptr<Options> options = std::move(m_modelOptions);
    m_uvc = options->helperPath.isEmpty() ? std::make_unique<UVCController>()
                                          : std::make_unique<UVCController>(options->helperPath);
    m_presets = std::make_unique<PresetManager>();
    m_camera = options->captureBackend
        ? std::make_unique<CameraSessionManager>(std::move(options->captureBackend))
        : std::make_unique<CameraSessionManager>();

    auto *layout = column(this, 0, QMargins());
    layout->addWidget(buildTopBlock());
    layout->addWidget(buildScrollArea(), 1);
    layout->addWidget(buildFooter());
    // Built while being shown: the layout would show its parts only one
    // event-loop turn later, after the window had appeared empty.
    if (isVisible()) {
        // Shows only direct children that were never explicitly hidden or shown. A part hidden on
        // purpose keeps the explicit show/hide flag and stays hidden.
        for (QWidget *part : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (!part->testAttribute(Qt::WA_WState_ExplicitShowHide))
                part->show();
    }

    // Must follow the build calls: it connects to m_modes and m_adjustments, which buildTopBlock
    // and buildScrollArea create.
    connectModels();
    // The keeper is told whether the camera is in use: while the panel shows or the session may be
    // streaming. m_sleepMonitor may be null.
    m_keeper = std::make_unique<PresetKeeper>(*m_uvc, *m_presets, m_sleepMonitor.get(),
                                              [this] { return isVisible() || m_camera->mayBeStreaming(); });
    if (options->followCameras)
        m_uvc->followCameras();
    // The connections report only later changes, so every part is rendered once here from the
    // current state.
    renderCamera();
    renderPreview();
    renderNotice();
    m_modes->render();
    m_adjustments->render();
    renderPresets();
}

MenuBarView::~MenuBarView()
{
    // The widgets go first: the preview refers to the capture session, and the
    // rows to the controller, both of which are members destroyed after this.
    const auto children = findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    qDeleteAll(children);
}

void MenuBarView::watchTrayMenuEntries(QObject *context, std::function<void()> changed)
{
    // Queued: a preset chosen in the menu changes the entries while its
    // action is still being triggered.
    connect(this, &MenuBarView::trayMenuEntriesChanged, context, std::move(changed), Qt::QueuedConnection);
}

void MenuBarView::addPresetActions(QMenu *menu)
{
    // The tray's menu is filled as the icon is put up, before the models
    // exist: whether a camera is connected is not known yet then.
    if (!m_uvc || !m_uvc->isConnected())
        return;
    const std::optional<QString> lastUsed = m_presets->lastUsedPresetName();
    for (const CameraPreset &preset : m_presets->presets()) {
        // A menu takes "&" for a shortcut mark.
        QAction *action = menu->addAction(QString(preset.name).replace(QLatin1Char('&'), QLatin1String("&&")));
        action->setCheckable(true);
        // An empty optional never equals a name, so nothing is checked when no preset was used.
        action->setChecked(lastUsed == preset.name);
        // The preset is captured by value, so the entry applies the preset as it was when the menu
        // was filled.
        connect(action, &QAction::triggered, this, [this, preset] { m_presetsSection->applyPreset(preset); });
    }
    if (!m_presets->presets().isEmpty())
        menu->addSeparator();
    // The defaults are read as the entry is chosen: the rows may have been
    // reloaded since the menu was filled.
    QAction *defaults = menu->addAction(tr("Camera Defaults"));
    defaults->setObjectName(QStringLiteral("cameraDefaults"));
    connect(defaults, &QAction::triggered, this, [this] { m_uvc->applyValues(m_uvc->defaultValues()); });
}

UVCController &MenuBarView::uvc()
{
    createModels();
    return *m_uvc;
}

PresetManager &MenuBarView::presets()
{
    createModels();
    return *m_presets;
}

CameraSessionManager &MenuBarView::camera()
{
    createModels();
    return *m_camera;
}

void MenuBarView::showEvent(QShowEvent *event)
{
    // Must come first: the code below uses m_uvc and m_camera.
    createModels();
    QWidget::showEvent(event);
    // Once the window is up: the first start also starts the capture
    // framework, which must not hold up the panel's appearing.
    m_uvc->followControls(true);
    // The zero timer lets the show finish first. The isVisible check skips starting if the panel
    // was hidden again before the timer ran.
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            m_camera->start();
    });
}

void MenuBarView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // With deferred models, a hide can come before any show or accessor, and then there is nothing
    // to stop.
    if (!m_camera)
        return;
    m_camera->stop();
    m_uvc->followControls(false);
}

QWidget *MenuBarView::buildTopBlock()
{
    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("topBlock"));
    auto *layout = column(top, 16, QMargins(16, 0, 16, 0));
    // Set before buildNotice and renderPreview, which parent to this block and insert into its
    // layout.
    m_topColumn = top;

    auto *header = new QWidget(top);
    header->setObjectName(QStringLiteral("header"));
    auto *lines = column(header, 2, QMargins(0, 8, 0, 0));
    auto *title = Style::label(QStringLiteral("Lumarel"), TextStyle::Title2, header);
    title->setFont(Style::font(TextStyle::Title2, QFont::Bold));
    auto *subtitle = Style::label(tr("USB Webcam Controls"), TextStyle::Caption, header);
    Style::makeSecondary(subtitle);
    lines->addWidget(title, 0, Qt::AlignHCenter);
    lines->addWidget(subtitle, 0, Qt::AlignHCenter);
    layout->addWidget(header);

    m_cameraName = new ElidedLabel(top);
    m_cameraName->setObjectName(QStringLiteral("cameraName"));
    m_cameraName->setFont(Style::font(TextStyle::Callout));
    m_cameraName->setAlignment(Qt::AlignCenter);
    Style::makeSecondary(m_cameraName);
    layout->addWidget(m_cameraName);

    m_pickerRow = new QWidget(top);
    m_pickerRow->setObjectName(QStringLiteral("cameraPickerRow"));
    auto *pickerLayout = new QHBoxLayout(m_pickerRow);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    auto *pickerLabel = Style::label(tr("Camera"), TextStyle::Callout, m_pickerRow);
    pickerLayout->addWidget(pickerLabel);
    m_picker = new PanelComboBox(m_pickerRow);
    // Screen readers on Linux name a combo box after its label's buddy, not
    // after its accessible name.
    pickerLabel->setBuddy(m_picker);
    m_picker->setObjectName(QStringLiteral("cameraPicker"));
    m_picker->setAccessibleName(tr("Camera"));
    m_picker->setFont(Style::font(TextStyle::Callout));
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_picker->setMinimumContentsLength(8);
    m_picker->setPlaceholderText(tr("Choose a camera"));
    pickerLayout->addWidget(m_picker, 1);
    // activated fires only for a user choice. The index is looked up in the controller's current
    // list, which renderCamera used to fill the items in the same order. An out-of-range index is
    // ignored.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        const QList<UVCDevice> devices = m_uvc->devices();
        if (index >= 0 && index < devices.size())
            selectDevice(devices.at(index));
    });
    layout->addWidget(m_pickerRow);

    // The preview is built once the session first runs; this marks its place.
    layout->addWidget(buildNotice());
    // Needs m_uvc, so this runs only inside createModels after the controller exists.
    m_modes = ControlSection::modes(*m_uvc, top);
    layout->addWidget(m_modes);
    return top;
}

QWidget *MenuBarView::buildNotice()
{
    m_notice = new QWidget(m_topColumn);
    m_notice->setObjectName(QStringLiteral("disconnectedNotice"));
    auto *layout = column(m_notice, 8, QMargins(16, 16, 16, 16));

    auto *symbol = new Style::SymbolLabel(QStringLiteral("video.slash"), Style::symbolSide(TextStyle::Title),
                                          &Style::secondaryColor, m_notice);
    symbol->setObjectName(QStringLiteral("noticeSymbol"));
    layout->addWidget(symbol, 0, Qt::AlignHCenter);

    m_noticeMessage = Style::label(QString(), TextStyle::Caption, m_notice);
    m_noticeMessage->setObjectName(QStringLiteral("noticeMessage"));
    m_noticeMessage->setAlignment(Qt::AlignCenter);
    m_noticeMessage->setWordWrap(true);
    Style::makeSecondary(m_noticeMessage);
    layout->addWidget(m_noticeMessage);

    auto *retry = new PanelButton(tr("Retry"), PanelButton::Size::Regular, m_notice);
    retry->setObjectName(QStringLiteral("retry"));
    connect(retry, &QPushButton::clicked, this, &MenuBarView::retry);
    layout->addWidget(retry, 0, Qt::AlignHCenter);
    return m_notice;
}

QWidget *MenuBarView::buildScrollArea()
{
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scrollArea"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("scrollContent"));
    // The always-shown scroll bar takes room on the right; the right inset
    // gives that room back so the rows line up with the top block's column.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll->verticalScrollBar());
    // With a 12-pixel scroll bar the right margin is 4. A bar of 16 or wider gives 0, never a
    // negative margin.
    auto *layout = column(content, 16, QMargins(16, 8, qMax(0, 16 - bar), 8));
    m_adjustments = ControlSection::adjustments(*m_uvc, content);
    m_presetsSection = new PresetsSection(*m_uvc, *m_presets, content);
    layout->addWidget(m_adjustments);
    layout->addWidget(m_presetsSection);
    layout->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

QWidget *MenuBarView::buildFooter()
{
    auto *footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("footer"));
    auto *layout = column(footer, 8, QMargins(0, 0, 0, 8));

    auto *divider = new QFrame(footer);
    divider->setObjectName(QStringLiteral("divider"));
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    auto *loginRow = new QWidget(footer);
    auto *row = new QHBoxLayout(loginRow);
    row->setContentsMargins(16, 0, 16, 0);
    row->addWidget(Style::label(tr("Open at Login"), TextStyle::Callout, loginRow));
    row->addStretch(1);
    m_loginSwitch = new SwitchButton(tr("Open at Login"), loginRow);
    m_loginSwitch->setObjectName(QStringLiteral("loginSwitch"));
    // Set before connecting, so the initial state triggers no registration.
    m_loginSwitch->setChecked(m_loginItem->isEnabled());
    // The switch already shows the new state; the item has to follow.
    connect(m_loginSwitch, &QAbstractButton::toggled, this, &MenuBarView::setLaunchAtLogin);
    row->addWidget(m_loginSwitch);
    layout->addWidget(loginRow);

    auto *quit = new QPushButton(tr("Quit Lumarel"), footer);
    quit->setObjectName(QStringLiteral("quit"));
    quit->setFlat(true);
    quit->setAutoDefault(false);
    quit->setCursor(Qt::PointingHandCursor);
    quit->setFont(Style::font(TextStyle::Caption));
    Style::makeSecondary(quit);
    connect(quit, &QPushButton::clicked, this, [] { QCoreApplication::quit(); });
    layout->addWidget(quit, 0, Qt::AlignHCenter);
    return footer;
}

void MenuBarView::connectModels()
{
    UVCController *uvc = m_uvc.get();
    connect(uvc, &UVCController::devicesChanged, this, &MenuBarView::renderCamera);
    connect(uvc, &UVCController::selectedDeviceChanged, this, &MenuBarView::renderCamera);
    connect(uvc, &UVCController::problemChanged, this, &MenuBarView::renderNotice);
    // A connection change affects both the notice and whether presets are offered.
    connect(uvc, &UVCController::isConnectedChanged, this, [this] {
        renderNotice();
        renderPresets();
    });
    connect(uvc, &UVCController::togglesChanged, m_modes, &ControlSection::render);
    connect(uvc, &UVCController::slidersChanged, m_adjustments, &ControlSection::render);
    connect(m_presets.get(), &PresetManager::presetsChanged, this, &MenuBarView::renderPresets);
    connect(m_presets.get(), &PresetManager::lastUsedPresetNameChanged, this, &MenuBarView::renderPresets);
    connect(m_camera.get(), &CameraSessionManager::isRunningChanged, this, &MenuBarView::renderPreview);
    connect(m_camera.get(), &CameraSessionManager::problemChanged, this, &MenuBarView::renderPreview);
}

void MenuBarView::renderCamera()
{
    const QList<UVCDevice> devices = m_uvc->devices();
    const std::optional<UVCDevice> selected = m_uvc->selectedDevice();

    const bool selectedListed = selected && isListed(devices, *selected);
    // A selected camera that went away is named while there is no other to
    // choose; otherwise the picker offers the cameras there are, none of them
    // shown as the one the controls are for.
    const bool offerOthers = selected && !selectedListed && !devices.isEmpty();
    // Worked cases: one device that is selected shows the name and no picker. No devices and a
    // stale selection shows that name alone. A stale selection with one other device present shows
    // the picker with nothing chosen. Two or more devices always show the picker.
    const bool picker = devices.size() >= 2 || offerOthers;
    m_cameraName->setVisible(!picker && selected.has_value());
    m_cameraName->setFullText(selected ? cameraLabel(*selected) : QString());

    m_pickerRow->setVisible(picker);
    const QSignalBlocker quiet(m_picker);
    const QStringList labels = pickerLabels(devices);
    // The items are rebuilt only when ids or labels differ, so an unchanged list keeps its items.
    bool sameItems = m_picker->count() == devices.size();
    for (qsizetype i = 0; sameItems && i < devices.size(); ++i) {
        sameItems = m_picker->itemData(int(i)).toString() == devices.at(i).id()
            && m_picker->itemText(int(i)) == labels.at(i);
    }
    if (!sameItems) {
        m_picker->clear();
        for (qsizetype i = 0; i < devices.size(); ++i)
            m_picker->addItem(labels.at(i), devices.at(i).id());
    }
    // Items are told apart by id; an exact match wins when two cameras of
    // the same model share one.
    qsizetype current = 0;
    if (selected) {
        qsizetype exact = devices.indexOf(*selected);
        if (exact < 0) {
            for (qsizetype i = 0; exact < 0 && i < devices.size(); ++i)
                exact = devices.at(i).id() == selected->id() ? i : -1;
        }
        current = qMax<qsizetype>(0, exact);
    }
    // -1 shows the placeholder text when there is nothing to choose or the selected camera is
    // gone.
    m_picker->setCurrentIndex(devices.isEmpty() || offerOthers ? -1 : int(current));
}

void MenuBarView::renderPreview()
{
    // The preview is created the first time the session runs and is placed just above the notice.
    // After that it is only shown or hidden, never removed.
    if (m_camera->isRunning() && !m_preview) {
        m_preview = new CameraPreviewView(m_camera->session(), m_topColumn);
        m_preview->setObjectName(QStringLiteral("preview"));
        m_preview->setFixedSize(kPreviewSize);
        m_preview->setCornerRadius(kPreviewRadius);
        auto *layout = static_cast<QVBoxLayout *>(m_topColumn->layout());
        layout->insertWidget(layout->indexOf(m_notice), m_preview, 0, Qt::AlignHCenter);
    }
    if (!m_preview)
        return;
    m_preview->setVisible(m_camera->isRunning());
    switch (m_camera->problem()) {
    case PreviewProblem::None:
        m_preview->setCaption(QString());
        break;
    case PreviewProblem::CameraBusy:
        m_preview->setCaption(tr("Camera in use by another application"));
        break;
    case PreviewProblem::CameraUnavailable:
        m_preview->setCaption(tr("Camera not available"));
        break;
    }
}

void MenuBarView::renderNotice()
{
    // The notice stays up for the whole time the controller is not connected. Its text follows the
    // controller's problem.
    m_notice->setVisible(!m_uvc->isConnected());
    m_noticeMessage->setText(problemText(m_uvc->problem()));
}

void MenuBarView::renderPresets()
{
    m_presetsSection->setVisible(m_uvc->isConnected());
    m_presetsSection->render();
    // Emitted on every render, including ones where the presets did not change.
    emit trayMenuEntriesChanged();
}

void MenuBarView::selectDevice(const UVCDevice &device)
{
    m_uvc->setSelectedDevice(device);
    // A new selection is followed by a connection check.
    m_uvc->checkConnection();
}

void MenuBarView::retry()
{
    m_uvc->checkConnection();
}

void MenuBarView::setLaunchAtLogin(bool on)
{
    // On failure the switch is set to the item's real status. Trace: turning on fails while
    // isEnabled() is false, so the switch goes silently to off and unregisterItem runs. If that
    // also fails, the status matches the switch and assignLaunchAtLogin returns, which ends the
    // loop.
    const bool done = on ? m_loginItem->registerItem() : m_loginItem->unregisterItem();
    if (!done)
        assignLaunchAtLogin(m_loginItem->isEnabled());
}

void MenuBarView::assignLaunchAtLogin(bool on)
{
    // Returning when the switch already matches is what ends the mutual calls with
    // setLaunchAtLogin.
    if (on == m_loginSwitch->isChecked())
        return;
    {
        const QSignalBlocker quiet(m_loginSwitch);
        m_loginSwitch->setChecked(on);
    }
    setLaunchAtLogin(on);
}

