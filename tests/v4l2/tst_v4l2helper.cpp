// The built uvcc-helper end to end on the V4L2 path: the program runs
// unmodified with the fake UVC driver preloaded (libfakev4l2shim), over a fake
// sysfs tree with two USB cameras, a loopback and a platform device. The same
// fake serves v4l2-ctl, a program we did not write, and the two must agree.

#include "fakeuvcdriver.h"
#include "programrun.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <linux/videodev2.h>

#include <cerrno>
#include <memory>

namespace {

// Result of one child process: the exit code, or -1 when the run timed out, failed to start or did
// not exit normally, plus the captured standard output and standard error.
struct Run {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// v4l2-ctl's names for the catalogue controls (the kernel's control names).
const QMap<QString, QString> kV4l2CtlNames = {
    {"brightness", "brightness"},
    {"contrast", "contrast"},
    {"saturation", "saturation"},
    {"sharpness", "sharpness"},
    {"gain", "gain"},
    {"hue", "hue"},
    {"gamma", "gamma"},
    {"backlight_compensation", "backlight_compensation"},
    {"white_balance_temperature", "white_balance_temperature"},
    {"white_balance_automatic", "auto_white_balance_temperature"},
    {"exposure_time_absolute", "absolute_exposure_time"},
    {"auto_exposure", "auto_exposure_mode"},
    {"focus_absolute", "absolute_focus"},
    {"focus_automatic_continuous", "auto_focus"},
    {"zoom_absolute", "absolute_zoom"},
    {"iris_absolute", "iris_absolute"},
};

} // namespace

class TestV4l2Helper : public QObject {
    Q_OBJECT

private:
    // A fresh temporary directory for each test function, made in init(), holding the fake dev and
    // sys trees. Every path and environment variable below is derived from it, so none of the
    // helpers may be used before init() has run.
    std::unique_ptr<QTemporaryDir> m_dir;

    // The path of a device node in the fake dev tree, e.g. "video2" becomes <tmp>/dev/video2. The
    // fake driver keeps each node's state in that file, which readNodeFile and writeNodeFile edit
    // directly.
    QString node(const QString &name) const { return m_dir->path() + "/dev/" + name; }

    // Points the helper and the preloaded shim at the same temporary sysfs and dev roots, so both
    // programs see one tree. UVCC_HELPER_SIMULATE is removed so that a value inherited from the
    // caller's environment never reaches the helper.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("UVCC_HELPER_SIMULATE");
        env.insert("UVCC_HELPER_SYSFS_ROOT", m_dir->path() + "/sys");
        env.insert("UVCC_HELPER_DEV_ROOT", m_dir->path() + "/dev");
        env.insert("FAKE_V4L2_DEV_DIR", m_dir->path() + "/dev");
        env.insert("FAKE_V4L2_SYSFS_DIR", m_dir->path() + "/sys");
        env.insert("LD_PRELOAD", FAKE_V4L2_SHIM);
        // In sanitizer builds the preloaded shim comes before the ASan runtime.
        const QString asan = env.value("ASAN_OPTIONS");
        // Existing ASAN_OPTIONS are kept and extended with ':', so "detect_leaks=0" becomes
        // "detect_leaks=0:verify_asan_link_order=0". With none set, the value is the single
        // option.
        env.insert("ASAN_OPTIONS", (asan.isEmpty() ? "" : asan + ":") + "verify_asan_link_order=0");
        return env;
    }

    // Starts the program with the fake environment and waits up to 30 s. A timeout gives a default
    // Run with code -1 and no output. A crash also gives -1 but keeps whatever the program
    // printed.
    Run run(const QString &program, const QStringList &args) const
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(program, args);
        if (!process.waitForFinished(30000))
            return {};
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                process.readAllStandardOutput(), process.readAllStandardError()};
    }
    Run helper(const QStringList &args) const { return run(UVCC_HELPER_PATH, args); }

    // Runs the helper and parses its standard output as a JSON object. A non-zero exit is only
    // logged, so the caller's comparison is what fails. Output that is not a JSON object parses to
    // an empty object.
    QJsonObject json(const QStringList &args) const
    {
        const Run result = helper(args);
        if (result.code != 0)
            qWarning() << args << result.code << result.err;
        return QJsonDocument::fromJson(result.out).object();
    }

    // Changes one field of one control in the fake driver's state for the named node, e.g. making
    // reads fail with an errno or reversing a range. The next program run sees the change.
    void setField(const char *nodeName, uint32_t id, const char *field, const nlohmann::json &value) const
    {
        fakeuvc::setControlField(node(nodeName).toStdString(), id, field, value);
    }

    // v4l2-ctl --list-ctrls in our names and UVC values: name -> {min, max, default, value, inactive}.
    QMap<QString, QJsonObject> v4l2CtlControls(const QString &nodeName) const
    {
        // v4l2-ctl runs over the same fake. A failure is only logged, and then shows up as
        // controls missing from the returned map.
        const Run result = run("v4l2-ctl", {"-d", node(nodeName), "--list-ctrls"});
        if (result.code != 0)
            qWarning() << "v4l2-ctl:" << result.code << result.err;
        // Matches a control line of the form "name 0x<id> (type) : fields". It captures the kernel
        // name, the type in parentheses and the rest of the line.
        static const QRegularExpression line(R"(^\s*(\w+) 0x[0-9a-f]+ \((\w+)\)\s*:(.*)$)");
        // Each field is key=value, where the value is either a signed integer or a word. So
        // "min=-10" captures a number and "flags=inactive" captures a word.
        static const QRegularExpression field(R"((\w+)=(-?\d+|\w+))");
        QMap<QString, QJsonObject> controls;
        for (const QString &text : QString::fromUtf8(result.out).split('\n')) {
            const QRegularExpressionMatch match = line.match(text);
            // Header lines and controls missing from kV4l2CtlNames are skipped, so the map holds
            // only catalogue controls.
            if (!match.hasMatch() || !kV4l2CtlNames.contains(match.captured(1)))
                continue;
            QJsonObject control{{"type", match.captured(2)}};
            for (auto it = field.globalMatch(match.captured(3)); it.hasNext();) {
                const QRegularExpressionMatch f = it.next();
                // The flags field becomes a boolean "inactive". A flags word without "inactive",
                // such as "read-only", gives false. Every other field is stored as an integer.
                if (f.captured(1) == "flags")
                    control["inactive"] = f.captured(2).contains("inactive");
                else
                    control[f.captured(1)] = f.captured(2).toLongLong();
            }
            // Menu controls report an index, not a mode. kModes turns index 0 into 2, 1 into 1 and
            // 3 into 8, and the & 3 keeps any index inside the four-entry table.
            if (control["type"] == "menu") { // menu index -> UVC mode
                static const int kModes[] = {2, 1, 4, 8};
                for (const char *key : {"min", "max", "default", "value"})
                    control[key] = kModes[control[key].toInt() & 3];
            }
            // Stored under the helper's name, e.g. the kernel's exposure_time_absolute is stored
            // as absolute_exposure_time, so it can be compared key for key with export and ranges.
            controls.insert(kV4l2CtlNames.value(match.captured(1)), control);
        }
        return controls;
    }

private slots:
    // Runs before each test function. Replacing the unique_ptr deletes the previous directory, so
    // sets, injected failures, denied opens and moved nodes from one test never reach the next.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        fakeuvc::buildStandardTree(m_dir->path().toStdString());
    }

    // Unplugging removes the node (and its sysfs entry), plugging brings back
    // the sysfs entry first and then the node, whose access udev sets a
    // moment later.
    void watchFollowsCamerasComingAndGoing()
    {
        // video10 belongs to the 0c45:6366 camera. Its node and sysfs entry are moved aside to
        // unplug it and moved back to plug it in again.
        const QString sysfsEntry = m_dir->path() + "/sys/class/video4linux/video10";
        const QString away = m_dir->path() + "/away";
        QVERIFY(QDir().mkpath(away));
        // Each watch line is a JSON array of the cameras present, so its size is the camera count.
        auto count = [](const QByteArray &line) { return QJsonDocument::fromJson(line).array().size(); };

        // The watch process keeps running through every step below. Its first line lists both
        // cameras.
        LineRun watch(UVCC_HELPER_PATH, {"watch"}, environment());
        QCOMPARE(count(watch.nextLine()), 2);
        // The node goes before its sysfs entry, as on a real unplug. The next line must then list
        // one camera.
        QVERIFY(QFile::rename(node("video10"), away + "/video10"));
        QVERIFY(QFile::rename(sysfsEntry, away + "/sysfs-video10"));
        QCOMPARE(count(watch.nextLine()), 1);

        // The node is set to refuse opening before it comes back. The sysfs entry returns first
        // and the node second, as on a real plug before its access is set.
        nlohmann::json state = fakeuvc::readNodeFile((away + "/video10").toStdString());
        state["denyOpen"] = true;
        fakeuvc::writeNodeFile((away + "/video10").toStdString(), state);
        QVERIFY(QFile::rename(away + "/sysfs-video10", sysfsEntry));
        QVERIFY(QFile::rename(away + "/video10", node("video10")));
        // No line may arrive within 500 ms while the node cannot be opened. Clearing denyOpen then
        // brings a line with both cameras, including the 6366 one.
        QCOMPARE(watch.nextLine(500), QByteArray()); // waits for the access first
        state.erase("denyOpen");
        fakeuvc::writeNodeFile(node("video10").toStdString(), state);
        const QByteArray plugged = watch.nextLine();
        QCOMPARE(count(plugged), 2);
        QVERIFY(plugged.contains("\"6366\""));

        // Writes rewrite the fake's node files, which watch sees and must not report.
        QCOMPARE(helper({"set", "brightness", "3", "0c45:6366"}).code, 0);
        // The set rewrites the node file, and watch must not take that as a plug event: no line
        // within 600 ms, then a clean exit.
        QCOMPARE(watch.nextLine(600), QByteArray());
        QCOMPARE(watch.finish(), 0);
    }

    // Two more cameras of the standard tree's first model: on ports 1-10 and
    // 1-3, registered in that order.
    void camerasOfOneModelEachAnswerToTheirOwnDesignator()
    {
        const std::string root = m_dir->path().toStdString();
        // Both added cameras share the first camera's vid and pid and differ only in their USB
        // port.
        fakeuvc::addUsbCamera(root, {"1-10", "1a2b", "3c4d", "Lumarel Test Camera", "", {{"video20", fakeuvc::fullCameraNode()}}});
        fakeuvc::addUsbCamera(root, {"1-3", "1a2b", "3c4d", "Lumarel Test Camera", "", {{"video30", fakeuvc::fullCameraNode()}}});
        auto designators = [this] {
            QStringList listed;
            for (const QJsonValue &camera : QJsonDocument::fromJson(helper({"devices"}).out).array())
                listed << camera["vid"].toString() + ":" + camera["pid"].toString();
            return listed;
        };
        // Cameras are listed in registration order. The later cameras of the repeated model carry
        // their port after '#'; since the field is built as vid + ":" + pid, the suffix arrives in
        // the pid string.
        QCOMPARE(designators(), (QStringList{"1a2b:3c4d", "0c45:6366", "1a2b:3c4d#1-10", "1a2b:3c4d#1-3"}));

        // The bare form, an upper-case form and a port form each get their own brightness (10, 11,
        // 12). The exports then prove that each write reached the camera it named and that
        // matching ignores case.
        const QStringList cameras{"1a2b:3c4d", "1A2B:3C4D#1-10", "1a2b:3c4d#1-3"};
        for (int i = 0; i < cameras.size(); ++i)
            QCOMPARE(helper({"set", "brightness", QString::number(10 + i), cameras[i]}).code, 0);
        for (int i = 0; i < cameras.size(); ++i)
            QCOMPARE(json({"export", cameras[i]})["brightness"].toInteger(), 10 + i);
        // A port that no camera has, 1-4, must exit with 3.
        QCOMPARE(helper({"export", "1a2b:3c4d#1-4"}).code, 3);

        // The first one pulled out: the one on 1-3 is listed plainly now, and
        // still answers to its port.
        const QString sysfs = m_dir->path() + "/sys/class/video4linux/";
        // Removing video2 and video3 (the node and the sysfs entry for each) unplugs the standard
        // tree's 1a2b:3c4d camera.
        QVERIFY(QFile::remove(node("video2")) && QFile::remove(node("video3")));
        QVERIFY(QFile::remove(sysfs + "video2") && QFile::remove(sysfs + "video3"));
        QCOMPARE(designators(), (QStringList{"0c45:6366", "1a2b:3c4d#1-10", "1a2b:3c4d"}));
        // The 1-3 camera answers to both its port form and the bare form, and still holds the 12
        // written before.
        QCOMPARE(json({"export", "1a2b:3c4d#1-3"})["brightness"].toInteger(), 12);
        QCOMPARE(json({"export", "1a2b:3c4d"})["brightness"].toInteger(), 12);
    }

    void listsTheUsbCameras()
    {
        const Run result = helper({"devices"});
        QCOMPARE(result.code, 0);
        // An empty list means the shim did not take effect. LD_PRELOAD cannot interpose on a fully
        // static binary, hence the hint.
        QVERIFY2(!result.out.startsWith("[]"),
                 "no cameras: is uvcc-helper linked fully statically? The LD_PRELOAD shim needs a dynamic libc");
        // The comparison is exact: the second camera's entry has no manufacturer key, so the
        // helper must leave the key out rather than print an empty one.
        const QJsonArray expected = QJsonDocument::fromJson(
            R"([{"vid":"1a2b","pid":"3c4d","name":"Lumarel Test Camera","manufacturer":"Acme Optics"},
                {"vid":"0c45","pid":"6366","name":"USB 2.0 Camera: USB Camera"}])").array();
        QCOMPARE(QJsonDocument::fromJson(result.out).array(), expected);
    }

    void listsExportsAndRangesEachCamera()
    {
        const Run listing = helper({"controls", "1a2b:3c4d"});
        QCOMPARE(listing.code, 0);
        QVERIFY(listing.out.contains("brightness"));
        // The three manual controls whose automatic counterparts are on must be marked inactive.
        // '.' does not cross a newline, so the mark must be on the control's own line.
        for (const char *locked : {"white_balance_temperature", "absolute_exposure_time", "absolute_focus"}) {
            const QRegularExpression inactiveLine(QString("\\b%1\\b.*inactive").arg(locked));
            QVERIFY2(inactiveLine.match(QString::fromUtf8(listing.out)).hasMatch(), locked);
        }
        QVERIFY(!helper({"controls", "0c45:6366"}).out.contains("absolute_focus"));

        const QJsonObject values = json({"export", "1a2b:3c4d"});
        // The first camera exports one value for each of the 16 catalogue controls, with the
        // exposure mode at 8. The second camera exports 12.
        QCOMPARE(values.size(), 16);
        QCOMPARE(values["auto_exposure_mode"].toInteger(), 8);
        QCOMPARE(json({"export", "0c45:6366"}).size(), 12);

        const QJsonObject ranges = json({"ranges", "0c45:6366"});
        // The exposure mode's range lists its discrete modes, with min and max taken from them (1
        // and 8).
        QCOMPARE(ranges["auto_exposure_mode"].toObject(),
                 QJsonDocument::fromJson(R"({"min":1,"max":8,"step":1,"default":2,"modes":[1,2,4,8]})").object());
        QCOMPARE(ranges["white_balance_temperature"].toObject()["step"].toInteger(), 10);
        QVERIFY(!ranges.contains("iris_absolute"));
    }

    // Each row gives name/value pairs to set in order, then a control to read back with its
    // expected value. For example, 4604 with a step of 10 becomes 4600, but only after automatic
    // white balance is switched off.
    void setLastsIntoTheNextRun_data()
    {
        QTest::addColumn<QStringList>("sets");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("negative") << QStringList{"brightness", "-7"} << "brightness" << qint64(-7);
        QTest::newRow("clamped by the kernel") << QStringList{"brightness", "1000"} << "brightness" << qint64(64);
        QTest::newRow("rounded to the step")
            << QStringList{"auto_white_balance_temperature", "0", "white_balance_temperature", "4604"}
            << "white_balance_temperature" << qint64(4600);
        QTest::newRow("manual exposure, then its time")
            << QStringList{"auto_exposure_mode", "1", "absolute_exposure_time", "500"} << "absolute_exposure_time"
            << qint64(500);
        QTest::newRow("exposure mode in UVC terms") << QStringList{"auto_exposure_mode", "1"} << "auto_exposure_mode"
                                                    << qint64(1);
    }

    void setLastsIntoTheNextRun()
    {
        QFETCH(QStringList, sets);
        QFETCH(QString, name);
        QFETCH(qint64, expected);
        // The pairs are read two at a time, so a trailing unpaired entry would be ignored. Each
        // set is a separate process, so the final export shows that values persist in the fake
        // between runs. A successful set prints nothing.
        for (int i = 0; i + 1 < sets.size(); i += 2) {
            const Run result = helper({"set", sets[i], sets[i + 1], "1a2b:3c4d"});
            QCOMPARE(result.code, 0);
            QVERIFY(result.out.isEmpty());
        }
        QCOMPARE(json({"export", "1a2b:3c4d"})[name].toInteger(), expected);
    }

    // Each row holds the helper's arguments, the expected exit code and text that standard error
    // must contain. Only the last row names a camera.
    void refusedWritesExitNonZeroAndChangeNothing_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("diagnostic");
        QTest::newRow("exposure under auto exposure")
            << QStringList{"set", "absolute_exposure_time", "500"} << 6
            << "uvcc-helper: absolute_exposure_time is locked while auto_exposure_mode is 8 (aperture priority); "
               "switch Auto Exposure off first\n";
        QTest::newRow("focus under auto focus") << QStringList{"set", "absolute_focus", "10"} << 6
                                                << "switch Auto Focus off first";
        QTest::newRow("white balance under auto") << QStringList{"set", "white_balance_temperature", "3000"} << 6
                                                  << "switch Auto White Balance off first";
        QTest::newRow("a mode the camera lacks") << QStringList{"set", "auto_exposure_mode", "4"} << 6
                                                 << "it offers 1 (manual), 8 (aperture priority)";
        QTest::newRow("a control the camera lacks") << QStringList{"set", "absolute_focus", "10", "0c45:6366"} << 4
                                                    << "has no control";
    }

    void refusedWritesExitNonZeroAndChangeNothing()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, diagnostic);
        // args.value(3) is the row's designator, or an empty string when the row has none. The
        // same argument is used before and after the write, so the two exports compare the same
        // camera.
        const QJsonObject before = json({"export", args.value(3)});
        const Run result = helper(args);
        QCOMPARE(result.code, code);
        QVERIFY(result.out.isEmpty());
        QVERIFY2(QString::fromUtf8(result.err).contains(diagnostic), result.err.constData());
        // The whole export must be unchanged, so a refused write leaves nothing partly applied.
        QCOMPARE(json({"export", args.value(3)}), before);
    }

    void aFailingControlIsLeftOutTheOthersStay()
    {
        // Reading gain now fails with EIO. Export drops gain (16 values become 15) instead of
        // failing.
        setField("video2", V4L2_CID_GAIN, "fail", EIO);
        const QJsonObject values = json({"export"});
        QCOMPARE(values.size(), 15);
        QVERIFY(!values.contains("gain"));
        // ... and says so, one line for each, without failing the export.
        setField("video2", V4L2_CID_HUE, "fail", EBUSY);
        const Run exported = helper({"export"});
        QCOMPARE(exported.code, 0);
        QCOMPARE(QJsonDocument::fromJson(exported.out).object().size(), 14);
        QCOMPARE(exported.err, QByteArray("uvcc-helper: could not read gain: the camera refused the request "
                                          "(Input/output error); export leaves it out\n"
                                          "uvcc-helper: could not read hue: the camera was not ready; "
                                          "export leaves it out\n"));
        // Ranges prints no warning for an unreadable value, and controls marks it "unreadable".
        // Ranges still lists gain, because only the value read fails.
        QCOMPARE(helper({"ranges"}).err, QByteArray());
        QVERIFY(helper({"controls"}).out.contains("unreadable"));
        QVERIFY(json({"ranges"}).contains("gain")); // its range is still known
        // EIO is how the driver passes on a camera's "invalid request"; the
        // camera is in aperture priority, which commonly drives the gain.
        const Run write = helper({"set", "gain", "3"});
        // The refused write exits 6 and the message blames the automatic exposure mode.
        QCOMPARE(write.code, 6);
        QVERIFY2(write.err.startsWith("uvcc-helper: the camera refused gain while auto_exposure_mode is 8"),
                 write.err.constData());
    }

    // The driver gives up on each unanswered request after its 5 s control
    // timeout; the helper gives up after the first, in one line.
    void aCameraThatStopsAnsweringIsToldAtOnce_data()
    {
        QTest::addColumn<QStringList>("args");
        // When silent is true, the whole node stops answering. When it is false, only hue fails,
        // with ETIMEDOUT.
        QTest::addColumn<bool>("silent"); // every request, or only reading hue's value
        QTest::addColumn<QString>("diagnostic");
        const QString prefix = "uvcc-helper: the camera did not answer when ";
        QTest::newRow("set") << QStringList{"set", "brightness", "9"} << true << prefix + "asked about brightness";
        QTest::newRow("set under a mode") << QStringList{"set", "absolute_exposure_time", "100"} << true
                                          << prefix + "asked about absolute_exposure_time";
        QTest::newRow("export") << QStringList{"export"} << true << prefix + "asked about brightness";
        QTest::newRow("controls") << QStringList{"controls"} << true << prefix + "asked about brightness";
        QTest::newRow("ranges") << QStringList{"ranges"} << true << prefix + "asked about brightness";
        QTest::newRow("export, one read") << QStringList{"export"} << false << prefix + "asked for the value of hue";
        QTest::newRow("set, the write") << QStringList{"set", "hue", "9"} << false << prefix + "hue was written";
    }

    void aCameraThatStopsAnsweringIsToldAtOnce()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, silent);
        QFETCH(QString, diagnostic);
        const std::string file = node("video2").toStdString();
        if (silent) {
            nlohmann::json state = fakeuvc::readNodeFile(file);
            state["silent"] = true;
            fakeuvc::writeNodeFile(file, state);
        } else {
            setField("video2", V4L2_CID_HUE, "fail", ETIMEDOUT);
        }
        const Run result = helper(args);
        // The helper must exit 1 with nothing on standard output and exactly one standard-error
        // line that starts with the row's diagnostic.
        QCOMPARE(result.code, 1);
        QVERIFY(result.out.isEmpty());
        QVERIFY2(result.err.startsWith(diagnostic.toUtf8()) && result.err.count('\n') == 1, result.err.constData());
        // The fake counts unanswered requests. Exactly one shows that the helper stopped after the
        // first, instead of waiting out a timeout for each control.
        if (silent)
            QCOMPARE(fakeuvc::readNodeFile(file).value("unanswered", 0), 1);
    }

    void aWriteTheCameraTookOtherwiseIsToldOnStandardError()
    {
        // The gain range is reported reversed, min 100 and max 0. Writing 50 succeeds but is
        // reported because the camera then holds 0. Writing 0 matches and prints nothing.
        setField("video10", V4L2_CID_GAIN, "min", 100); // the wrong way round
        setField("video10", V4L2_CID_GAIN, "max", 0);
        const Run write = helper({"set", "gain", "50", "0c45:6366"});
        QCOMPARE(write.code, 0);
        QVERIFY(write.out.isEmpty());
        QCOMPARE(write.err, QByteArray("uvcc-helper: gain is 0 on the camera, not 50 as written (the camera reports "
                                       "its range the wrong way round, from 100 to 0)\n"));
        QCOMPARE(helper({"set", "gain", "0", "0c45:6366"}).err, QByteArray());
    }

    // v4l2-ctl says "read-only" for V4L2_CTRL_FLAG_READ_ONLY; so does the listing.
    void aReadOnlyControlIsMarked()
    {
        // Only saturation is made read-only. The listing line must match the exact layout,
        // "read-only" must appear once, v4l2-ctl must agree on the same node, and a set without a
        // designator must be refused with a one-line message.
        setField("video2", V4L2_CID_SATURATION, "readOnly", true);
        const QString listing = QString::fromUtf8(helper({"controls"}).out);
        static const QRegularExpression saturation(R"(^  saturation +int +0\.\.100 step 1 +default 55 +value 55  read-only$)",
                                                   QRegularExpression::MultilineOption);
        QVERIFY2(saturation.match(listing).hasMatch(), qPrintable(listing));
        QCOMPARE(listing.count("read-only"), 1);
        QVERIFY(run("v4l2-ctl", {"-d", node("video2"), "--list-ctrls"}).out.contains("value=55 flags=read-only"));
        QCOMPARE(helper({"set", "saturation", "10"}).err, QByteArray("uvcc-helper: saturation is read-only on this camera\n"));
    }

    void aNodeTheUserMayNotOpenIsNamed()
    {
        // Both nodes of the first camera refuse to open. The test expects devices to still list
        // both cameras.
        for (const char *name : {"video2", "video3"}) {
            nlohmann::json state = fakeuvc::readNodeFile(node(name).toStdString());
            state["denyOpen"] = true;
            fakeuvc::writeNodeFile(node(name).toStdString(), state);
        }
        QCOMPARE(QJsonDocument::fromJson(helper({"devices"}).out).array().size(), 2);
        for (const char *command : {"controls", "export", "ranges"}) {
            const Run result = helper({command, "1a2b:3c4d"});
            // Each command on the blocked camera must exit 7, print nothing on standard output,
            // and name the permission problem and the 'video' group.
            QCOMPARE(result.code, 7);
            QVERIFY(result.out.isEmpty());
            QVERIFY2(result.err.contains("permission denied") && result.err.contains("'video' group"),
                     result.err.constData());
        }
        QCOMPARE(helper({"export", "0c45:6366"}).code, 0); // the other camera is unaffected
    }

    void v4l2CtlAndExportAgree()
    {
        // Both programs write through the same fake: each sees the other's change.
        QCOMPARE(run("v4l2-ctl", {"-d", node("video2"), "--set-ctrl=brightness=-20,auto_exposure=1"}).code, 0);
        QCOMPARE(helper({"set", "gamma", "250"}).code, 0);

        const QMap<QString, QJsonObject> theirs = v4l2CtlControls("video2");
        const QJsonObject values = json({"export"});
        const QJsonObject ranges = json({"ranges"});
        // Both programs must report all 16 catalogue controls. Each value, default, and any
        // printed min and max must agree.
        QCOMPARE(theirs.size(), 16);
        QCOMPARE(values.size(), 16);
        for (auto it = theirs.begin(); it != theirs.end(); ++it) {
            const QJsonObject range = ranges[it.key()].toObject();
            QVERIFY2(values.contains(it.key()), qPrintable(it.key()));
            QCOMPARE(values[it.key()].toInteger(), it.value()["value"].toInteger());
            QCOMPARE(range["default"].toInteger(), it.value()["default"].toInteger());
            if (it.value().contains("min")) { // v4l2-ctl prints no range for booleans
                QCOMPARE(range["min"].toInteger(), it.value()["min"].toInteger());
                QCOMPARE(range["max"].toInteger(), it.value()["max"].toInteger());
            }
        }
        QCOMPARE(values["brightness"].toInteger(), -20);
        QCOMPARE(values["auto_exposure_mode"].toInteger(), 1);
        QCOMPARE(theirs["gamma"]["value"].toInteger(), 250);
        // With the exposure mode now manual, the exposure time loses its inactive flag, while
        // absolute_focus stays inactive under automatic focus.
        QVERIFY(!theirs["absolute_exposure_time"].contains("inactive")); // manual now
        QVERIFY(theirs["absolute_focus"]["inactive"].toBool());

        // The metadata node has no controls for either program.
        QVERIFY(v4l2CtlControls("video3").isEmpty());
    }
};

// QtTest runs the private slots in declaration order, calling init() before each, under a
// QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestV4l2Helper)
#include "tst_v4l2helper.moc"
