// The camera's own defaults (a row's reset, the tray menu's "Camera
// Defaults") and typed slider values, on the scripted fake helper.

#include "paneltestsupport.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>

namespace {

// Brightness and auto focus report a default, contrast does not; brightness
// is rounded by the camera to steps of 4.
constexpr const char *kRanges = R"({"brightness":{"min":-64,"max":64,"step":4,"default":0},)"
                                R"("contrast":{"min":0,"max":10000},)"
                                R"("auto_focus":{"min":0,"max":1,"default":0}})";

// Sliders are found first by their accessible name, then buttons such as switches. Either way the
// row is the control's parent widget.
QWidget *rowOf(PanelFixture &f, const QString &label)
{
    if (auto *slider = f.accessible<QSlider>(label))
        return slider->parentWidget();
    return f.accessible<QAbstractButton>(label)->parentWidget();
}

// It returns null when the row carries no reset action.
QAction *resetOf(QWidget *row)
{
    for (QAction *action : row->actions())
        if (action->objectName() == QLatin1String("resetToDefault"))
            return action;
    return nullptr;
}

// Only "set" runs are kept, in the order the fake helper saw them, so ranges and other reads are
// left out.
QList<QStringList> writes(const PanelFixture &f)
{
    QList<QStringList> sets;
    for (const QStringList &run : f.helper.runs())
        if (run.value(0) == QLatin1String("set"))
            sets << run;
    return sets;
}

// "1a2b:3c4d" is the device id the fake helper's camera writes carry.
QStringList set(const char *control, const char *value)
{
    return {"set", control, value, "1a2b:3c4d"};
}

} // namespace

class TestRowDefaults : public QObject {
    Q_OBJECT

private slots:
    void resetWritesTheCameraDefault();
    void cameraDefaultsAppliesEveryDefault();
    void aTypedValueIsFittedAndWrittenOnce_data();
    void aTypedValueIsFittedAndWrittenOnce();
    void escapeAndLeavingTheFieldWriteNothing();
};

void TestRowDefaults::resetWritesTheCameraDefault()
{
    PanelFixture f;
    f.helper.answer("ranges", kRanges);
    MenuBarView &view = f.build();

    QWidget *brightness = rowOf(f, "Brightness");
    QVERIFY(resetOf(brightness));
    resetOf(brightness)->trigger();
    QVERIFY(view.uvc().waitForWrites());
    QCOMPARE(writes(f), QList<QStringList>({set("brightness", "0")}));
    QCOMPARE(f.sliderValue("brightness"), 0);

    // A double-click on the number does the same, and opens no field.
    QTest::keyClick(f.accessible<QSlider>("Brightness"), Qt::Key_Right);
    QVERIFY(view.uvc().waitForWrites());
    QTest::mouseDClick(brightness->findChild<QLabel *>("valueText"), Qt::LeftButton);
    QVERIFY(view.uvc().waitForWrites());
    QCOMPARE(writes(f).size(), 3);
    QCOMPARE(writes(f).last(), set("brightness", "0"));
    // Waiting past the double-click interval lets any delayed single-click handling run, so the
    // field must still be hidden afterwards.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    QVERIFY(!brightness->findChild<QLineEdit *>("valueField")->isVisible());

    QWidget *autoFocus = rowOf(f, "Auto Focus");
    QVERIFY(resetOf(autoFocus));
    resetOf(autoFocus)->trigger();
    QVERIFY(view.uvc().waitForWrites());
    QCOMPARE(writes(f).last(), set("auto_focus", "0"));
    QVERIFY(!f.accessible<QAbstractButton>("Auto Focus")->isChecked());

    // No default reported, no reset: neither an entry nor a double-click.
    QWidget *contrast = rowOf(f, "Contrast");
    QVERIFY(!resetOf(contrast));
    QVERIFY(contrast->actions().isEmpty());
    // Auto Exposure has no entry in kRanges, so it has no default either.
    QVERIFY(!resetOf(rowOf(f, "Auto Exposure")));
    QTest::mouseDClick(contrast->findChild<QLabel *>("valueText"), Qt::LeftButton);
    QVERIFY(view.uvc().waitForWrites());
    // The double-click on contrast adds no write, so the count stays at four.
    QCOMPARE(writes(f).size(), 4);
}

void TestRowDefaults::cameraDefaultsAppliesEveryDefault()
{
    PanelFixture f;
    f.helper.answer("ranges", kRanges);
    f.storePresets({{"Desk", {{"brightness", 20}}}}, "Desk");
    MenuBarView &view = f.build();
    QMenu menu;
    view.addPresetActions(&menu);
    const QList<QAction *> entries = menu.actions();
    // The menu holds the preset, a separator and Camera Defaults.
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries[0]->text(), QString("Desk"));
    QVERIFY(entries[1]->isSeparator());
    QCOMPARE(entries[2]->text(), QString("Camera Defaults"));

    entries[2]->trigger();
    QVERIFY(view.uvc().waitForWrites());
    // As a preset is applied: switches first, then sliders.
    QCOMPARE(writes(f), QList<QStringList>({set("auto_focus", "0"), set("brightness", "0")}));
    // Contrast reports no default, so it is not written and keeps its value.
    QCOMPARE(f.sliderValue("contrast"), 4000);

    // An empty controls answer makes the check see no camera, and then no preset entries are
    // offered.
    f.helper.answer("controls", "");
    view.uvc().checkConnection();
    QMenu disconnected;
    view.addPresetActions(&disconnected);
    QVERIFY(disconnected.actions().isEmpty());
}

// Brightness has steps of 4 counted from -64. Typing 13 is 19.25 steps, so it rounds to 12. Typing
// 14 is exactly 19.5 steps, so it rounds up to 16. Values outside the range, even past 64 bits,
// are clamped rather than refused.
void TestRowDefaults::aTypedValueIsFittedAndWrittenOnce_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("on a step") << "-60" << "-60";
    QTest::newRow("rounded down to the step") << "13" << "12";
    QTest::newRow("rounded up to the step") << "14" << "16";
    QTest::newRow("above the range") << "999" << "64";
    QTest::newRow("below the range") << "-1000" << "-64";
    QTest::newRow("beyond 64 bits") << "-99999999999999999999" << "-64";
}

void TestRowDefaults::aTypedValueIsFittedAndWrittenOnce()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    PanelFixture f;
    f.helper.answer("ranges", kRanges);
    MenuBarView &view = f.build();
    view.activateWindow();
    QWidget *row = rowOf(f, "Brightness");
    auto *text = row->findChild<QLabel *>("valueText");
    auto *field = row->findChild<QLineEdit *>("valueField");
    QCOMPARE(text->accessibleName(), QString("Brightness value"));
    QCOMPARE(field->accessibleName(), QString("Brightness value"));
    QVERIFY(text->focusPolicy() & Qt::TabFocus);

    QTest::mouseClick(text, Qt::LeftButton);
    QTRY_VERIFY(field->isVisible());
    // The field opens holding the current value, 10.
    QCOMPARE(field->text(), QString("10"));
    field->selectAll();
    QTest::keyClicks(field, typed);
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(view.uvc().waitForWrites());
    // Return must cause exactly one write, carrying the fitted value.
    QCOMPARE(writes(f), QList<QStringList>({{"set", "brightness", written, "1a2b:3c4d"}}));
    QVERIFY(!field->isVisible());
    QCOMPARE(text->text(), written);
    QCOMPARE(f.sliderValue("brightness"), written.toLongLong());

    // From the keyboard: Enter on the number opens the field too.
    QTest::keyClick(text, Qt::Key_Return);
    QVERIFY(field->isVisible());
    QCOMPARE(field->text(), written);
}

void TestRowDefaults::escapeAndLeavingTheFieldWriteNothing()
{
    PanelFixture f;
    f.helper.answer("ranges", kRanges);
    MenuBarView &view = f.build();
    QWidget *row = rowOf(f, "Brightness");
    auto *text = row->findChild<QLabel *>("valueText");
    auto *field = row->findChild<QLineEdit *>("valueField");

    // F2, Space and Return on the number each open the field.
    QTest::keyClick(text, Qt::Key_F2);
    QVERIFY(field->isVisible());
    field->selectAll();
    QTest::keyClicks(field, "40");
    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(!field->isVisible());
    QCOMPARE(text->text(), QString("10"));

    QTest::keyClick(text, Qt::Key_Space);
    field->selectAll();
    QTest::keyClicks(field, "40");
    f.accessible<QSlider>("Contrast")->setFocus();
    // Moving focus to another control closes the field without writing 40.
    QTRY_VERIFY(!field->isVisible());
    // An empty field and a bare sign are no number.
    QTest::keyClick(text, Qt::Key_Return);
    field->clear();
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(view.uvc().waitForWrites());
    // No path in this test wrote anything, so brightness keeps 10.
    QVERIFY(writes(f).isEmpty());
    QCOMPARE(f.sliderValue("brightness"), 10);
}

QTEST_MAIN(TestRowDefaults)
#include "tst_rowdefaults.moc"
