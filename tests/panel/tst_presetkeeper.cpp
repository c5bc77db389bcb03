// The preset keeper without widgets, over the real uvcc-helper serving its
// simulated cameras: another program starting a stream gets the last used
// preset put back; the panel's own preview does not.
#include "presetkeeper.h"
#include "presetmanager.h"
#include "presettestsupport.h"
#include "simulatedstate.h"
#include "uvccontroller.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

class TestPresetKeeper : public QObject {
    Q_OBJECT

private slots:
    // This runs before every test. The simulation variable is set before the controller is built,
    // so the helper processes it starts inherit it and share a fresh state file in a new temporary
    // directory.
    void init()
    {
        // Clearing the preferences keeps one test's last used preset from leaking into the next.
        QVERIFY(m_preferences.reset());
        m_previewing = false;
        m_dir = std::make_unique<QTemporaryDir>();
        m_state = m_dir->filePath("camera.json");
        qputenv("UVCC_HELPER_SIMULATE", m_state.toLocal8Bit());
        m_uvc = std::make_unique<UVCController>(QStringLiteral(UVCC_HELPER_PATH));
        m_presets = std::make_unique<PresetManager>();
        m_presets->savePreset("Call", {{"brightness", -30}, {"gain", 40}});
        // The lambda reads m_previewing on every call, so a test can switch it on after the keeper
        // exists.
        m_keeper = std::make_unique<PresetKeeper>(*m_uvc, *m_presets, nullptr, [this] { return m_previewing; });
        QTest::qWait(300); // the streams run's first answer
    }
    void cleanup()
    {
        // Objects are torn down in reverse order of building, the keeper first, since it was built
        // over the controller and the preset manager.
        m_keeper.reset();
        m_presets.reset();
        m_uvc.reset();
        qunsetenv("UVCC_HELPER_SIMULATE");
    }

    // The stream is started by writing the state file, as another program would. QTRY_COMPARE
    // polls until the preset lands.
    void aStreamStartedElsewhereGetsTheLastUsedPreset()
    {
        m_presets->setLastUsedPresetName(QStringLiteral("Call"));
        QTest::qWait(300);
        QVERIFY(setStreaming(m_state, {camera()}));
        QTRY_COMPARE(onCamera("brightness"), -30);
        QCOMPARE(onCamera("gain"), 40);

        // Once per start: a camera that dropped its values mid-stream is
        // not chased.
        QVERIFY(outside({"set", "brightness", "12"}));
        // The keeper gets time to react to the outside write, and brightness must keep that value,
        // 12.
        QTest::qWait(1500);
        QCOMPARE(onCamera("brightness"), 12);
        // Stopping and restarting the stream counts as a new start, so the preset is applied
        // again.
        QVERIFY(setStreaming(m_state, {}));
        QTest::qWait(800);
        QVERIFY(setStreaming(m_state, {camera()}));
        QTRY_COMPARE(onCamera("brightness"), -30);
    }

    void ourOwnPreviewAndNoPresetLeaveTheCameraAlone()
    {
        // No last used preset: nothing to keep.
        QVERIFY(setStreaming(m_state, {camera()}));
        QTest::qWait(1500);
        QVERIFY(setStreaming(m_state, {}));
        // After a stream with no last used preset, brightness is still 0.
        QCOMPARE(onCamera("brightness"), 0);

        m_presets->setLastUsedPresetName(QStringLiteral("Call"));
        QTest::qWait(300);
        // With the panel's own preview marked as running, a stream start must leave the camera
        // alone.
        m_previewing = true;
        QVERIFY(setStreaming(m_state, {camera()}));
        QTest::qWait(1500);
        QCOMPARE(onCamera("brightness"), 0);
    }

private:
    QString camera() const { return m_uvc->selectedDevice()->id(); }

    // This runs the helper as a separate process, like another program touching the camera.
    static bool outside(const QStringList &arguments)
    {
        return runProcess(QStringLiteral(UVCC_HELPER_PATH), arguments).exitCode == 0;
    }

    qint64 onCamera(const QString &control) const
    {
        const ProcessOutcome run = runProcess(QStringLiteral(UVCC_HELPER_PATH), {"export"});
        // It returns -999 when the export output does not parse or lacks the control.
        return QJsonDocument::fromJson(run.output.toUtf8()).object().value(control).toInteger(-999);
    }

    PreferencesSandbox m_preferences;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_state;
    std::unique_ptr<UVCController> m_uvc;
    std::unique_ptr<PresetManager> m_presets;
    std::unique_ptr<PresetKeeper> m_keeper;
    bool m_previewing = false;
};

QTEST_GUILESS_MAIN(TestPresetKeeper)
#include "tst_presetkeeper.moc"
