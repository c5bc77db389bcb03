// The controller against the real uvcc-helper serving its simulated cameras.

#include "controllertestsupport.h"

#include "controlcatalogue.h"
#include "helperanswers.h"
#include "simulatedstate.h"

#include <QSignalSpy>

#include <memory>

// Drives a real controller against the built helper in simulation mode; each test gets a fresh
// state file in its own temporary directory, so the simulated cameras start from the same state
// every time.
class EndToEndTest : public QObject {
    Q_OBJECT

private:
    // Holds the simulated cameras' state file; declared before the controller and reset after it
    // in cleanup.
    std::unique_ptr<QTemporaryDir> m_state;
    std::unique_ptr<UVCController> m_controller;

    // Valid only between init and cleanup, while m_controller is set.
    UVCController &controller() { return *m_controller; }

    // What the camera holds now, read by a fresh helper run.
    qint64 onCamera(const QString &control)
    {
        // A failed run, an unparsable answer or a non-integer value all yield the qint64 minimum,
        // which no value checked in these tests equals, so the comparison then fails.
        const auto values = HelperAnswers::parseObject(
            controller().runHelper({QStringLiteral("export")}).value_or(QString()));
        return HelperAnswers::integerValue(values.value_or(QJsonObject()).value(control))
            .value_or(std::numeric_limits<qint64>::min());
    }

private slots:
    // The variable is set before the controller is built, so every helper process it starts,
    // including any run during construction, inherits the simulation path.
    void init()
    {
        m_state = std::make_unique<QTemporaryDir>();
        qputenv("UVCC_HELPER_SIMULATE", m_state->filePath("camera.json").toLocal8Bit());
        m_controller = std::make_unique<UVCController>(QStringLiteral(UVCC_HELPER_PATH));
        settle();
    }
    // Teardown runs in reverse order: the controller goes first, so none of its helper runs can
    // still need the variable or the state file when they are removed.
    void cleanup()
    {
        m_controller.reset();
        qunsetenv("UVCC_HELPER_SIMULATE");
        m_state.reset();
    }

    // On start the controller lists both simulated cameras, selects the first and loads its rows,
    // so this checks the state that init leaves behind.
    void findsAndLoadsTheDemoCamera()
    {
        QCOMPARE(controller().devices().size(), 2);
        QCOMPARE(controller().devices().at(0).name, QStringLiteral("Lumarel Demo Camera"));
        QVERIFY(controller().devices().at(0).id() != controller().devices().at(1).id());
        QCOMPARE(controller().selectedDevice(), controller().devices().at(0));
        QVERIFY(controller().isConnected());
        QCOMPARE(controller().errorMessage(), std::nullopt);
        QStringList sliders;
        for (const auto &row : controller().sliders()) {
            sliders << row.id;
            // Every slider must have min <= max; the row id is printed if one fails.
            QVERIFY2(row.min <= row.max, qPrintable(row.id));
        }
        QStringList catalogue;
        for (const auto &definition : sliderCatalogue())
            catalogue << definition.controlName;
        QCOMPARE(sliders, catalogue);
        QCOMPARE(controller().toggles().size(), 3);
        QCOMPARE(sliderRow(controller(), "absolute_exposure_time").min, 3);
        QCOMPARE(sliderRow(controller(), "absolute_exposure_time").max, 2047);
    }

    // After a change of selection, checkConnection and settle reload the rows for the new camera;
    // this one reports only 10 of the catalogue's sliders.
    void smallerCameraHasFewerRows()
    {
        controller().setSelectedDevice(controller().devices().at(1));
        controller().checkConnection();
        settle();
        QVERIFY(controller().isConnected());
        QCOMPARE(controller().sliders().size(), 10);
        QStringList shown;
        for (const auto &row : controller().sliders())
            shown << row.id;
        for (const char *missing : {"absolute_focus", "absolute_zoom", "iris_absolute"})
            QVERIFY(!shown.contains(missing));
    }

    // Writes are queued, and waitForWrites returns once they are done; a separate export then
    // confirms the camera holds the values, and a reload shows them in the rows.
    void writesReachTheCamera()
    {
        controller().setSliderValue(sliderRow(controller(), "brightness"), -12);
        controller().setToggleValue(toggleRow(controller(), "auto_focus"), false);
        QVERIFY(controller().waitForWrites());
        QCOMPARE(onCamera("brightness"), -12);
        // Switching auto_focus off is written to the camera as 0.
        QCOMPARE(onCamera("auto_focus"), 0);
        controller().loadControls();
        settle();
        QCOMPARE(sliderRow(controller(), "brightness").value, -12);
        QCOMPARE(toggleRow(controller(), "auto_focus").value, false);
    }

    // Each write goes to the camera that was selected when it was queued, even if the selection
    // changes before the queue is flushed.
    void writesGoToTheCameraSelectedWhenQueued()
    {
        const UVCDevice demo = controller().devices().at(0);
        const UVCDevice mini = controller().devices().at(1);
        controller().setSliderValue(sliderRow(controller(), "gain"), 40);
        controller().setSelectedDevice(mini);
        controller().setSliderValue(sliderRow(controller(), "gain"), 60);
        QVERIFY(controller().waitForWrites());
        QCOMPARE(onCamera("gain"), 60);
        controller().setSelectedDevice(demo);
        // onCamera addresses whichever camera is selected now, so after switching back it reads
        // the demo camera's gain of 40.
        QCOMPARE(onCamera("gain"), 40);
    }

    // currentValues is taken before the writes have finished, so it must already reflect the
    // applied values; after a reload the rows must agree with it.
    void presetRoundTrip()
    {
        controller().applyValues({{"auto_exposure_mode", 1}, {"absolute_exposure_time", 500},
                                  {"contrast", 10}});
        const ValueMap saved = controller().currentValues();
        QVERIFY(controller().waitForWrites());
        controller().loadControls();
        settle();
        QCOMPARE(controller().currentValues(), saved);
        QCOMPARE(saved.value("absolute_exposure_time"), 500);
        // The raw exposure mode 1 is kept in the saved values rather than turned into a switch
        // state.
        QCOMPARE(saved.value("auto_exposure_mode"), 1);
    }

    // Many queued writes to one control end with the last value on the camera, whatever happens to
    // the earlier ones.
    void lastOfManyWritesWins()
    {
        const CameraSliderControl row = sliderRow(controller(), "absolute_zoom");
        for (qint64 value = row.min; value <= row.max; value += 3)
            controller().setSliderValue(row, value);
        controller().setSliderValue(row, 321);
        QVERIFY(controller().waitForWrites());
        QCOMPARE(onCamera("absolute_zoom"), 321);
    }

    // Pulling the selected camera out disconnects it; plugging it back in
    // connects it again. The list as it stood when watching began changes nothing.
    void followsTheSelectedCameraOutAndBackIn()
    {
        const UVCDevice mini = controller().devices().at(1);
        controller().setSelectedDevice(mini);
        controller().checkConnection();
        QVERIFY(controller().isConnected());
        settle();
        // Records the controller's change notifications from here on; the first 700 ms must record
        // none, so starting to follow must not report the cameras already present.
        ChangeLog log(controller());
        controller().followCameras();
        QTest::qWait(700);
        const QStringList early = log.take();
        QVERIFY2(early.isEmpty(), qPrintable(early.join(", ")));

        // Marks the selected camera as unplugged in the state file; the controller must notice
        // this within 5 s without any call from the test.
        QVERIFY(setUnplugged(m_state->filePath("camera.json"), {mini.id()}));
        QTRY_VERIFY_WITH_TIMEOUT(!controller().isConnected(), 5000);
        QCOMPARE(controller().devices().size(), 1);
        QCOMPARE(controller().selectedDevice(), mini); // kept, to be found again

        QVERIFY(setUnplugged(m_state->filePath("camera.json"), {}));
        QTRY_VERIFY_WITH_TIMEOUT(controller().isConnected(), 5000);
        QCOMPARE(controller().devices().size(), 2);
        settle();
        QVERIFY(!controller().sliders().isEmpty());
    }

    // Another program's writes show in the rows while they are followed.
    void followedRowsShowWhatTheCameraHolds()
    {
        // Another program: a helper run of its own, not the controller's.
        const auto outside = [](const QStringList &arguments) {
            // A separate helper run using the same inherited simulation state, so its writes reach
            // the camera without passing through the controller.
            return runProcess(QStringLiteral(UVCC_HELPER_PATH), arguments).exitCode == 0;
        };
        controller().followControls(true);
        QTest::qWait(300); // its first answer: what the rows already show
        QVERIFY(outside({"set", "brightness", "-21"}));
        QTRY_COMPARE(sliderRow(controller(), "brightness").value, -21);
        QVERIFY(outside({"set", "auto_exposure_mode", "1"}));
        // Setting exposure mode 1 from outside shows up in the row as the switch turning off.
        QTRY_COMPARE(toggleRow(controller(), "auto_exposure_mode").value, false);

        // Once following stops, outside writes no longer reach the rows; brightness stays at -21
        // after 33 is written.
        controller().followControls(false);
        QVERIFY(outside({"set", "brightness", "33"}));
        QTest::qWait(700);
        QCOMPARE(sliderRow(controller(), "brightness").value, -21);
    }

    // Each start of a stream is told once; one under way when following
    // began is not a start.
    void streamStartsAreToldOnce()
    {
        const QString state = m_state->filePath("camera.json");
        const QString demo = controller().devices().at(0).id();
        // The demo camera is already streaming before following begins, so no signal may follow
        // during the first 1200 ms.
        QVERIFY(setStreaming(state, {demo}));
        QSignalSpy started(&controller(), &UVCController::streamStarted);
        controller().followStreams(true);
        QTest::qWait(1200);
        QCOMPARE(started.count(), 0);
        // The stream is stopped and started again, and that restart must raise the signal exactly
        // once.
        QVERIFY(setStreaming(state, {}));
        QTest::qWait(1200);
        QVERIFY(setStreaming(state, {demo}));
        QTRY_COMPARE(started.count(), 1);
        // The count stays at 1 while the same stream keeps running.
        QTest::qWait(1200);
        QCOMPARE(started.count(), 1);

        // After following stops, a new stream start raises no signal.
        controller().followStreams(false);
        QVERIFY(setStreaming(state, {}));
        QTest::qWait(700);
        QVERIFY(setStreaming(state, {demo}));
        QTest::qWait(1200);
        QCOMPARE(started.count(), 1);
    }
};

// Runs under QCoreApplication, with no display needed.
QTEST_GUILESS_MAIN(EndToEndTest)
#include "tst_endtoend.moc"
