// The panel over the real models: what it shows in each connection state and
// which model operation each control reaches.

#include "paneltestsupport.h"

#include "camerapreviewview.h"
#include "camerasessionmanager.h"
#include "presetmanager.h"

#include <QWheelEvent>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QSlider>

namespace {

// The stored presets as name and values, for comparing whole lists.
QList<std::pair<QString, QMap<QString, qint64>>> contents(const QList<CameraPreset> &presets)
{
    // Pairs of name and values compare directly with QCOMPARE, in stored order, so two lists match
    // only with the same names in the same order holding the same values.
    QList<std::pair<QString, QMap<QString, qint64>>> result;
    for (const CameraPreset &preset : presets)
        result.append({preset.name, preset.values});
    return result;
}

} // namespace

// Each slot builds its own PanelFixture, whose helper answers each command ("devices", "controls",
// "export", "ranges", "watch") with text set beforehand and logs every run with its arguments. The
// tests reach widgets by object name or accessible name and check both what is shown and which
// runs, such as "set", the panel made.
class TestMenuBarView : public QObject {
    Q_OBJECT

private slots:
    void elementsFollowTheConnectionState_data();
    void elementsFollowTheConnectionState();
    void everyInteractiveWidgetIsNamedAndEnabled();
    void oneCameraShowsItsNameTwoShowAPicker();
    void choosingACameraChecksItOnce();
    void camerasOfOneModelAreToldApart();
    void aLowerPanelKeepsItsFooter();
    void theTrayMenuOffersThePresetsWhileConnected();
    void atStartUpTheModelsComeAfterTheIcon();
    void retryThatConnectsReappliesTheLastUsedPreset();
    void everyConnectionSchedulesItsOwnReapplication();
    void aCameraConnectedAtStartIsNotReapplied();
    void aCameraPluggedBackInGetsTheLastUsedPreset();
    void aResumeReappliesOnceTheCameraAnswers();
    void aCameraHangingAfterAResumeFreezesNothing();
    void sliderDragMakesOneCallPerPosition();
    void valueTextAndSwitches();
    void fullyAutomaticExposureShowsOn();
    void hugeRangesNeitherCrashNorWrap();
    void saveKeepsBlanksAroundTheName();
    void returnInTheNameFieldSavesNothing();
    void presetsThatCouldNotBeSavedSaySo();
    void resetReloadsTheRowsOnly();
    void aPresetSavedWithoutRowsIsEmpty();
    void loadAndUpdateMoveTheEmphasisAsDocumented();
    void deletingTheEmphasisedPresetClearsIt();
    void loginSwitchFollowsTheLoginItem();
    void showingStartsThePreviewHidingLetsTheCameraGo();
};

// Each row sets the helper's answers for the camera list, the control names, the exported values
// and the ranges, plus the exit status of the controls run, then the optional elements expected on
// screen and the notice text, if any.
void TestMenuBarView::elementsFollowTheConnectionState_data()
{
    QTest::addColumn<QByteArray>("devices");
    QTest::addColumn<QByteArray>("controls");
    QTest::addColumn<QByteArray>("exported");
    QTest::addColumn<QByteArray>("ranges");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("controlsExit");

    const QByteArray one = R"([{"vid":"1a2b","pid":"3c4d","name":"Desk Camera"}])";
    const QByteArray controls = "brightness\n";
    const QByteArray exported = R"({"brightness":10,"auto_focus":1})";
    const QByteArray ranges = R"({"brightness":{"min":0,"max":20}})";

    // An empty camera list: no name is shown, only the notice, even though the controls run exits
    // with 0.
    QTest::newRow("no camera") << QByteArray("[]") << QByteArray() << exported << ranges
                               << QStringList{"disconnectedNotice"}
                               << "Cannot find uvcc-helper or camera not connected" << QByteArray("0");
    // The camera is listed, but the controls run prints nothing and exits with 7; the name stays
    // and the notice gives this text.
    QTest::newRow("access denied") << one << QByteArray() << exported << ranges
                                   << QStringList{"cameraName", "disconnectedNotice"}
                                   << "Camera access denied: see the README on permissions" << QByteArray("7");
    // The controls run answers, but with no known control name in it, so the camera counts as
    // having no UVC controls.
    QTest::newRow("no UVC controls") << one << QByteArray("Brightness only\n") << exported << ranges
                                     << QStringList{"cameraName", "disconnectedNotice"}
                                     << "This camera does not support UVC controls" << QByteArray("0");
    // The exported values come as a JSON array instead of an object: the camera counts as
    // connected with no rows, so only the name and presets show, with no notice.
    QTest::newRow("loading failed") << one << controls << QByteArray("[]") << ranges
                                    << QStringList{"cameraName", "presetsSection"} << QString() << QByteArray("0");
    // With no ranges, brightness gets no slider; auto_focus needs none, so the modes section still
    // shows while adjustments stay hidden.
    QTest::newRow("switches only") << one << controls << exported << QByteArray("{}")
                                   << QStringList{"cameraName", "modesSection", "presetsSection"}
                                   << QString() << QByteArray("0");
    QTest::newRow("all rows") << one << controls << exported << ranges
                              << QStringList{"cameraName", "modesSection", "adjustmentsSection",
                                             "presetsSection"}
                              << QString() << QByteArray("0");
}

void TestMenuBarView::elementsFollowTheConnectionState()
{
    QFETCH(QByteArray, devices);
    QFETCH(QByteArray, controls);
    QFETCH(QByteArray, exported);
    QFETCH(QByteArray, ranges);
    QFETCH(QStringList, shown);
    QFETCH(QString, message);
    QFETCH(QByteArray, controlsExit);

    PanelFixture f;
    f.helper.answer("devices", devices);
    f.helper.answer("controls", controls);
    // Sets the exit status the helper's controls run ends with.
    f.helper.option("controls", "exit", controlsExit);
    f.helper.answer("export", exported);
    f.helper.answer("ranges", ranges);
    MenuBarView &view = f.build();

    // The panel has a fixed size of 320 by 700 whatever it shows.
    QCOMPARE(view.size(), QSize(320, 700));
    QVERIFY(f.shown("header"));
    QVERIFY(f.shown("footer"));
    QVERIFY(f.shown("quit"));
    QVERIFY(f.shown("loginSwitch"));
    // Each element must be shown exactly when the row lists it; cameraPickerRow and preview are in
    // no row, so every row also checks that both stay hidden.
    const QStringList optional{"cameraName",   "cameraPickerRow",    "preview",
                               "disconnectedNotice", "modesSection", "adjustmentsSection",
                               "presetsSection"};
    for (const QString &element : optional)
        QVERIFY2(f.shown(element) == shown.contains(element), qPrintable(element));
    if (!message.isEmpty())
        QCOMPARE(f.named<QLabel>("noticeMessage")->text(), message);

    // Titles are compared as an ordered list, so the visible sections must also come in the order
    // Modes, Adjustments, Presets as findChildren returns them.
    const QStringList titles = [&] {
        QStringList result;
        for (QLabel *title : view.findChildren<QLabel *>("sectionTitle"))
            if (title->isVisibleTo(&view))
                result << title->text();
        return result;
    }();
    QStringList expectedTitles;
    if (shown.contains("modesSection"))
        expectedTitles << "MODES";
    if (shown.contains("adjustmentsSection"))
        expectedTitles << "ADJUSTMENTS";
    if (shown.contains("presetsSection"))
        expectedTitles << "PRESETS";
    QCOMPARE(titles, expectedTitles);
    // Nothing is stored in these rows, so wherever the presets section shows, its empty-list label
    // must show too.
    if (shown.contains("presetsSection"))
        QVERIFY(f.named<QLabel>("noPresets")->isVisibleTo(&view));
}

void TestMenuBarView::everyInteractiveWidgetIsNamedAndEnabled()
{
    PanelFixture f;
    // Two cameras and one stored preset, so the picker, the rows and the preset's buttons all
    // exist at once.
    f.helper.answer("devices", R"([{"vid":"1a2b","pid":"3c4d","name":"Desk"},{"vid":"046d","pid":"085e"}])");
    f.storePresets({{"Desk", {{"brightness", 1}}}});
    MenuBarView &view = f.build();

    // Nothing is greyed out instead of hidden; only Save waits for a name.
    int checked = 0;
    // Collects the enabled controls, which the Tab walk below must reach.
    QSet<QWidget *> controls;
    for (QWidget *widget : view.findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(&view))
            continue;
        const bool interactive = qobject_cast<QAbstractButton *>(widget)
            || qobject_cast<QAbstractSlider *>(widget) || qobject_cast<QComboBox *>(widget)
            || qobject_cast<QLineEdit *>(widget);
        // Scroll bars and the combo box's own inner widgets are not panel controls, so they are
        // left out of the count and the checks.
        if (!interactive || qobject_cast<QScrollBar *>(widget) || widget->parent()->inherits("QComboBox"))
            continue;
        ++checked;
        if (widget->isEnabled())
            controls.insert(widget);
        const auto *button = qobject_cast<QAbstractButton *>(widget);
        // A button may take its name from its text when it has no accessible name; every other
        // control needs an accessible name.
        const QString name = widget->accessibleName().isEmpty() && button ? button->text()
                                                                          : widget->accessibleName();
        QVERIFY2(!name.isEmpty(), widget->metaObject()->className());
        // The name field is empty at start, so Save is the only control allowed to be disabled.
        QVERIFY2(widget->isEnabled() || widget->objectName() == "save", qPrintable(name));
    }
    // A lower bound on the count, so the loop cannot pass by finding almost no widgets.
    QVERIFY(checked >= 12);
    QVERIFY(f.accessible<QComboBox>("Camera"));
    QVERIFY(f.accessible<QSlider>("Brightness"));
    QVERIFY(f.accessible<QAbstractButton>("Auto Focus"));
    QVERIFY(f.accessible<QAbstractButton>("Update Desk"));
    QVERIFY(f.accessible<QAbstractButton>("Load Desk"));
    QVERIFY(f.accessible<QAbstractButton>("Delete Desk"));
    QVERIFY(f.accessible<QAbstractButton>("Open at Login"));
    // The placeholder ends in the single ellipsis character U+2026, not in three dots.
    QCOMPARE(f.named<QLineEdit>("presetNameField")->placeholderText(), QString::fromUtf8("Preset name\u2026"));

    // Tab reaches every one of them.
    view.activateWindow();
    // Key clicks only move focus once the window is active.
    QVERIFY(QTest::qWaitForWindowActive(&view));
    f.accessible<QComboBox>("Camera")->setFocus(Qt::TabFocusReason);
    QVERIFY(QApplication::focusWidget());
    QSet<QWidget *> reached;
    // The walk is capped at three times the number of controls, so a focus cycle that skips one
    // still ends; it also stops if focus leaves the panel.
    for (int i = 0; i < 3 * controls.size() && QApplication::focusWidget(); ++i) {
        reached.insert(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    for (QWidget *control : controls)
        QVERIFY2(reached.contains(control), qPrintable(control->accessibleName() + " " + control->objectName()));
}

void TestMenuBarView::oneCameraShowsItsNameTwoShowAPicker()
{
    {
        PanelFixture f;
        // A camera with an empty name is shown as "Unknown Camera".
        f.helper.answer("devices", R"([{"vid":"1a2b","pid":"3c4d","name":""}])");
        f.build();
        QVERIFY(f.shown("cameraName"));
        QVERIFY(!f.shown("cameraPickerRow"));
        QCOMPARE(f.named<QLabel>("cameraName")->text(), QString("Unknown Camera"));
    }
    {
        PanelFixture f;
        // The second camera has no name key at all and gets the same fallback text.
        f.helper.answer("devices", R"([{"vid":"1a2b","pid":"3c4d","name":"Desk"},{"vid":"046d","pid":"085e"}])");
        MenuBarView &view = f.build();
        QVERIFY(!f.shown("cameraName"));
        QVERIFY(f.shown("cameraPickerRow"));
        auto *picker = f.named<QComboBox>("cameraPicker");
        QCOMPARE(picker->count(), 2);
        QCOMPARE(picker->itemText(0), QString("Desk"));
        QCOMPARE(picker->itemText(1), QString("Unknown Camera"));
        QCOMPARE(picker->currentIndex(), 0);

        // With no selection the first camera shows as chosen.
        view.uvc().setSelectedDevice(std::nullopt);
        // Clearing the selection leaves the picker on index 0, the first camera.
        QCOMPARE(picker->currentIndex(), 0);
        view.uvc().setSelectedDevice(view.uvc().devices().at(1));
        QCOMPARE(picker->currentIndex(), 1);
    }
    {
        // The chosen camera pulled out, one other left: that one is offered,
        // not shown as chosen, and the missing one is not named as if present.
        PanelFixture f;
        f.helper.answer("devices", R"([{"vid":"1a2b","pid":"3c4d","name":"Desk"},{"vid":"046d","pid":"085e","name":"Room"}])");
        // The watch run reports only the Room camera, so once the panel follows cameras, the
        // selected Desk camera drops out of the list.
        f.helper.answer("watch", R"([{"vid":"046d","pid":"085e","name":"Room"}])" "\n");
        f.followCameras = true;
        MenuBarView &view = f.build();
        auto *picker = f.named<QComboBox>("cameraPicker");
        // The watch answer reaches the picker asynchronously, so the check waits up to five
        // seconds.
        QTRY_COMPARE_WITH_TIMEOUT(picker->count(), 1, 5000);
        QVERIFY(f.shown("cameraPickerRow"));
        QVERIFY(!f.shown("cameraName"));
        // Index -1: no entry is shown as chosen while the selection still names the Desk camera
        // that is gone.
        QCOMPARE(picker->currentIndex(), -1);
        QCOMPARE(view.uvc().selectedDevice()->id(), QString("1a2b:3c4d"));
        // Emitting activated alone, as a user's choice does, is enough to change the selection to
        // the offered camera.
        emit picker->activated(0);
        QCOMPARE(view.uvc().selectedDevice()->id(), QString("046d:085e"));
        // With one camera listed and chosen, the name label takes the picker's place.
        QVERIFY(f.shown("cameraName"));
        QVERIFY(!f.shown("cameraPickerRow"));
    }
}

void TestMenuBarView::choosingACameraChecksItOnce()
{
    PanelFixture f;
    f.helper.answer("devices", R"([{"vid":"1a2b","pid":"3c4d","name":"Desk"},{"vid":"046d","pid":"085e","name":"Room"}])");
    MenuBarView &view = f.build();
    // Clears the runs made while building, so the counts below cover only the choice.
    f.helper.clearLog();

    auto *picker = f.named<QComboBox>("cameraPicker");
    // A real choice moves the index and emits activated; with both, the controls run must still
    // happen once.
    picker->setCurrentIndex(1);
    emit picker->activated(1);
    QCOMPARE(view.uvc().selectedDevice()->id(), QString("046d:085e"));
    QCOMPARE(f.runsOf("controls"), 1);
    // The first short run: the panel's long follow runs start when they may.
    QStringList first;
    // follow and streams runs are skipped, since the panel's long-running ones may start in any
    // order relative to the choice.
    for (const QStringList &run : f.helper.runs()) {
        if (run.value(0) != "follow" && run.value(0) != "streams") {
            first = run;
            break;
        }
    }
    QCOMPARE(first, (QStringList{"controls", "046d:085e"}));
    QCOMPARE(picker->currentIndex(), 1);

    // A wheel notch over the closed picker chooses nothing; a screen reader
    // names it after its label.
    QWheelEvent notch(QPointF(10, 10), picker->mapToGlobal(QPointF(10, 10)), {}, QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(picker, &notch);
    QCOMPARE(picker->currentIndex(), 1);
    QCOMPARE(f.runsOf("controls"), 1);
    // The picker takes its screen-reader name from the label whose buddy it is in the same row.
    const auto labels = f.named("cameraPickerRow")->findChildren<QLabel *>();
    QVERIFY(std::any_of(labels.begin(), labels.end(), [&](QLabel *label) { return label->buddy() == picker; }));

    // Neither a choice nor Retry looks for cameras again.
    QTest::mouseClick(f.named<QAbstractButton>("retry"), Qt::LeftButton);
    // Lets queued work from the click run before the runs are counted.
    QCoreApplication::processEvents();
    QCOMPARE(f.runsOf("devices"), 0);
}

void TestMenuBarView::theTrayMenuOffersThePresetsWhileConnected()
{
    PanelFixture f;
    // Desk is the last used preset; "R&D" checks how an ampersand reaches the menu.
    f.storePresets({{"Desk", {{"brightness", 20}}}, {"R&D", {{"brightness", 5}}}}, "Desk");
    MenuBarView &view = f.build();
    // As the tray icon's menu takes them.
    TrayMenuEntries &trayEntries = view;
    QObject context;
    int told = 0;
    // The context object ties the watcher's connection to this scope; told counts the
    // notifications.
    trayEntries.watchTrayMenuEntries(&context, [&told] { ++told; });
    QMenu menu;
    trayEntries.addTrayMenuEntries(&menu);
    const QList<QAction *> entries = menu.actions();
    QCOMPARE(entries.size(), 4); // and "Camera Defaults" below them
    QCOMPARE(entries[0]->text(), QString("Desk"));
    // Qt reads a single & in action text as a shortcut marker, so the entry's text holds it
    // doubled to show "R&D".
    QCOMPARE(entries[1]->text(), QString("R&&D"));
    // Only the last used preset is checked.
    QVERIFY(entries[0]->isChecked());
    QVERIFY(!entries[1]->isChecked());

    // Chosen, it does what Load does; the menu's entries change with it, and
    // the menu hears of it only once the action is done with.
    QSignalSpy entriesChanged(&view, &MenuBarView::trayMenuEntriesChanged);
    // trigger runs the action synchronously; told is still 0 because the menu is told only after
    // the action returns.
    entries[1]->trigger();
    QCOMPARE(told, 0);
    // Waits for the helper's set runs to finish before the log is searched.
    QVERIFY(view.uvc().waitForWrites());
    QVERIFY(f.helper.runs().contains(QStringList({"set", "brightness", "5", "1a2b:3c4d"})));
    QCOMPARE(view.presets().lastUsedPresetName(), std::optional<QString>("R&D"));
    QCOMPARE(f.sliderValue("brightness"), 5);
    QVERIFY(!entriesChanged.isEmpty());
    // QTRY_VERIFY turns the event loop, which delivers the deferred notification.
    QTRY_VERIFY(told > 0);

    // The controls run now answers nothing, so the check sees the camera gone and no preset
    // entries are offered.
    f.helper.answer("controls", "");
    view.uvc().checkConnection();
    QMenu disconnected;
    view.addPresetActions(&disconnected);
    QVERIFY(disconnected.actions().isEmpty());
}

void TestMenuBarView::atStartUpTheModelsComeAfterTheIcon()
{
    // Nothing asked of the helper while the tray icon is being put up; then
    // the models come by themselves, or earlier when something needs them.
    {
        PanelFixture f;
        // Builds the panel as at start-up, with the models made later.
        f.asAtStartUp = true;
        MenuBarView &view = f.build();
        QVERIFY(!view.hasModels());
        QVERIFY(f.helper.runs().isEmpty());
        // The models come by themselves: QTRY_VERIFY turns the event loop until they appear.
        QTRY_VERIFY(view.hasModels());
        QCOMPARE(f.runsOf("controls"), 1);
    }
    {
        // Opened at once: the panel is whole in its first picture.
        PanelFixture f;
        f.asAtStartUp = true;
        MenuBarView &view = f.build();
        // Showing the panel makes the models at once, so sections are there on the first check.
        view.show();
        QVERIFY(view.hasModels());
        QVERIFY(f.shown("presetsSection"));
        QTRY_VERIFY(f.accessible<QSlider>("Brightness")); // published a turn later, as always
        QCOMPARE(f.accessible<QSlider>("Brightness")->value(), 10);
        // Made early by the showing, the models are still made only once.
        QCOMPARE(f.runsOf("controls"), 1);
    }
    {
        PanelFixture f;
        f.storePresets({{"Desk", {{"brightness", 20}}}});
        f.asAtStartUp = true;
        MenuBarView &view = f.build();
        // The tray's menu, filled as the icon goes up, waits for them.
        QMenu early;
        // Before the models exist, the menu gets no entries and the helper is not run.
        view.addPresetActions(&early);
        QVERIFY(early.actions().isEmpty());
        QVERIFY(f.helper.runs().isEmpty());
        QTRY_VERIFY(view.hasModels());
        QMenu menu;
        view.addPresetActions(&menu);
        QCOMPARE(menu.actions().size(), 3); // the preset, a separator, "Camera Defaults"
        // Waits twice the model delay so any scheduled creation would have run; the single
        // controls run shows it did not make the models again.
        QTest::qWait(MenuBarView::kModelDelayMs * 2);
        QCOMPARE(f.runsOf("controls"), 1); // made once
    }
}

void TestMenuBarView::aLowerPanelKeepsItsFooter()
{
    PanelFixture f;
    MenuBarView &view = f.build();
    // Height of the scroll area at the panel's full 700 pixels.
    const int scrollHeight = f.named("scrollArea")->height();
    view.resize(320, 560);
    QCoreApplication::processEvents();
    QCOMPARE(view.height(), 560);
    QWidget *footer = f.named("footer");
    // The footer's rectangle, mapped into the panel, must lie wholly inside it.
    QVERIFY(view.rect().contains(QRect(footer->mapTo(&view, QPoint()), footer->size())));
    // All 140 pixels lost between 700 and 560 come out of the scroll area.
    QCOMPARE(f.named("scrollArea")->height(), scrollHeight - 140);
}

void TestMenuBarView::camerasOfOneModelAreToldApart()
{
    PanelFixture f;
    // Both cameras share a vid and pid; the second id carries "#1-3" after the product id.
    f.helper.answer("devices", R"([{"vid":"1a2b","pid":"3c4d","name":"Desk"},{"vid":"1a2b","pid":"3c4d#1-3","name":"Desk"}])");
    MenuBarView &view = f.build();
    auto *picker = f.named<QComboBox>("cameraPicker");
    QCOMPARE(picker->itemText(0), QString("Desk"));
    // The part after # is what tells the names apart, as "(port 1-3)".
    QCOMPARE(picker->itemText(1), QString("Desk (port 1-3)"));

    emit picker->activated(1);
    QTRY_VERIFY_WITH_TIMEOUT(view.uvc().isConnected(), 5000);
    // The slider appears only once the chosen camera is connected and its rows are read.
    QTRY_VERIFY_WITH_TIMEOUT(f.accessible<QSlider>("Brightness"), 5000);
    f.accessible<QSlider>("Brightness")->setValue(12);
    QVERIFY(view.uvc().waitForWrites());
    // The write names the camera by its full id, suffix included.
    QVERIFY(f.helper.runs().contains(QStringList({"set", "brightness", "12", "1a2b:3c4d#1-3"})));
}

void TestMenuBarView::retryThatConnectsReappliesTheLastUsedPreset()
{
    PanelFixture f;
    // The controls run answers nothing at first, so the panel is built disconnected.
    f.helper.answer("controls", "");
    f.storePresets({{"Desk", {{"brightness", 20}}}}, "Desk");
    MenuBarView &view = f.build();
    QVERIFY(!view.uvc().isConnected());

    f.helper.answer("controls", "brightness\n");
    QElapsedTimer clock;
    qint64 appliedAfter = -1;
    // Records the time of the first slider change that shows the preset's brightness of 20, the
    // moment it is applied.
    connect(&view.uvc(), &UVCController::slidersChanged, &view, [&] {
        if (appliedAfter < 0 && f.sliderValue("brightness") == 20)
            appliedAfter = clock.elapsed();
    });
    // Retry runs the helper synchronously; counted from its start, a slow
    // Retry would hide an application that came without any delay.
    QTest::mouseClick(f.named<QAbstractButton>("retry"), Qt::LeftButton);
    // Started after the click returns, since the synchronous Retry would otherwise count towards
    // the delay.
    clock.start();
    QVERIFY(view.uvc().isConnected());
    QVERIFY(f.shown("presetsSection"));
    QVERIFY(!f.shown("disconnectedNotice"));
    // The values are the ones stored when the connection came; a change
    // during the delay does not alter what is applied.
    view.presets().updatePreset("Desk", {{"brightness", 30}});

    QTRY_VERIFY_WITH_TIMEOUT(appliedAfter >= 0, 5000);
    // The delay began inside Retry, before the rows were read; those reads
    // take only a fraction of it.
    QVERIFY2(appliedAfter >= 250, qPrintable(QString::number(appliedAfter)));
    QCOMPARE(f.sliderValue("brightness"), 20);
    QVERIFY(view.uvc().waitForWrites());
    QVERIFY(f.helper.runs().contains(QStringList({"set", "brightness", "20", "1a2b:3c4d"})));
    // Applying the preset again leaves Desk as the last used.
    QCOMPARE(view.presets().lastUsedPresetName(), std::optional<QString>("Desk"));
}

void TestMenuBarView::everyConnectionSchedulesItsOwnReapplication()
{
    PanelFixture f;
    f.helper.answer("controls", "");
    f.storePresets({{"Desk", {{"brightness", 20}}}}, "Desk");
    MenuBarView &view = f.build();
    auto *retry = f.named<QAbstractButton>("retry");
    const QStringList write{"set", "brightness", "20", "1a2b:3c4d"};

    // Connected, lost and connected again, all within the delay: the first
    // task is not cancelled, neither by the loss nor by the second change.
    QElapsedTimer steps;
    steps.start();
    f.helper.answer("controls", "brightness\n");
    QTest::mouseClick(retry, Qt::LeftButton);
    QVERIFY(view.uvc().isConnected());
    f.helper.answer("controls", "");
    view.uvc().checkConnection();
    QVERIFY(!view.uvc().isConnected());
    f.helper.answer("controls", "brightness\n");
    QTest::mouseClick(retry, Qt::LeftButton);
    QVERIFY(view.uvc().isConnected());
    // No preset is written while the delays are still running.
    QCOMPARE(f.runsOf("set"), 0);
    // The first task found the camera gone if the steps outlasted its delay.
    if (steps.elapsed() >= 450)
        QSKIP("the machine was too busy to connect twice within the delay");

    // Both connections apply the preset, so the same write appears twice.
    QTRY_COMPARE_WITH_TIMEOUT(f.helper.runs().count(write), 2, 5000);
    // A further wait shows no third write arrives later.
    QTest::qWait(700);
    QVERIFY(view.uvc().waitForWrites());
    QCOMPARE(f.helper.runs().count(write), 2);
}

void TestMenuBarView::aCameraConnectedAtStartIsNotReapplied()
{
    PanelFixture f;
    f.storePresets({{"Desk", {{"brightness", 20}}}}, "Desk");
    MenuBarView &view = f.build();
    // Connected from the start, which does not count as a change of connection.
    QVERIFY(view.uvc().isConnected());
    // A second successful check is no change of the connection either.
    view.uvc().checkConnection();
    // Waits a full second, well past the 250 ms the retry test needs, then checks brightness still
    // holds the exported 10 with nothing written.
    QTest::qWait(1000);
    QCOMPARE(f.sliderValue("brightness"), 10);
    QCOMPARE(f.runsOf("set"), 0);
}

void TestMenuBarView::aCameraPluggedBackInGetsTheLastUsedPreset()
{
    PanelFixture f;
    f.storePresets({{"Desk", {{"brightness", 20}}}}, "Desk");
    // The first watch run finds the camera gone; the next one, a pause
    // later, finds it back.
    f.helper.answer("watch", "[]\n");
    // The panel follows cameras through the helper's watch run.
    f.followCameras = true;
    MenuBarView &view = f.build();
    QVERIFY(view.uvc().isConnected());
    // With no controls answer, the check made when the watch reports the camera gone finds it
    // disconnected.
    f.helper.answer("controls", "");
    QTRY_VERIFY_WITH_TIMEOUT(!view.uvc().isConnected(), 5000);
    QVERIFY(f.shown("disconnectedNotice"));
    QCOMPARE(f.runsOf("set"), 0);

    f.helper.answer("controls", "brightness\n");
    // The watch now reports the camera back and controls answer again, so the panel reconnects.
    f.helper.answer("watch", R"([{"vid":"1a2b","pid":"3c4d","name":"Desk Camera"}])" "\n");
    QTRY_VERIFY_WITH_TIMEOUT(view.uvc().isConnected(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(f.sliderValue("brightness"), 20, 5000);
    QVERIFY(view.uvc().waitForWrites());
    // The reconnection applies the preset exactly once.
    QCOMPARE(f.helper.runs().count(QStringList({"set", "brightness", "20", "1a2b:3c4d"})), 1);
}

void TestMenuBarView::aResumeReappliesOnceTheCameraAnswers()
{
    PanelFixture f;
    f.storePresets({{"Desk", {{"brightness", 20}}}}, "Desk");
    MenuBarView &view = f.build();
    const QStringList write{"set", "brightness", "20", "1a2b:3c4d"};
    // After 700 ms the start-up connection has written nothing.
    QTest::qWait(700);
    QCOMPARE(f.runsOf("set"), 0);

    // The camera stayed attached through the sleep, and lost its settings.
    emit f.sleep->resumed();
    QTRY_COMPARE_WITH_TIMEOUT(f.helper.runs().count(write), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(f.sliderValue("brightness"), 20, 5000);

    // The camera does not answer at first: asked again until it does, and
    // applied once, by the connection it then makes.
    f.helper.answer("controls", "");
    emit f.sleep->resumed();
    QTRY_VERIFY_WITH_TIMEOUT(!view.uvc().isConnected(), 5000);
    f.helper.answer("controls", "brightness\n");
    QTRY_VERIFY_WITH_TIMEOUT(view.uvc().isConnected(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(f.helper.runs().count(write), 2, 5000);
    // After the second write, a longer wait shows the repeated checks add no more writes.
    QTest::qWait(1500);
    QVERIFY(view.uvc().waitForWrites());
    QCOMPARE(f.helper.runs().count(write), 2);
}

void TestMenuBarView::aCameraHangingAfterAResumeFreezesNothing()
{
    PanelFixture f;
    f.storePresets({{"Desk", {{"brightness", 20}}}}, "Desk");
    MenuBarView &view = f.build();
    const QStringList write{"set", "brightness", "20", "1a2b:3c4d"};
    QTest::qWait(700);

    // The camera hangs until the helper's run is killed: each check waits
    // the whole run limit.
    f.helper.option("controls", "sleep", "60000");
    QElapsedTimer clock;
    clock.start();
    emit f.sleep->resumed();
    // The resume returns within 500 ms; the hanging check does not hold up the signal.
    QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));

    // The panel's event loop keeps turning through the checks.
    qint64 longestGap = 0;
    qint64 lastTick = clock.elapsed();
    // A 50 ms ticker records the longest gap between its timeouts; a blocked event loop shows as a
    // gap of a second or more.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, clock.elapsed() - lastTick);
        lastTick = clock.elapsed();
    });
    ticker.start(50);
    // Waits out one whole run limit plus two seconds of margin.
    QTest::qWait(kProcessTimeoutMs + 2000);
    QVERIFY2(longestGap < 1000, qPrintable(QString::number(longestGap)));
    // The hung camera counts as gone, as a camera that does not answer.
    QTRY_VERIFY_WITH_TIMEOUT(!view.uvc().isConnected(), 5000);
    QVERIFY(f.shown("disconnectedNotice"));

    // Once it answers again it is connected, its rows shown and the preset
    // applied by that connection.
    f.helper.clearOption("controls", "sleep");
    QTRY_VERIFY_WITH_TIMEOUT(view.uvc().isConnected(), 8000);
    QTRY_COMPARE_WITH_TIMEOUT(f.sliderValue("brightness"), 20, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(f.helper.runs().count(write), 1, 5000);
    // The gap stays under a second through reconnection and the write as well.
    QVERIFY2(longestGap < 1000, qPrintable(QString::number(longestGap)));
}

void TestMenuBarView::sliderDragMakesOneCallPerPosition()
{
    PanelFixture f;
    MenuBarView &view = f.build();
    QPointer<QSlider> slider = f.accessible<QSlider>("Brightness");
    QVERIFY(slider);
    QCOMPARE(slider->value(), 10);
    QCOMPARE(slider->minimum(), -64);
    QCOMPARE(slider->maximum(), 64);

    // Counts slidersChanged, one per position the slider takes.
    QSignalSpy changes(&view.uvc(), &UVCController::slidersChanged);
    // Held down as in a drag; each new position changes the model's value at once, not on release.
    slider->setSliderDown(true);
    for (int position : {11, 12, 13}) {
        slider->setSliderPosition(position);
        QCOMPARE(f.sliderValue("brightness"), position);
    }
    slider->setSliderDown(false);
    // Three positions, three changes, with none added by the release.
    QCOMPARE(changes.count(), 3);
    // The slider under the hand survives every update of the list.
    QVERIFY(slider);
    QCOMPARE(slider->value(), 13);
    QVERIFY(view.uvc().waitForWrites());
    // Only the final position's write is checked here.
    QVERIFY(f.helper.runs().contains(QStringList({"set", "brightness", "13", "1a2b:3c4d"})));

    // Keyboard steps count as positions too.
    QTest::keyClick(slider, Qt::Key_Left);
    QCOMPARE(f.sliderValue("brightness"), 12);
    QCOMPARE(changes.count(), 4);
}

void TestMenuBarView::valueTextAndSwitches()
{
    PanelFixture f;
    // Value labels show the raw exported numbers, a negative one included.
    f.helper.answer("export", R"({"brightness":-5,"contrast":4000,"auto_focus":1,"auto_exposure_mode":1})");
    MenuBarView &view = f.build();
    auto valueText = [&](const QString &label) {
        return f.accessible<QSlider>(label)->parentWidget()->findChild<QLabel *>("valueText")->text();
    };
    QCOMPARE(valueText("Brightness"), QString("-5"));
    QCOMPARE(valueText("Contrast"), QString("4000"));

    auto *autoFocus = f.accessible<QAbstractButton>("Auto Focus");
    auto *autoExposure = f.accessible<QAbstractButton>("Auto Exposure");
    QVERIFY(autoFocus->isChecked());
    QVERIFY(!autoExposure->isChecked());
    // Auto Exposure reads as off with mode 1; turning it on writes mode 8.
    QTest::mouseClick(autoExposure, Qt::LeftButton);
    QVERIFY(autoExposure->isChecked());
    QVERIFY(view.uvc().currentValues().value("auto_exposure_mode") == 8);
    QTest::mouseClick(autoFocus, Qt::LeftButton);
    QVERIFY(!autoFocus->isChecked());
    QVERIFY(view.uvc().waitForWrites());
    QVERIFY(f.helper.runs().contains(QStringList({"set", "auto_exposure_mode", "8", "1a2b:3c4d"})));
    QVERIFY(f.helper.runs().contains(QStringList({"set", "auto_focus", "0", "1a2b:3c4d"})));
    // No slider is disabled by a mode.
    QVERIFY(f.accessible<QSlider>("Brightness")->isEnabled());

    // The first slider row is the brightness one, so its tooltip must be the one its info icon
    // shows.
    const QString tip = view.uvc().sliders().first().tooltip;
    QVERIFY(!tip.isEmpty());
    QCOMPARE(f.accessible<QSlider>("Brightness")->parentWidget()->findChild<QLabel *>("infoIcon")->toolTip(), tip);
}

void TestMenuBarView::fullyAutomaticExposureShowsOn()
{
    PanelFixture f;
    // Mode 2 also reads as Auto Exposure on.
    f.helper.answer("export", R"({"absolute_exposure_time":250,"auto_exposure_mode":2})");
    f.helper.answer("ranges", R"({"absolute_exposure_time":{"min":3,"max":2047}})");
    f.build();
    auto *autoExposure = f.accessible<QAbstractButton>("Auto Exposure");
    QVERIFY(autoExposure->isChecked());
    // As with mode 8: the slider stays usable, the camera decides.
    QVERIFY(f.accessible<QSlider>("Exposure")->isEnabled());
    // Turning it off leaves the Exposure slider enabled as well.
    QTest::mouseClick(autoExposure, Qt::LeftButton);
    QVERIFY(!autoExposure->isChecked());
    QVERIFY(f.accessible<QSlider>("Exposure")->isEnabled());
}

void TestMenuBarView::hugeRangesNeitherCrashNorWrap()
{
    PanelFixture f;
    f.helper.answer("export", R"({"brightness":0,"contrast":3000000050})");
    // Brightness spans the whole qint64 range; contrast spans 100 values starting beyond what an
    // int holds.
    f.helper.answer("ranges", R"({"brightness":{"min":-9223372036854775808,"max":9223372036854775807},)"
                              R"("contrast":{"min":3000000000,"max":3000000100}})");
    MenuBarView &view = f.build();
    QSlider *brightness = f.accessible<QSlider>("Brightness");
    QSlider *contrast = f.accessible<QSlider>("Contrast");
    QVERIFY(brightness && contrast);

    // The slider's int positions map onto qint64 values without wrapping: the top position gives
    // qint64 max and the bottom gives qint64 min.
    brightness->setValue(brightness->maximum());
    QCOMPARE(f.sliderValue("brightness"), std::numeric_limits<qint64>::max());
    brightness->setValue(brightness->minimum());
    QCOMPARE(f.sliderValue("brightness"), std::numeric_limits<qint64>::min());
    // The slider itself stays at its bottom position after that value.
    QCOMPARE(brightness->value(), brightness->minimum());

    // A narrow range far beyond int keeps one position per value.
    QCOMPARE(contrast->maximum() - contrast->minimum(), 100);
    QTest::keyClick(contrast, Qt::Key_Right);
    QCOMPARE(f.sliderValue("contrast"), 3000000051);
    QVERIFY(view.uvc().waitForWrites());
    QVERIFY(f.helper.runs().contains(QStringList({"set", "contrast", "3000000051", "1a2b:3c4d"})));
}

void TestMenuBarView::saveKeepsBlanksAroundTheName()
{
    PanelFixture f;
    MenuBarView &view = f.build();
    auto *field = f.named<QLineEdit>("presetNameField");
    auto *save = f.named<QAbstractButton>("save");
    QVERIFY(!save->isEnabled());

    // Tabs and spaces, then a no-break space and an ideographic space: a name of blanks alone
    // keeps Save disabled, and clicking it stores nothing.
    QTest::keyClicks(field, "  \t");
    QVERIFY(!save->isEnabled());
    field->setText(QString::fromUtf8("\u00a0\u3000"));
    QVERIFY(!save->isEnabled());
    QTest::mouseClick(save, Qt::LeftButton);
    QVERIFY(view.presets().presets().isEmpty());

    // A name with leading and trailing spaces is stored exactly as typed, spaces kept.
    field->setText(" Desk ");
    QVERIFY(save->isEnabled());
    QTest::mouseClick(save, Qt::LeftButton);
    QCOMPARE(view.presets().presets().size(), 1);
    QCOMPARE(view.presets().presets().first().name, QString(" Desk "));
    // The preset holds the controller's current values.
    QCOMPARE(view.presets().presets().first().values, view.uvc().currentValues());
    QCOMPARE(view.presets().lastUsedPresetName(), std::optional<QString>(" Desk "));
    // The last used name is also written to Preferences.
    QCOMPARE(Preferences::string(Preferences::kLastUsedPreset), std::optional<QString>(" Desk "));
    QVERIFY(field->text().isEmpty());
    QVERIFY(!save->isEnabled());
    QVERIFY(!f.named<QLabel>("noPresets")->isVisibleTo(&view));
    // The button's name is "Load " followed by the preset name, hence two spaces.
    QVERIFY(f.accessible<QAbstractButton>("Load  Desk "));
}

void TestMenuBarView::presetsThatCouldNotBeSavedSaySo()
{
    PanelFixture f;
    MenuBarView &view = f.build();
    QVERIFY(!f.shown("presetsNotSaved"));
    // The preferences file now lies below a regular file: no write can succeed.
    QFile blocker(f.preferencesDir.filePath("blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Points the preferences file below a regular file, so its directory cannot be created.
    Preferences::setFileForTesting(blocker.fileName() + "/prefs.ini");
    f.named<QLineEdit>("presetNameField")->setText("Desk");
    QTest::mouseClick(f.named<QAbstractButton>("save"), Qt::LeftButton);
    // The failed write shows the notice, but the preset is still kept in memory and gets its
    // buttons.
    QVERIFY(f.shown("presetsNotSaved"));
    QCOMPARE(f.named<QLabel>("presetsNotSaved")->text(), QString("Could not save presets"));
    QVERIFY(f.accessible<QAbstractButton>("Load Desk"));

    // With the blocker gone the path can be written; the next write, an update, clears the notice.
    QVERIFY(blocker.remove());
    QTest::mouseClick(f.accessible<QAbstractButton>("Update Desk"), Qt::LeftButton);
    QVERIFY(!f.shown("presetsNotSaved"));
    QCOMPARE(view.presets().presets().size(), 1);
}

void TestMenuBarView::returnInTheNameFieldSavesNothing()
{
    PanelFixture f;
    MenuBarView &view = f.build();
    auto *field = f.named<QLineEdit>("presetNameField");
    QTest::keyClicks(field, "Night");
    QTest::keyClick(field, Qt::Key_Return);
    // Both Return and Enter are tried; neither saves, and the text stays.
    QTest::keyClick(field, Qt::Key_Enter);
    QVERIFY(view.presets().presets().isEmpty());
    QCOMPARE(field->text(), QString("Night"));
}

void TestMenuBarView::resetReloadsTheRowsOnly()
{
    PanelFixture f;
    f.storePresets({{"Desk", {{"brightness", 20}}}}, "Desk");
    MenuBarView &view = f.build();
    auto *field = f.named<QLineEdit>("presetNameField");
    field->setText("Half typed");
    // Snapshot of the presets before Reset.
    const auto presets = contents(view.presets().presets());

    // The camera changed behind the panel's back; Reset reads it again.
    f.helper.answer("export", R"({"brightness":-7,"contrast":12,"auto_focus":0})");
    // Clears the log, so the run counts cover Reset only.
    f.helper.clearLog();
    QTest::mouseClick(f.named<QAbstractButton>("reset"), Qt::LeftButton);
    // QTRY_COMPARE gives the reload time to finish before the values are checked.
    QTRY_COMPARE(f.sliderValue("brightness"), -7);
    QCOMPARE(f.sliderValue("contrast"), 12);
    QVERIFY(!f.accessible<QAbstractButton>("Auto Focus")->isChecked());
    // Reset only reads values again: no controls run, no writes.
    QCOMPARE(f.runsOf("controls"), 0);
    QCOMPARE(f.runsOf("set"), 0);

    // Presets, the half-typed name and the last used name are all left as they were.
    QCOMPARE(contents(view.presets().presets()), presets);
    QCOMPARE(field->text(), QString("Half typed"));
    QCOMPARE(view.presets().lastUsedPresetName(), std::optional<QString>("Desk"));
    QCOMPARE(Preferences::string(Preferences::kLastUsedPreset), std::optional<QString>("Desk"));
}

void TestMenuBarView::aPresetSavedWithoutRowsIsEmpty()
{
    // Connected, but the controls could not be read: no rows.
    PanelFixture f;
    // The exported values are an array, so the camera is connected with no rows.
    f.helper.answer("export", "[]");
    MenuBarView &view = f.build();
    QVERIFY(view.uvc().isConnected() && view.uvc().sliders().isEmpty() && view.uvc().toggles().isEmpty());
    f.named<QLineEdit>("presetNameField")->setText("Blank");
    QTest::mouseClick(f.named<QAbstractButton>("save"), Qt::LeftButton);
    QCOMPARE(view.presets().presets().size(), 1);
    QVERIFY(view.presets().presets().first().values.isEmpty());
    // A new PresetManager reads what was stored, so the empty preset was saved as well as kept in
    // memory.
    QCOMPARE(contents(PresetManager().presets()), contents(view.presets().presets()));

    // Loaded once the rows are back, it writes nothing but is the last used.
    f.helper.answer("export", R"({"brightness":10,"contrast":4000,"auto_focus":1,"auto_exposure_mode":8})");
    QTest::mouseClick(f.named<QAbstractButton>("reset"), Qt::LeftButton);
    QTRY_VERIFY(!view.uvc().sliders().isEmpty());
    // Makes another name the last used, so that Loading Blank visibly changes it.
    recordLastUsedPreset(view.presets(), "Other");
    QTest::mouseClick(f.accessible<QAbstractButton>("Load Blank"), Qt::LeftButton);
    QVERIFY(view.uvc().waitForWrites());
    // Loading an empty preset writes nothing and leaves brightness at 10, yet Blank becomes the
    // last used.
    QCOMPARE(f.runsOf("set"), 0);
    QCOMPARE(f.sliderValue("brightness"), 10);
    QCOMPARE(view.presets().lastUsedPresetName(), std::optional<QString>("Blank"));
    QCOMPARE(Preferences::string(Preferences::kLastUsedPreset), std::optional<QString>("Blank"));
}

void TestMenuBarView::loadAndUpdateMoveTheEmphasisAsDocumented()
{
    PanelFixture f;
    f.storePresets({{"Desk", {{"brightness", 20}}}, {"Evening", {{"brightness", 40}}}});
    MenuBarView &view = f.build();
    // Names of the visible preset rows shown in DemiBold, the emphasis.
    auto emphasised = [&] {
        QStringList names;
        for (QLabel *name : view.findChildren<QLabel *>("presetName"))
            if (name->isVisibleTo(&view) && name->font().weight() == QFont::DemiBold)
                names << name->text();
        return names;
    };
    // Neither stored preset is the last used, so none is emphasised.
    QCOMPARE(emphasised(), QStringList());

    QTest::mouseClick(f.accessible<QAbstractButton>("Load Evening"), Qt::LeftButton);
    QCOMPARE(f.sliderValue("brightness"), 40);
    QCOMPARE(emphasised(), QStringList{"Evening"});
    QCOMPARE(Preferences::string(Preferences::kLastUsedPreset), std::optional<QString>("Evening"));

    f.accessible<QSlider>("Brightness")->setValue(5);
    // Update stores the current brightness of 5 into Desk but moves neither the emphasis nor the
    // last used name.
    QTest::mouseClick(f.accessible<QAbstractButton>("Update Desk"), Qt::LeftButton);
    QCOMPARE(view.presets().presets().first().values.value("brightness"), 5);
    QCOMPARE(emphasised(), QStringList{"Evening"});
    QCOMPARE(Preferences::string(Preferences::kLastUsedPreset), std::optional<QString>("Evening"));

    // The row now holds the updated values.
    f.accessible<QSlider>("Brightness")->setValue(0);
    // Loading Desk applies the 5 stored by Update, not the original 20.
    QTest::mouseClick(f.accessible<QAbstractButton>("Load Desk"), Qt::LeftButton);
    QCOMPARE(f.sliderValue("brightness"), 5);
    QCOMPARE(emphasised(), QStringList{"Desk"});

    // Saving under an existing name moves it to the end, emphasised.
    f.accessible<QAbstractButton>("Load Evening")->click();
    f.named<QLineEdit>("presetNameField")->setText("Desk");
    // Saving under the name Desk replaces that preset; Evening was loaded just before, yet the
    // emphasis moves to the saved one.
    QTest::mouseClick(f.named<QAbstractButton>("save"), Qt::LeftButton);
    QStringList order;
    for (const CameraPreset &p : view.presets().presets())
        order << p.name;
    QCOMPARE(order, (QStringList{"Evening", "Desk"}));
    QCOMPARE(emphasised(), QStringList{"Desk"});
}

void TestMenuBarView::deletingTheEmphasisedPresetClearsIt()
{
    PanelFixture f;
    f.storePresets({{"Desk", {{"brightness", 20}}}, {"Evening", {{"brightness", 40}}}}, "Evening");
    MenuBarView &view = f.build();
    // Whether the visible row with this name is shown in DemiBold; false when no row has the name.
    auto heavy = [&](const QString &name) {
        for (QLabel *label : view.findChildren<QLabel *>("presetName"))
            if (label->isVisibleTo(&view) && label->text() == name)
                return label->font().weight() == QFont::DemiBold;
        return false;
    };
    QVERIFY(heavy("Evening"));

    // Deleting a preset that is not the last used leaves the emphasis and the stored name alone.
    QTest::mouseClick(f.accessible<QAbstractButton>("Delete Desk"), Qt::LeftButton);
    QVERIFY(heavy("Evening"));
    QCOMPARE(Preferences::string(Preferences::kLastUsedPreset), std::optional<QString>("Evening"));

    // Deleting the last used preset clears the name in memory and in Preferences, and the
    // empty-list label returns.
    QTest::mouseClick(f.accessible<QAbstractButton>("Delete Evening"), Qt::LeftButton);
    QVERIFY(view.presets().presets().isEmpty());
    QCOMPARE(view.presets().lastUsedPresetName(), std::nullopt);
    QCOMPARE(Preferences::string(Preferences::kLastUsedPreset), std::nullopt);
    QVERIFY(f.named<QLabel>("noPresets")->isVisibleTo(&view));
    QVERIFY(!f.accessible<QAbstractButton>("Load Evening"));
}

void TestMenuBarView::loginSwitchFollowsTheLoginItem()
{
    {
        // Registration fails and the item stays off: the switch goes back
        // off, which asks once to unregister.
        PanelFixture f;
        f.login.registerWorks = false;
        f.build();
        auto *loginSwitch = f.accessible<QAbstractButton>("Open at Login");
        QVERIFY(!loginSwitch->isChecked());
        QTest::mouseClick(loginSwitch, Qt::LeftButton);
        QVERIFY(!loginSwitch->isChecked());
        // One failed attempt to register, then one to unregister as the switch goes back off.
        QCOMPARE(f.login.registerCalls, 1);
        QCOMPARE(f.login.unregisterCalls, 1);
    }
    {
        // Registered already, but unregistering fails: the switch stays on after one unregister
        // and one register call.
        PanelFixture f;
        f.login.enabled = true;
        f.login.unregisterWorks = false;
        f.build();
        auto *loginSwitch = f.accessible<QAbstractButton>("Open at Login");
        QVERIFY(loginSwitch->isChecked());
        QTest::mouseClick(loginSwitch, Qt::LeftButton);
        QVERIFY(loginSwitch->isChecked());
        QCOMPARE(f.login.unregisterCalls, 1);
        QCOMPARE(f.login.registerCalls, 1);
    }
    {
        // With both calls working, each click flips the switch and makes one call.
        PanelFixture f;
        f.build();
        auto *loginSwitch = f.accessible<QAbstractButton>("Open at Login");
        QTest::mouseClick(loginSwitch, Qt::LeftButton);
        QVERIFY(loginSwitch->isChecked());
        QVERIFY(f.login.enabled);
        QTest::mouseClick(loginSwitch, Qt::LeftButton);
        QVERIFY(!loginSwitch->isChecked());
        QCOMPARE(f.login.registerCalls, 1);
        QCOMPARE(f.login.unregisterCalls, 1);
    }
    {
        // No login item given: the platform has none, and the switch stays off.
        PanelFixture f;
        // Built without the fixture and with no login item in the options.
        MenuBarView::Options options;
        options.helperPath = FakeHelperScript::program();
        options.captureBackend = std::make_unique<FakeCaptureBackend>(f.capture);
        MenuBarView view(std::move(options));
        view.show();
        QAbstractButton *loginSwitch = nullptr;
        // Finds the switch by its accessible name; if several matched, the last would win.
        for (auto *button : view.findChildren<QAbstractButton *>())
            loginSwitch = button->accessibleName() == "Open at Login" ? button : loginSwitch;
        QVERIFY(loginSwitch && !loginSwitch->isChecked());
        QTest::mouseClick(loginSwitch, Qt::LeftButton);
        QVERIFY(!loginSwitch->isChecked());
    }
}

void TestMenuBarView::showingStartsThePreviewHidingLetsTheCameraGo()
{
    PanelFixture f;
    MenuBarView &view = f.build();
    // The capture backend is configured once, when the panel is built.
    QCOMPARE(f.capture->configurations, 1);
    QCoreApplication::processEvents();
    // The fake capture has no camera at first, so no preview shows.
    QVERIFY(!f.shown("preview"));

    // A camera appears: the next showing starts it and the preview follows.
    view.hide();
    // Now a camera exists; the next showing asks to start it, and the start stays pending until
    // finishStarts.
    f.capture->hasCamera = true;
    view.show();
    QTRY_COMPARE(f.capture->pendingStarts.size(), size_t(1));
    f.capture->finishStarts();
    QTRY_VERIFY(view.camera().isRunning());
    QCOMPARE(f.capture->startRequests, 1);
    QVERIFY(f.shown("preview"));
    QWidget *preview = f.named("preview");
    // 288 by 180 pixels; the mask leaves out the top-left corner pixel and keeps the centre at
    // half of each side, (144, 90).
    QCOMPARE(preview->size(), QSize(288, 180));
    QVERIFY(!preview->mask().contains(QPoint(0, 0)));
    QVERIFY(preview->mask().contains(QPoint(144, 90)));

    // Hidden, it lets the camera go, for a video call to use; shown again,
    // it starts anew, and the preview area stays in place meanwhile.
    view.hide();
    // Hiding closes the device at once, before any event is processed.
    QVERIFY(!f.capture->deviceOpen);
    view.show();
    QVERIFY(f.shown("preview"));
    // The same preview widget is reused, not rebuilt.
    QCOMPARE(f.named("preview"), preview);
    QTRY_COMPARE(f.capture->startRequests, 2);
    f.capture->finishStarts();
    QTRY_VERIFY(f.capture->deviceOpen);
    auto *view2 = qobject_cast<CameraPreviewView *>(preview);
    // While the camera runs, the preview has no caption.
    QVERIFY(view2 && view2->caption().isEmpty());

    // Another program streams from it: the area says so, in place of a black box.
    view.hide();
    f.capture->startSucceeds = false;
    // The start now fails with CameraBusy, and the preview area shows a caption in place of a
    // picture.
    f.capture->failure = PreviewProblem::CameraBusy;
    view.show();
    QTRY_COMPARE(f.capture->pendingStarts.size(), size_t(1));
    f.capture->finishStarts();
    QTRY_COMPARE(view2->caption(), QString("Camera in use by another application"));
    QVERIFY(f.shown("preview"));
    view.hide();
    // CameraUnavailable gives its own caption.
    f.capture->failure = PreviewProblem::CameraUnavailable;
    view.show();
    QTRY_COMPARE(f.capture->pendingStarts.size(), size_t(1));
    f.capture->finishStarts();
    QTRY_COMPARE(view2->caption(), QString("Camera not available"));
}

// QTEST_MAIN creates a QApplication, which the widgets under test need.
QTEST_MAIN(TestMenuBarView)
#include "tst_menubarview.moc"
