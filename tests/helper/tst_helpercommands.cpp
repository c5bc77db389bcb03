// Argument parsing, output shapes and the simulated camera, in-process.
#include "helpercontract.h"
#include "commands.h"
#include "simulatedbackend.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

using namespace uvcc;

// Registers std::optional<int64_t> with Qt's meta-type system. QTest::addColumn and QFETCH in
// parsesValues need this, because their "expected" column holds that type.
Q_DECLARE_METATYPE(std::optional<int64_t>)

namespace {

// A camera back end that answers from fixed data and records what reaches it.
class FakeBackend final : public CameraBackend {
public:
    // Returned unchanged by cameras(). Tests edit it in place to rename a camera or to give two
    // cameras the same vid and pid.
    std::vector<CameraInfo> cameraList;
    std::vector<ControlInfo> controlList;
    // Returned by setControl only after the write has been recorded. A refused write therefore
    // still shows up in writes.
    std::optional<Failure> setFailure;
    // Counts every call to cameras, controls and setControl. rejectsBadCommandLines uses calls > 0
    // to tell whether a command line got past parsing and reached the camera.
    int calls = 0;
    // Each entry is "<designator> <name> <value>", for example "1BCF:28C4 brightness -7".
    std::vector<std::string> writes;

    Result<std::vector<CameraInfo>> cameras() override
    {
        ++calls;
        return cameraList;
    }
    Result<std::vector<ControlInfo>> controls(const CameraInfo &) override
    {
        ++calls;
        return controlList;
    }
    std::optional<Failure> setControl(const CameraInfo &camera, const std::string &name,
                                      int64_t value) override
    {
        ++calls;
        // A name the fake's control list lacks is answered with NoControl before anything is
        // recorded. This is how "camera lacks control" reaches the backend yet writes nothing.
        if (std::none_of(controlList.begin(), controlList.end(), [&](const ControlInfo &c) { return c.name == name; }))
            return Failure{ExitCode::NoControl, "this camera has no " + name};
        writes.push_back(camera.designator() + " " + name + " " + std::to_string(value));
        return setFailure;
    }
};

// Builds an integer control whose default equals its minimum, with no modes. A nullopt value
// stands for a control whose read failed.
ControlInfo control(const char *name, int64_t min, int64_t max, int64_t step, std::optional<int64_t> value)
{
    return ControlInfo{name, ControlType::Integer, min, max, step, min, value, false, {}};
}

// The second camera has an uppercase vid and pid and an empty manufacturer. gain has no value.
// Together these cover case-insensitive selection, the omitted manufacturer key and the
// unreadable-control output.
FakeBackend twoCameras()
{
    FakeBackend fake;
    fake.cameraList = {{"046d", "085c", "Cam A", "Maker", "/dev/video0"},
                       {"1BCF", "28C4", "Cam B", "", "/dev/video2"}};
    fake.controlList = {control("brightness", -64, 64, 1, 3), control("gain", 0, 255, 1, std::nullopt)};
    return fake;
}

// Puts the arguments first to match runCommand's parameter order.
Outcome run(CameraBackend &backend, std::vector<std::string> args) { return runCommand(args, backend); }

// A parse error yields Undefined. toArray() and toObject() then give empty containers, so the size
// and value checks that follow fail instead of reading garbage.
QJsonValue parseJson(const std::string &text)
{
    QJsonParseError error;
    QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    if (error.error != QJsonParseError::NoError)
        return QJsonValue(QJsonValue::Undefined);
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

} // namespace

class TestHelperCommands : public QObject {
    Q_OBJECT

private slots:
    void parsesValues_data();
    void parsesValues();
    void rejectsBadCommandLines_data();
    void rejectsBadCommandLines();
    void selectsCameras();
    void formatsOutputs();
    void writesThroughTheBackend();
    void clampsLikeACamera_data();
    void clampsLikeACamera();
    void simulatedStateSurvivesOddFiles();
};

// A value is accepted only if the whole string is an optional minus sign followed by decimal
// digits and fits in int64. The rows sit one past each int64 limit and cover signs, whitespace,
// hex, fractions and exponents.
void TestHelperCommands::parsesValues_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<int64_t>>("expected");
    // Expected result for every row that must be rejected.
    const std::optional<int64_t> none;
    QTest::newRow("zero") << "0" << std::optional<int64_t>(0);
    QTest::newRow("negative") << "-64" << std::optional<int64_t>(-64);
    QTest::newRow("leading zeros") << "007" << std::optional<int64_t>(7);
    QTest::newRow("int64 max") << "9223372036854775807"
                               << std::optional<int64_t>(std::numeric_limits<int64_t>::max());
    QTest::newRow("int64 min") << "-9223372036854775808"
                               << std::optional<int64_t>(std::numeric_limits<int64_t>::min());
    // One more than int64 max, so parsing must detect overflow rather than wrap around.
    QTest::newRow("overflow") << "9223372036854775808" << none;
    QTest::newRow("underflow") << "-9223372036854775809" << none;
    QTest::newRow("fraction") << "1.5" << none;
    QTest::newRow("empty") << "" << none;
    QTest::newRow("minus only") << "-" << none;
    QTest::newRow("plus minus") << "+-3" << none;
    QTest::newRow("plus") << "+3" << none;
    QTest::newRow("hex") << "0x10" << none;
    QTest::newRow("trailing junk") << "12abc" << none;
    QTest::newRow("leading space") << " 12" << none;
    QTest::newRow("trailing newline") << "12\n" << none;
    QTest::newRow("exponent") << "1e3" << none;
}

void TestHelperCommands::parsesValues()
{
    QFETCH(QString, text);
    QFETCH(std::optional<int64_t>, expected);
    QCOMPARE(parseValue(text.toStdString()), expected);
}

// reachesBackend false means the error is found from the arguments alone. "bright" is rejected as
// an unknown control name without asking any camera. "absolute_zoom" is a known name that only the
// fake camera turns down.
void TestHelperCommands::rejectsBadCommandLines_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("reachesBackend");
    QTest::newRow("nothing") << QStringList{} << int(ExitCode::Usage) << false;
    QTest::newRow("unknown command") << QStringList{"reset"} << int(ExitCode::Usage) << false;
    QTest::newRow("command case") << QStringList{"Devices"} << int(ExitCode::Usage) << false;
    QTest::newRow("devices with designator") << QStringList{"devices", "046d:085c"} << int(ExitCode::Usage) << false;
    QTest::newRow("export two designators") << QStringList{"export", "a:b", "c:d"} << int(ExitCode::Usage) << false;
    QTest::newRow("set without value") << QStringList{"set", "brightness"} << int(ExitCode::Usage) << false;
    QTest::newRow("set too many") << QStringList{"set", "gain", "1", "046d:085c", "x"} << int(ExitCode::Usage) << false;
    QTest::newRow("unknown control") << QStringList{"set", "bright", "1"} << int(ExitCode::NoControl) << false;
    QTest::newRow("bad value") << QStringList{"set", "gain", "1.5"} << int(ExitCode::BadValue) << false;
    // The control name contains \n and \r. The checks below still require exactly one newline and
    // no \r on stderr.
    QTest::newRow("line breaks in arguments") << QStringList{"set", "a\nb\r", "1"} << int(ExitCode::NoControl) << false;
    // A 5001-character command. The error line must stay under 200 bytes.
    QTest::newRow("long argument") << QStringList{"x" + QString(5000, 'y')} << int(ExitCode::Usage) << false;
    QTest::newRow("unknown camera") << QStringList{"export", "dead:beef"} << int(ExitCode::NoCamera) << true;
    QTest::newRow("camera lacks control") << QStringList{"set", "absolute_zoom", "150"} << int(ExitCode::NoControl) << true;
}

// Every failing command line must leave stdout empty and print one "uvcc-helper: " line on stderr.
// It must also never record a write, even when the backend was consulted.
void TestHelperCommands::rejectsBadCommandLines()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(bool, reachesBackend);
    FakeBackend fake = twoCameras();
    std::vector<std::string> list;
    for (const QString &arg : args)
        list.push_back(arg.toStdString());
    Outcome outcome = run(fake, list);
    QCOMPARE(int(outcome.code), code);
    QVERIFY(outcome.out.empty());
    QVERIFY2(outcome.err.starts_with("uvcc-helper: "), outcome.err.c_str());
    QCOMPARE(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1);
    QVERIFY(outcome.err.ends_with("\n"));
    QVERIFY(outcome.err.find('\r') == std::string::npos);
    QVERIFY(outcome.err.size() < 200);
    // true only for the rows whose error is found by asking the fake camera.
    QCOMPARE(fake.calls > 0, reachesBackend);
    QVERIFY(fake.writes.empty());
}

// With no designator, the first camera is chosen. Designators match vid:pid without regard to
// case.
void TestHelperCommands::selectsCameras()
{
    FakeBackend fake = twoCameras();
    QCOMPARE(selectCamera(fake.cameraList, std::nullopt).value().handle, "/dev/video0");
    QCOMPARE(selectCamera(fake.cameraList, "1BCF:28C4").value().handle, "/dev/video2");
    QCOMPARE(selectCamera(fake.cameraList, "1bcf:28c4").value().handle, "/dev/video2");
    Result<CameraInfo> missing = selectCamera(fake.cameraList, "046d:0000");
    QVERIFY(!missing);
    QCOMPARE(missing.failure().code, ExitCode::NoCamera);
    // The failure message lists the cameras that do exist, as vid:pid in their own case, separated
    // by ", ".
    QVERIFY(missing.failure().message.find("046d:085c, 1BCF:28C4") != std::string::npos);
    // An empty camera list fails even when no designator is given.
    QCOMPARE(selectCamera({}, std::nullopt).failure().code, ExitCode::NoCamera);

    // Two cameras of one model share a designator; the first is addressed.
    fake.cameraList[1].vid = "046d";
    fake.cameraList[1].pid = "085c";
    QCOMPARE(selectCamera(fake.cameraList, "046d:085c").value().handle, "/dev/video0");
}

// Checks the exact shapes of the JSON and text outputs.
void TestHelperCommands::formatsOutputs()
{
    FakeBackend fake = twoCameras();
    // \xff is not valid UTF-8. The output must still parse, with the byte replaced by U+FFFD.
    fake.cameraList[1].name = "Bad \xff name";
    std::string devices = formatDevices(fake.cameraList);
    // devices output is one compact JSON line ending in a newline.
    QVERIFY(devices.ends_with("}]\n"));
    QCOMPARE(std::count(devices.begin(), devices.end(), '\n'), 1);
    QJsonArray list = parseJson(devices).toArray();
    QCOMPARE(list.size(), 2);
    QCOMPARE(list[0].toObject()["manufacturer"].toString(), "Maker");
    // An empty manufacturer is left out rather than written as "".
    QVERIFY(!list[1].toObject().contains("manufacturer"));
    QCOMPARE(list[1].toObject()["vid"].toString(), "1BCF");
    QCOMPARE(list[1].toObject()["name"].toString(), QString("Bad \uFFFD name"));
    QCOMPARE(formatDevices({}), "[]\n");

    // A control whose read failed is left out of export but keeps its range.
    QCOMPARE(formatExport(fake.controlList), "{\"brightness\":3}\n");
    // No controls gives an empty object, not an empty string.
    QCOMPARE(formatExport({}), "{}\n");
    // A menu control with modes 1, 2 and 8. Its value and default are both 8.
    ControlInfo menu{"auto_exposure_mode", ControlType::Menu, 1, 8, 1, 8, 8, false, {1, 2, 8}};
    fake.controlList.push_back(menu);
    // Keys follow the order of the vector, not alphabetical order. "default" comes from the
    // control's default field, for example -64 for brightness. Only the menu control gets a
    // "modes" array.
    QCOMPARE(formatRanges(fake.controlList),
             "{\"brightness\":{\"min\":-64,\"max\":64,\"step\":1,\"default\":-64},"
             "\"gain\":{\"min\":0,\"max\":255,\"step\":1,\"default\":0},"
             "\"auto_exposure_mode\":{\"min\":1,\"max\":8,\"step\":1,\"default\":8,\"modes\":[1,2,8]}}\n");

    // Callers tell "the camera has UVC controls" by the word brightness in
    // the listing, so it is there whenever any control is, and only then,
    // whatever the camera's own name says.
    CameraInfo camera{"046d", "085c", "brightness cam", "", ""};
    // gain, whose read already failed, is also marked inactive. Its line must then carry both
    // "unreadable" and "inactive".
    fake.controlList[1].inactive = true;
    std::string listing = formatControls(camera, fake.controlList);
    QVERIFY(listing.find("brightness") != std::string::npos);
    QVERIFY(listing.find("unreadable") != std::string::npos);
    QVERIFY(listing.find("inactive") != std::string::npos);
    // No control is read-only yet.
    QVERIFY(listing.find("read-only") == std::string::npos);
    fake.controlList[0].readOnly = true;
    // brightness is now read-only. Its line ends with two spaces and "read-only" after the value.
    QVERIFY(formatControls(camera, fake.controlList).find("value 3  read-only\n") != std::string::npos);
    // Checks the listing formatted before the read-only change. Menu modes appear comma-separated
    // after "modes".
    QVERIFY(listing.find("modes 1,2,8") != std::string::npos);
    // Drops brightness itself, yet the word must still appear because other controls remain.
    std::vector<ControlInfo> noBrightness(fake.controlList.begin() + 1, fake.controlList.end());
    const std::string withoutBrightness = formatControls(camera, noBrightness);
    QVERIFY(withoutBrightness.find("brightness") != std::string::npos);
    QVERIFY(withoutBrightness.find("gain") != std::string::npos);
    const std::string none = formatControls(camera, {});
    QVERIFY(!none.empty());
    // The camera is named "brightness cam", so its name cannot appear in the listing as given.
    QVERIFY(none.find("brightness") == std::string::npos);
}

// A successful set prints nothing on either stream. The camera is matched by the lowercase
// "1bcf:28c4", but the write is recorded under the camera's own uppercase designator.
void TestHelperCommands::writesThroughTheBackend()
{
    FakeBackend fake = twoCameras();
    Outcome ok = run(fake, {"set", "brightness", "-7", "1bcf:28c4"});
    QCOMPARE(ok.code, ExitCode::Ok);
    QVERIFY(ok.out.empty() && ok.err.empty());
    QCOMPARE(fake.writes, std::vector<std::string>{"1BCF:28C4 brightness -7"});

    // The fake now reports a refusal after recording the write. The helper passes the code through
    // and prints the message after the "uvcc-helper: " prefix.
    fake.setFailure = Failure{ExitCode::Refused, "camera refused"};
    // No designator, so the first camera receives the write.
    Outcome refused = run(fake, {"set", "gain", "3"});
    QCOMPARE(refused.code, ExitCode::Refused);
    QCOMPARE(refused.err, "uvcc-helper: camera refused\n");

    // --help exits Ok on stdout. It lists every command indented by two spaces and every known
    // control name.
    Outcome help = run(fake, {"--help"});
    QCOMPARE(help.code, ExitCode::Ok);
    for (const Command &command : commandTable())
        QVERIFY(help.out.find(std::string("  ") + command.name) != std::string::npos);
    for (std::string_view name : kControlNames)
        QVERIFY(help.out.find(name) != std::string::npos);
}

// acceptedValue clamps the request into [min, max] and snaps it to the grid min + k*step, with
// half steps rounding up. For "round down", 4604 is 180.4 steps above 2800, giving 180 steps and
// 4600. For "half rounds up", 4605 gives 181 steps and 4610.
void TestHelperCommands::clampsLikeACamera_data()
{
    QTest::addColumn<qint64>("min");
    QTest::addColumn<qint64>("max");
    QTest::addColumn<qint64>("step");
    QTest::addColumn<qint64>("requested");
    QTest::addColumn<qint64>("stored");
    const qint64 big = std::numeric_limits<qint64>::max();
    const qint64 small = std::numeric_limits<qint64>::min();
    QTest::newRow("inside") << 3LL << 2047LL << 1LL << 500LL << 500LL;
    QTest::newRow("below") << 3LL << 2047LL << 1LL << -5LL << 3LL;
    QTest::newRow("above") << 3LL << 2047LL << 1LL << 99999LL << 2047LL;
    QTest::newRow("round down") << 2800LL << 6500LL << 10LL << 4604LL << 4600LL;
    QTest::newRow("half rounds up") << 2800LL << 6500LL << 10LL << 4605LL << 4610LL;
    // 7 is 1.4 steps of 5 above 0, so it snaps to 5.
    QTest::newRow("max off the grid") << 0LL << 7LL << 5LL << 7LL << 5LL;
    QTest::newRow("int64 extremes") << small << big << 1LL << big << big;
    // The distance from min to max is 2^64 - 1, which does not fit in int64. The grid point just
    // below max is max - 5. The next one up lies past max, so the result is max - 5.
    QTest::newRow("full range step") << small << big << 10LL << big << big - 5;
    QTest::newRow("below full range") << small << big << 10LL << small << small;
    // A step of zero turns snapping off, so the clamped value stands.
    QTest::newRow("zero step") << 0LL << 10LL << 0LL << 4LL << 4LL;
    // A 0..1 switch clamps 5 to 1.
    QTest::newRow("switch") << 0LL << 1LL << 1LL << 5LL << 1LL;
}

void TestHelperCommands::clampsLikeACamera()
{
    QFETCH(qint64, min);
    QFETCH(qint64, max);
    QFETCH(qint64, step);
    QFETCH(qint64, requested);
    QFETCH(qint64, stored);
    // No current value is given, so the result depends only on the range and the request.
    ControlInfo info{"gain", ControlType::Integer, min, max, step, min, std::nullopt, false, {}};
    QCOMPARE(acceptedValue(info, requested), std::optional<int64_t>(stored));

    // A menu accepts only values in its modes list. Anything else gives nullopt rather than a
    // clamped value.
    ControlInfo menu{"auto_exposure_mode", ControlType::Menu, 1, 8, 1, 8, std::nullopt, false, {1, 8}};
    QCOMPARE(acceptedValue(menu, 8), std::optional<int64_t>(8));
    QCOMPARE(acceptedValue(menu, 2), std::nullopt);
    QCOMPARE(acceptedValue(menu, 100), std::nullopt);
    // Asked for aperture priority, a camera with only manual and fully
    // automatic exposure gets the automatic one; shutter priority stays refused.
    menu.modes = {1, 2};
    // 8 is absent from {1, 2} but is mapped to 2.
    QCOMPARE(acceptedValue(menu, 8), std::optional<int64_t>(2));
    QCOMPARE(acceptedValue(menu, 4), std::nullopt);
}

// SimulatedBackend keeps every camera's control values in the JSON file at path. It reports
// problems with the file through the callback.
void TestHelperCommands::simulatedStateSurvivesOddFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The nested directories do not exist yet.
    const QString path = dir.filePath("nested/deeper/state.json");
    std::vector<std::string> warnings;
    SimulatedBackend backend(path.toStdString(), [&](const std::string &line) { warnings.push_back(line); });

    // Created with defaults, parent directories included.
    QVERIFY(run(backend, {"devices"}).code == ExitCode::Ok);
    QVERIFY(QFile::exists(path));

    // Values planted by hand are reported as they stand; null reads as a failure.
    auto plant = [&](const QByteArray &bytes) {
        // Overwrites the state file directly. The QFile closes when the lambda returns, so the
        // next run sees the new bytes.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    // State is keyed by the designator "fe1a:0c01", then by control name.
    plant(R"({"cameras":{"fe1a:0c01":{"brightness":999,"gain":null}}})");
    const Outcome exported = run(backend, {"export"});
    QJsonObject values = parseJson(exported.out).toObject();
    QCOMPARE(values["brightness"].toInteger(), 999);
    QVERIFY(!values.contains("gain"));
    QCOMPARE(exported.code, ExitCode::Ok);
    // A null value is not a damaged file. export still exits Ok, prints a one-line note on stderr
    // and sends nothing to the warning callback.
    QCOMPARE(exported.err, "uvcc-helper: could not read gain: the state file holds null for it; export leaves it out\n");
    // contrast is absent from the planted file, so it reads as its default, 32.
    QCOMPARE(values["contrast"].toInteger(), 32);
    QVERIFY(warnings.empty());

    // Like the UVC driver, the simulated camera frees the exposure time in
    // manual mode only, whatever other mode a file plants.
    for (const char *mode : {"2", "4", "8", "1"}) {
        // The planted file holds only auto_exposure_mode for the camera.
        plant(QByteArray(R"({"cameras":{"fe1a:0c01":{"auto_exposure_mode":)") + mode + "}}}");
        const bool manual = std::string_view(mode) == "1";
        const Outcome listing = run(backend, {"controls"});
        const std::string::size_type line = listing.out.find("absolute_exposure_time");
        // Takes the absolute_exposure_time line up to its newline and checks whether that line,
        // not the whole listing, says "inactive".
        QCOMPARE(listing.out.substr(line, listing.out.find('\n', line) - line).find("inactive") != std::string::npos,
                 !manual);
        QCOMPARE(run(backend, {"set", "absolute_exposure_time", "500"}).code,
                 manual ? ExitCode::Ok : ExitCode::Refused);
    }

    // A damaged file is kept beside, and the cameras start from defaults.
    for (const QByteArray &damaged : {QByteArray("{\"cameras\":"), QByteArray("[1,2]"),
                                      QByteArray(R"({"cameras":{"fe1a:0c01":{"gain":1.5}}})"),
                                      QByteArray(R"({"cameras":{"fe1a:0c01":{"gain":18446744073709551615}}})")}) {
        plant(damaged);
        warnings.clear();
        // The set still succeeds, with exactly one warning. The camera then holds defaults plus
        // the new gain, so brightness reads 0.
        Outcome outcome = run(backend, {"set", "gain", "9"});
        QCOMPARE(outcome.code, ExitCode::Ok);
        QCOMPARE(warnings.size(), 1u);
        QVERIFY(warnings[0].find("moved it to") != std::string::npos);
        QJsonObject after = parseJson(run(backend, {"export"}).out).toObject();
        QCOMPARE(after["gain"].toInteger(), 9);
        QCOMPARE(after["brightness"].toInteger(), 0);
    }
    // Each damaged file keeps its own "state.json.broken-*" copy, so all four are still there.
    QStringList kept = QDir(dir.filePath("nested/deeper")).entryList({"state.json.broken-*"});
    QCOMPARE(kept.size(), 4);

    // An empty file (as a freshly made temporary file is) simply starts from defaults.
    plant("");
    warnings.clear();
    QCOMPARE(parseJson(run(backend, {"export"}).out).toObject()["brightness"].toInteger(), 0);
    QVERIFY(warnings.empty());
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestHelperCommands)
#include "tst_helpercommands.moc"
