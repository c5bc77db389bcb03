/*
 * Shows a number in a label and swaps it for a line edit, both stacked in one layout, when the
 * user asks to type a value. The click timer decides whether a left click opens the field or is
 * the first half of a double-click, which emits resetRequested instead. Escape, Enter and focus
 * loss all go through finishEditing. Committed text is turned into a number, fitted with
 * snapToStep to the range and step from setValue, and emitted. Until setValue is called the range
 * is 0..0, so any typed number becomes 0.
 */
#include "valueeditor.h"

#include "sliderscale.h"

#include <QApplication>
#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <QStackedLayout>

#include <limits>
#include <utility>

ValueEditor::ValueEditor(QWidget *parent)
    : QWidget(parent)
    , m_stack(new QStackedLayout(this))
    , m_text(new QLabel(this))
    , m_field(new QLineEdit(this))
{
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_text);
    m_stack->addWidget(m_field);
    m_text->setObjectName(QStringLiteral("valueText"));
    m_text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_text->setFocusPolicy(Qt::StrongFocus);
    m_text->setCursor(Qt::IBeamCursor);
    m_text->installEventFilter(this);
    m_field->setObjectName(QStringLiteral("valueField"));
    m_field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Digits and a sign only; the range and the step are applied on Enter,
    // so a number may pass through values outside the range as it is typed.
    m_field->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-+]?[0-9]{0,19}")), m_field));
    m_field->installEventFilter(this);
    m_clickDelay.setSingleShot(true);
    // A second click within the system double-click interval arrives before this timer fires, so
    // the double-click handler can stop it.
    m_clickDelay.setInterval(QApplication::doubleClickInterval());
    connect(&m_clickDelay, &QTimer::timeout, this, &ValueEditor::startEditing);
    // Only Enter commits; Escape and focus loss are caught in eventFilter and discard the text.
    connect(m_field, &QLineEdit::returnPressed, this, [this] { finishEditing(true); });
}

void ValueEditor::setValue(qint64 value, qint64 min, qint64 max, qint64 step)
{
    // An open field keeps what is typed: it takes its text from m_value only when editing starts.
    m_value = value;
    m_min = min;
    m_max = max;
    m_step = step;
    m_text->setText(QString::number(value));
}

void ValueEditor::setControlLabel(const QString &label)
{
    const QString name = tr("%1 value").arg(label);
    m_text->setAccessibleName(name);
    m_field->setAccessibleName(name);
    m_text->setToolTip(tr("Click to type a value, double-click for the camera's default"));
}

bool ValueEditor::isEditing() const
{
    return m_editing;
}

bool ValueEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_text) {
        switch (event->type()) {
        case QEvent::MouseButtonRelease:
            // The release that ends a double-click opens nothing.
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && !std::exchange(m_afterDoubleClick, false))
                m_clickDelay.start();
            break;
        case QEvent::MouseButtonDblClick:
            // Cancels the open started by the first click's release; returning true keeps the
            // label from handling the double-click itself.
            m_clickDelay.stop();
            m_afterDoubleClick = true;
            emit resetRequested();
            return true;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // The label only gets these keys with keyboard focus, which its StrongFocus policy
            // allows.
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space || key == Qt::Key_F2) {
                startEditing();
                return true;
            }
            break;
        }
        default:
            break;
        }
    } else if (watched == m_field) {
        // ShortcutOverride is accepted too, so Escape is not used as a shortcut; only KeyPress
        // ends the edit, so it ends once.
        const bool escape = (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)
            && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape;
        if (escape) {
            // Taken here, so the panel around does not close as well.
            if (event->type() == QEvent::KeyPress)
                finishEditing(false);
            event->accept();
            return true;
        }
        // Clicking elsewhere discards what was typed.
        if (event->type() == QEvent::FocusOut && isEditing())
            finishEditing(false);
    }
    return QWidget::eventFilter(watched, event);
}

void ValueEditor::startEditing()
{
    // Keeps a timer firing after a keyboard start from overwriting the text being typed.
    if (isEditing())
        return;
    m_field->setText(QString::number(m_value));
    m_editing = true;
    m_stack->setCurrentWidget(m_field);
    m_field->setFocus(Qt::OtherFocusReason);
    m_field->selectAll();
}

void ValueEditor::finishEditing(bool commit)
{
    if (!isEditing())
        return;
    const QString typed = m_field->text();
    // Cleared first: hiding the field takes its focus away, which must not
    // finish the edit a second time.
    m_editing = false;
    m_stack->setCurrentWidget(m_text);
    // Focus returns to the label only if the field held it or nothing has it, so focus moved to
    // another widget stays there.
    if (m_field->hasFocus() || !window()->focusWidget())
        m_text->setFocus(Qt::OtherFocusReason);
    // A lone sign or nothing is not a number, so nothing is handed over.
    if (!commit || typed.isEmpty() || typed == QLatin1String("-") || typed == QLatin1String("+"))
        return;
    bool ok = false;
    qint64 value = typed.toLongLong(&ok);
    // Nineteen digits may still be beyond 64 bits: that is far past either end.
    if (!ok)
        value = typed.startsWith(QLatin1Char('-')) ? std::numeric_limits<qint64>::min()
                                                   : std::numeric_limits<qint64>::max();
    // With range 0..255 and step 10, 247 gives 250 and 254 gives 250, and 300 is first held at
    // 255; 255 lies 5 from 250, a half step, so it rounds up, but 260 is beyond 255 and it stays
    // 255.
    const qint64 fitted = snapToStep(value, m_min, m_max, m_step);
    // The label shows the fitted number at once, without waiting for setValue.
    m_text->setText(QString::number(fitted));
    emit valueEntered(fitted);
}
