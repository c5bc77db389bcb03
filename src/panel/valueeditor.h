#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

class QStackedLayout;

// The number beside a slider, which a click (or Enter, Space or F2 once
// reached with Tab) turns into a field. Enter in the field hands over the
// typed number held within the range and snapped to the camera's step, so
// the number shown is the one the camera gets; Escape or leaving the field
// hands over nothing. A double-click asks for the camera's default instead.
class ValueEditor : public QWidget {
    Q_OBJECT

public:
    explicit ValueEditor(QWidget *parent = nullptr);

    // The shown number and what a typed one is fitted to.
    void setValue(qint64 value, qint64 min, qint64 max, qint64 step);
    // The control's name as the screen reader says it.
    void setControlLabel(const QString &label);
    bool isEditing() const;

signals:
    void valueEntered(qint64 value);
    void resetRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void startEditing();
    void finishEditing(bool commit);

    QStackedLayout *m_stack;
    QLabel *m_text;
    QLineEdit *m_field;
    // A single click opens the field only once it cannot be the first half
    // of a double-click, which resets instead.
    QTimer m_clickDelay;
    bool m_afterDoubleClick = false;
    bool m_editing = false;
    qint64 m_value = 0;
    qint64 m_min = 0;
    qint64 m_max = 0;
    qint64 m_step = 1;
};
