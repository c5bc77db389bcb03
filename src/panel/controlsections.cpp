/*
 * Builds the panel's control rows and the sections that stack them. A LabelGroup shows a control's
 * translated label beside an info icon that carries its tooltip. ToggleRow adds a switch, and
 * SliderRow adds a value editor over a slider mapped through SliderScale. Each row keeps a copy of
 * its control, and user changes are sent to the UVCController with that copy. setControl refreshes
 * the widgets with their signals blocked, so a refresh is never sent back as a change.
 * ControlSection puts rows under a header; its factories install a sync closure, and render() runs
 * it.
 */
#include "controlsections.h"

#include "controlcatalogue.h"
#include "style.h"
#include "panelwidgets.h"
#include "rowsync.h"
#include "switchbutton.h"
#include "uvccontroller.h"
#include "valueeditor.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

using Style::TextStyle;

namespace {

// The header and the column of rows, 16 apart.
QVBoxLayout *sectionColumn(QWidget *section, const QString &title, int rowSpacing)
{
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(sectionHeader(title, section));
    // The rows get their own widget and layout so their spacing (8 or 14 from the factories) stays
    // apart from the 16 between header and rows. The inner layout is returned because it is where
    // rows go.
    auto *rows = new QWidget(section);
    auto *column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(rowSpacing);
    layout->addWidget(rows);
    return column;
}

} // namespace

// The action belongs to the row but is not added here; offerReset adds or removes it.
// ActionsContextMenu makes the row's right-click menu list exactly its actions.
QAction *resetAction(QWidget *row)
{
    auto *reset = new QAction(ControlSection::tr("Reset to Default"), row);
    reset->setObjectName(QStringLiteral("resetToDefault"));
    row->setContextMenuPolicy(Qt::ActionsContextMenu);
    return reset;
}

// Each setControl calls this, so the entry follows whether the current control has a default. Qt
// keeps one copy of an action per widget, so repeated adds leave a single entry.
void offerReset(QWidget *row, QAction *reset, bool offered)
{
    // Removed rather than hidden: a row without actions opens no menu at all.
    if (offered)
        row->addAction(reset);
    else
        row->removeAction(reset);
}

LabelGroup::LabelGroup(QWidget *parent)
    : QWidget(parent)
    , m_label(Style::label(QString(), TextStyle::Callout, this))
    , m_info(new Style::SymbolLabel(QStringLiteral("info.circle"), Style::symbolSide(TextStyle::Caption),
                                    &Style::secondaryColor, this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_label);
    layout->addWidget(m_info);
    m_info->setObjectName(QStringLiteral("infoIcon"));
}

void LabelGroup::setContent(const QString &label, const QString &tooltip)
{
    m_label->setText(translatedControlText(label));
    m_info->setToolTip(translatedControlText(tooltip));
}

ToggleRow::ToggleRow(UVCController &uvc, const CameraToggleControl &control, QWidget *parent)
    : QWidget(parent)
    , m_uvc(uvc)
    , m_labels(new LabelGroup(this))
    , m_switch(new SwitchButton(translatedControlText(control.label), this))
    , m_reset(resetAction(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_labels);
    layout->addStretch(1);
    layout->addWidget(m_switch);
    // setControl runs before the connections, so filling the switch here is never sent to the
    // controller.
    setControl(control);
    connect(m_switch, &QAbstractButton::toggled, this,
            [this](bool on) { m_uvc.setToggleValue(m_control, on); });
    // The default is a raw control value; switchStateFromValue turns it into on/off using the
    // control's name. Without a default nothing is sent, and the action is not offered then
    // anyway.
    connect(m_reset, &QAction::triggered, this, [this] {
        if (m_control.defaultValue)
            m_uvc.setToggleValue(m_control, switchStateFromValue(m_control.controlName, *m_control.defaultValue));
    });
}

void ToggleRow::setControl(const CameraToggleControl &control)
{
    m_control = control;
    m_labels->setContent(control.label, control.tooltip);
    m_switch->setAccessibleName(translatedControlText(control.label));
    // Without the blocker, setChecked would emit toggled and write the refreshed value back to the
    // camera as if the user had flipped it.
    const QSignalBlocker quiet(m_switch);
    m_switch->setChecked(control.value);
    offerReset(this, m_reset, control.defaultValue.has_value());
}

SliderRow::SliderRow(UVCController &uvc, const CameraSliderControl &control, QWidget *parent)
    : QWidget(parent)
    , m_uvc(uvc)
    , m_scale(control.min, control.max)
    , m_labels(new LabelGroup(this))
    , m_value(new ValueEditor(this))
    , m_slider(new PanelSlider(this))
    , m_reset(resetAction(this))
{
    auto *line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(m_labels);
    line->addStretch(1);
    line->addWidget(m_value);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addLayout(line);
    layout->addWidget(m_slider);

    m_value->setFont(Style::monospacedDigits(TextStyle::Callout));
    QPalette accent = m_value->palette();
    accent.setColor(QPalette::WindowText, Style::accentColor(accent));
    m_value->setPalette(accent);

    // Filled before connecting, so the initial setRange and setValue reach no handler. A typed
    // value skips m_scale and is sent as entered.
    setControl(control);
    connect(m_slider, &QSlider::valueChanged, this, &SliderRow::sliderMoved);
    connect(m_value, &ValueEditor::valueEntered, this,
            [this](qint64 value) { m_uvc.setSliderValue(m_control, value); });
    connect(m_value, &ValueEditor::resetRequested, this, &SliderRow::resetToDefault);
    connect(m_reset, &QAction::triggered, this, &SliderRow::resetToDefault);
}

void SliderRow::setControl(const CameraSliderControl &control)
{
    m_control = control;
    m_labels->setContent(control.label, control.tooltip);
    m_slider->setAccessibleName(translatedControlText(control.label));
    m_value->setControlLabel(translatedControlText(control.label));
    m_value->setValue(control.value, control.min, control.max, control.reportedStep);
    offerReset(this, m_reset, control.defaultValue.has_value());

    // Blocks valueChanged for setRange, which can clamp the current position, and for setValue.
    // Otherwise sliderMoved would send the refreshed value back.
    const QSignalBlocker quiet(m_slider);
    m_scale = SliderScale(control.min, control.max);
    m_slider->setRange(m_scale.sliderMinimum(), m_scale.sliderMaximum());
    // Only when m_scale.isDirect() does the control's step become the slider step, clamped to
    // 1..INT_MAX: a reported step of 0 gives 1, and one above INT_MAX gives INT_MAX. Otherwise the
    // slider moves by 1.
    m_slider->setSingleStep(m_scale.isDirect() ? int(std::clamp<qint64>(control.step, 1, INT_MAX)) : 1);
    m_slider->setValue(m_scale.toSlider(control.value));
}

// The slider position is turned back into the control's units by m_scale before it is sent.
void SliderRow::sliderMoved(int position)
{
    m_uvc.setSliderValue(m_control, m_scale.fromSlider(position));
}

void SliderRow::resetToDefault()
{
    if (m_control.defaultValue)
        m_uvc.setSliderValue(m_control, *m_control.defaultValue);
}

ControlSection::ControlSection(const QString &objectName, const QString &title, int rowSpacing,
                               QWidget *parent)
    : QWidget(parent)
    , m_column(sectionColumn(this, title, rowSpacing))
{
    setObjectName(objectName);
}

ControlSection *ControlSection::modes(UVCController &uvc, QWidget *parent)
{
    auto *section = new ControlSection(QStringLiteral("modesSection"), tr("Modes"), 8, parent);
    section->showRowsOf<ToggleRow>(uvc, &UVCController::toggles);
    return section;
}

ControlSection *ControlSection::adjustments(UVCController &uvc, QWidget *parent)
{
    auto *section = new ControlSection(QStringLiteral("adjustmentsSection"), tr("Adjustments"), 14, parent);
    section->showRowsOf<SliderRow>(uvc, &UVCController::sliders);
    return section;
}

template <typename Row, typename Control>
void ControlSection::showRowsOf(UVCController &uvc, QList<Control> (UVCController::*list)() const)
{
    // Nothing is built until render() runs this. rows is captured by value in a mutable lambda, so
    // the list of live rows persists between calls. uvc is captured by reference, so the
    // controller must outlive the section. New rows are parented to the section; existing ones are
    // matched by id and refreshed with setControl.
    m_sync = [this, &uvc, list, rows = QList<Row *>()]() mutable {
        const QList<Control> controls = (uvc.*list)();
        syncRows(
            rows, m_column, controls, [](const Control &c) { return c.id; },
            [this, &uvc](const Control &c) { return new Row(uvc, c, this); },
            [](Row *row, const Control &c) { row->setControl(c); });
        return !controls.isEmpty();
    };
}

void ControlSection::render()
{
    // m_sync is set only by modes() and adjustments(), so render() needs a section built by one of
    // them. It returns false for an empty list, which hides the section.
    setVisible(m_sync());
}
