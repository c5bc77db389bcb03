// The records, the catalogue and the checks every helper answer passes
// before anything is published.

#include "controlcatalogue.h"
#include "helperanswers.h"

#include <QJsonArray>
#include <QSet>
#include <QTest>

using namespace HelperAnswers;

namespace {

// Parses the text as a JSON document and returns its top-level object; an array or unparsable text
// yields an empty object, so a typo in a test literal shows up as missing rows rather than a
// crash.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// Collects row ids in the order the rows came back, so comparing against a list checks both which
// rows exist and their order; the two overloads exist because slider and toggle rows are separate
// types.
QStringList ids(const QList<CameraSliderControl> &rows)
{
    QStringList result;
    for (const auto &row : rows)
        result << row.id;
    return result;
}

QStringList ids(const QList<CameraToggleControl> &rows)
{
    QStringList result;
    for (const auto &row : rows)
        result << row.id;
    return result;
}

// Locates the file under the test's data directory with QFINDTESTDATA; a file that cannot be
// opened reads as empty bytes, so the test then fails at a later check rather than here.
QByteArray fixture(const QString &name)
{
    QFile file(QFINDTESTDATA("data/" + name));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

} // namespace

// Exercises the parsing and row-building functions directly on JSON text, with no helper process
// involved.
class ControlModelTest : public QObject {
    Q_OBJECT

private slots:
    // Two devices are equal only when all four fields match, while id() is just vid and pid joined
    // by a colon with the case kept as given.
    void deviceIdentity()
    {
        const UVCDevice a{"1", "2", "Cam", "Acme"};
        QCOMPARE(a.id(), QStringLiteral("1:2"));
        const UVCDevice upper{"1A2B", "3C4D", "Cam", "Acme"};
        const UVCDevice lower{"1a2b", "3c4d", "Cam", "Acme"};
        QCOMPARE(upper.id(), QStringLiteral("1A2B:3C4D"));
        // Hex case is not folded: "1A2B" and "1a2b" are different devices even though they may
        // name the same hardware.
        QVERIFY(upper != lower);

        const UVCDevice otherMaker{"1", "2", "Cam", "Other"};
        QVERIFY(a != otherMaker);
        // Same id, different manufacturer: id() alone is not enough to tell these two devices
        // apart, while equality is.
        QCOMPARE(a.id(), otherMaker.id());

        const UVCDevice copy = a;
        QVERIFY(copy == a);
        QCOMPARE(qHash(copy), qHash(a));
        QSet<UVCDevice> set{a, copy, otherMaker};
        // a and its copy collapse into one entry; otherMaker differs only by manufacturer and
        // stays, giving 2.
        QCOMPARE(set.size(), 2);
        // Fields are hashed in order, not as one joined text.
        QVERIFY(qHash(UVCDevice{"ab", "c", "", ""}) != qHash(UVCDevice{"a", "bc", "", ""}));
    }

    // The catalogue fixes 13 sliders and 3 toggles; the row builders follow its order.
    void catalogue()
    {
        QCOMPARE(sliderCatalogue().size(), 13u);
        QCOMPARE(toggleCatalogue().size(), 3u);
        QSet<QString> names;
        for (const auto &list : {sliderCatalogue(), toggleCatalogue()}) {
            for (const ControlDefinition &definition : list) {
                QVERIFY(!QString(definition.label).isEmpty());
                QVERIFY(!QString(definition.tooltip).isEmpty());
                names.insert(definition.controlName);
            }
        }
        // 16 distinct names for 13 + 3 entries, so no control name appears in both lists or twice
        // in one.
        QCOMPARE(names.size(), 16);
        QCOMPARE(QString(sliderCatalogue().front().controlName), QStringLiteral("brightness"));
        QCOMPARE(QString(sliderCatalogue()[7].label), QStringLiteral("Exposure"));
        QCOMPARE(QString(sliderCatalogue().back().controlName), QStringLiteral("iris_absolute"));
        QCOMPARE(QString(toggleCatalogue().back().controlName), QStringLiteral("auto_exposure_mode"));
    }

    // For auto_exposure_mode the modes 2, 4 and 8 read as on, and 1 and 0 read as off; for the
    // other switches any nonzero value, even -1, reads as on.
    void switchMapping_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<bool>("on");
        QTest::newRow("exposure 8") << "auto_exposure_mode" << qint64(8) << true;
        QTest::newRow("exposure 1") << "auto_exposure_mode" << qint64(1) << false;
        QTest::newRow("exposure 2 (full auto)") << "auto_exposure_mode" << qint64(2) << true;
        // Shutter priority locks the exposure time as well: only manual frees it.
        QTest::newRow("exposure 4 (shutter priority)") << "auto_exposure_mode" << qint64(4) << true;
        QTest::newRow("exposure 0 (no mode)") << "auto_exposure_mode" << qint64(0) << false;
        QTest::newRow("focus 2") << "auto_focus" << qint64(2) << true;
        QTest::newRow("focus -1") << "auto_focus" << qint64(-1) << true;
        QTest::newRow("focus 0") << "auto_focus" << qint64(0) << false;
        QTest::newRow("white balance 1") << "auto_white_balance_temperature" << qint64(1) << true;
    }
    // Reading is looser than writing: a camera reporting exposure mode 2 reads as on, but
    // switching it on writes 8, and switching it off writes 1 for exposure and 0 for every other
    // switch.
    void switchMapping()
    {
        QFETCH(QString, control);
        QFETCH(qint64, value);
        QFETCH(bool, on);
        QCOMPARE(switchStateFromValue(control, value), on);
        const bool exposure = control == QLatin1String("auto_exposure_mode");
        QCOMPARE(switchValueFromState(control, true), exposure ? 8 : 1);
        QCOMPARE(switchValueFromState(control, false), exposure ? 1 : 0);
    }

    // integerValue accepts only JSON numbers whose exact value is a whole number within qint64;
    // strings, booleans, null and objects are refused even when they look numeric.
    void integers_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("isInteger");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("zero") << QByteArray("[0]") << true << qint64(0);
        QTest::newRow("one") << QByteArray("[1]") << true << qint64(1);
        QTest::newRow("negative") << QByteArray("[-64]") << true << qint64(-64);
        // The written form does not matter, only the value: 5.0 passes as 5, and 1e2 further down
        // passes as 100.
        QTest::newRow("5.0") << QByteArray("[5.0]") << true << qint64(5);
        QTest::newRow("5.5") << QByteArray("[5.5]") << false << qint64(0);
        QTest::newRow("string") << QByteArray("[\"5\"]") << false << qint64(0);
        QTest::newRow("bool") << QByteArray("[true]") << false << qint64(0);
        QTest::newRow("null") << QByteArray("[null]") << false << qint64(0);
        QTest::newRow("object") << QByteArray("[{}]") << false << qint64(0);
        QTest::newRow("int64 max") << QByteArray("[9223372036854775807]") << true
                                   << std::numeric_limits<qint64>::max();
        QTest::newRow("int64 min") << QByteArray("[-9223372036854775808]") << true
                                   << std::numeric_limits<qint64>::min();
        // 2^63 is one above the qint64 maximum and is refused rather than wrapped or clamped.
        QTest::newRow("2^63") << QByteArray("[9223372036854775808]") << false << qint64(0);
        QTest::newRow("1e300") << QByteArray("[1e300]") << false << qint64(0);
        // A double holds neither of these: rounded, they would pass as in range.
        QTest::newRow("below int64 min") << QByteArray("[-9223372036854775809]") << false
                                         << qint64(0);
        QTest::newRow("1 + 1e-16") << QByteArray("[1.0000000000000001]") << false << qint64(0);
        // Beyond a double: refused as a value, not as the whole answer.
        QTest::newRow("1e400") << QByteArray("[1e400]") << false << qint64(0);
        QTest::newRow("1e2") << QByteArray("[1e2]") << true << qint64(100);
        // Negative zero is accepted and comes back as plain 0.
        QTest::newRow("-0") << QByteArray("[-0.0]") << true << qint64(0);
    }
    // Each value is wrapped in a one-element array because parseStrict refuses a bare scalar
    // document.
    void integers()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, isInteger);
        QFETCH(qint64, expected);
        const auto document = parseStrict(QString::fromUtf8(json));
        // The parse must succeed for every row, even 1e400, so each refusal checked here comes
        // from integerValue and not from the parser.
        QVERIFY(document);
        const auto value = integerValue(document->array().at(0));
        QCOMPARE(value.has_value(), isInteger);
        if (isInteger)
            QCOMPARE(*value, expected);
    }

    // parseStrict takes exactly one object or array, with white space allowed around it and
    // nothing else after it.
    void strictJson_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("object") << "{}" << true;
        QTest::newRow("array with white space") << " \n[1]\n" << true;
        QTest::newRow("line break only") << "\n" << false;
        QTest::newRow("scalar") << "5" << false;
        QTest::newRow("two documents") << "{}{}" << false;
        QTest::newRow("trailing text") << "{} ok" << false;
        QTest::newRow("truncated") << "{\"brightness\": 1" << false;
        QTest::newRow("exponent without digits") << "[1e]" << false;
        QTest::newRow("minus alone") << "[-]" << false;
    }
    void strictJson()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QCOMPARE(parseStrict(text).has_value(), accepted);
    }

    // Checks, with a fixture, that the number checks apply only to bare values and never to digits
    // inside string literals.
    void numbersInsideStringsStayText()
    {
        // Escapes too: a quote or backslash taken for the end of a string
        // would expose the numbers behind it.
        const auto object = parseObject(QString::fromUtf8(fixture("numbers-in-strings.json")));
        QVERIFY(object);
        // The numeric-looking text in "a" comes back exactly as written, quotes included, and is
        // never parsed as a number.
        QCOMPARE(object->value("a").toString(), QStringLiteral(R"(-9223372036854775809 "1.5" 1e2)"));
        QVERIFY(object->value("b").isNull());
        QCOMPARE(integerValue(object->value("c")), 100);
        QCOMPARE(object->value("d").toString(), QStringLiteral("\\"));
    }

    // A top-level array is required; object elements without string vid and pid are skipped, but
    // any non-object element refuses the whole answer.
    void devices_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("empty array") << "[]" << true << QStringList{};
        QTest::newRow("one lacks pid")
            << R"([{"vid":"1"},{"vid":"1a2b","pid":"3c4d"}])" << true << QStringList{"1a2b:3c4d"};
        // A numeric vid is not coerced to text; that element is dropped and the next one is kept.
        QTest::newRow("numeric vid skipped")
            << R"([{"vid":1,"pid":"2"},{"vid":"5","pid":"6"}])" << true << QStringList{"5:6"};
        // One stray number among valid objects makes parseDevices return nothing at all, not a
        // partial list.
        QTest::newRow("number beside objects") << R"([{"vid":"1","pid":"2"},3])" << false
                                               << QStringList{};
        QTest::newRow("object, not array") << R"({"vid":"1","pid":"2"})" << false << QStringList{};
        QTest::newRow("not JSON") << "no cameras" << false << QStringList{};
    }
    // Device ids must match the expected list in array order, so skipped elements must leave the
    // order of the rest unchanged.
    void devices()
    {
        QFETCH(QString, json);
        QFETCH(bool, accepted);
        QFETCH(QStringList, ids);
        const auto devices = parseDevices(json);
        QCOMPARE(devices.has_value(), accepted);
        if (!devices)
            return;
        QStringList got;
        for (const auto &device : *devices)
            got << device.id();
        QCOMPARE(got, ids);
    }

    // Only vid and pid are required; a missing or non-string name or manufacturer becomes an empty
    // string, and unknown fields such as serial are ignored.
    void deviceFields()
    {
        const auto bare = HelperAnswers::parseDevice(object(R"({"vid":"1","pid":"2"})"));
        QVERIFY(bare);
        QCOMPARE(bare->name, QString());
        QCOMPARE(bare->manufacturer, QString());
        const auto odd = HelperAnswers::parseDevice(
            object(R"({"vid":" 0A ","pid":"x","name":7,"manufacturer":"Ünïcode","serial":1})"));
        QVERIFY(odd);
        // vid is kept verbatim, spaces included, and pid "x" passes as well: neither is trimmed or
        // checked as hex.
        QCOMPARE(odd->vid, QStringLiteral(" 0A "));
        QCOMPARE(odd->name, QString());
        QCOMPARE(odd->manufacturer, QStringLiteral("Ünïcode"));
        const auto devices = parseDevices(QString::fromUtf8(fixture("devices-two.json")));
        QVERIFY(devices);
        QCOMPARE(devices->size(), 2);
        QCOMPARE(devices->at(0), (UVCDevice{"1a2b", "3c4d", "Desk Camera", "Acme"}));
    }

    // With a full export and full ranges, every catalogue slider appears in catalogue order, each
    // with id equal to its control name and a slider step of 1.
    void fullCameraRows()
    {
        const QJsonObject values = QJsonDocument::fromJson(fixture("export-full.json")).object();
        const QJsonObject ranges = QJsonDocument::fromJson(fixture("ranges-full.json")).object();
        const auto sliders = sliderRows(values, ranges);
        QStringList catalogueOrder;
        for (const auto &definition : sliderCatalogue())
            catalogueOrder << definition.controlName;
        QCOMPARE(ids(sliders), catalogueOrder);
        for (const auto &row : sliders) {
            QCOMPARE(row.controlName, row.id);
            QCOMPARE(row.step, 1);
        }
        // Index 5 of the catalogue is white balance; its range and value come straight from the
        // range and export fixtures.
        QCOMPARE(sliders[5].label, QStringLiteral("White Balance"));
        QCOMPARE(sliders[5].min, 2800);
        QCOMPARE(sliders[5].max, 6500);
        QCOMPARE(sliders[5].value, 4600);
        // The one-argument toggleRows needs only the exported values; the toggles come back in the
        // order white balance, focus, exposure.
        const auto toggles = toggleRows(values);
        QCOMPARE(ids(toggles),
                 (QStringList{"auto_white_balance_temperature", "auto_focus", "auto_exposure_mode"}));
        QCOMPARE(toggles[0].value, true);
        QCOMPARE(toggles[1].value, false);
        QCOMPARE(toggles[2].value, true);
        QCOMPARE(toggles[2].label, QStringLiteral("Auto Exposure"));
    }

    // A slider row needs an integer value plus a range object with integer min and max; a toggle
    // needs only an integer value.
    void rowEdgeCases_data()
    {
        QTest::addColumn<QByteArray>("values");
        QTest::addColumn<QByteArray>("ranges");
        QTest::addColumn<QStringList>("sliders");
        QTest::addColumn<QStringList>("toggles");
        const QByteArray range = R"({"brightness":{"min":0,"max":10},"gain":{"min":0,"max":10}})";
        QTest::newRow("empty export") << QByteArray("{}") << range << QStringList{} << QStringList{};
        // With no ranges every slider drops out, but auto_focus still yields a toggle from its
        // value alone.
        QTest::newRow("empty ranges: switches only")
            << QByteArray(R"({"brightness":1,"auto_focus":1})") << QByteArray("{}") << QStringList{}
            << QStringList{"auto_focus"};
        // contrast has a value but no range entry, so only brightness gets a row.
        QTest::newRow("value without range")
            << QByteArray(R"({"brightness":1,"contrast":2})") << range << QStringList{"brightness"}
            << QStringList{};
        // brightness 5.5 and auto_focus "5" fail integerValue and are dropped; gain 5.0 passes as
        // 5 and is kept.
        QTest::newRow("5.5 and \"5\" dropped, 5.0 kept")
            << QByteArray(R"({"brightness":5.5,"gain":5.0,"auto_focus":"5"})") << range
            << QStringList{"gain"} << QStringList{};
        // One fractional bound, min 0.5, is enough to drop the whole brightness row.
        QTest::newRow("fractional range dropped")
            << QByteArray(R"({"brightness":1,"gain":1})")
            << QByteArray(R"({"brightness":{"min":0.5,"max":10},"gain":{"min":0,"max":10}})")
            << QStringList{"gain"} << QStringList{};
        // A range given as an array is not read positionally; the row is dropped.
        QTest::newRow("range not an object")
            << QByteArray(R"({"brightness":1,"gain":1})")
            << QByteArray(R"({"brightness":[0,10],"gain":{"min":0,"max":10}})") << QStringList{"gain"}
            << QStringList{};
        // zoom_relative is not in the catalogue and is ignored; rows follow catalogue order,
        // brightness before gain, whatever the export order.
        QTest::newRow("unknown controls ignored, catalogue order kept")
            << QByteArray(R"({"gain":1,"zoom_relative":3,"brightness":2})") << range
            << QStringList{"brightness", "gain"} << QStringList{};
    }
    void rowEdgeCases()
    {
        QFETCH(QByteArray, values);
        QFETCH(QByteArray, ranges);
        QFETCH(QStringList, sliders);
        QFETCH(QStringList, toggles);
        const QJsonObject valuesObject = QJsonDocument::fromJson(values).object();
        QCOMPARE(ids(sliderRows(valuesObject, QJsonDocument::fromJson(ranges).object())), sliders);
        QCOMPARE(ids(toggleRows(valuesObject)), toggles);
    }

    // Values and ranges are published as the camera reports them, apart from reordering an
    // inverted range.
    void valuesAndRangesAsReported()
    {
        const auto rows = sliderRows(
            object(R"({"brightness":99,"gain":-3,"hue":7})"),
            object(R"({"brightness":{"min":0,"max":10},"gain":{"min":20,"max":-20},"hue":{"min":7,"max":7}})"));
        // All three rows survive: an out-of-range value, an inverted range and a single-point
        // range each still produce a row.
        QCOMPARE(rows.size(), 3);
        // A value outside its range is published as the camera reports it.
        QCOMPARE(rows[0].value, 99);
        // An inverted range is turned round so that no slider gets min > max.
        QCOMPARE(rows[1].min, -20);
        // min 20, max -20 comes back as -20 to 20, and the value -3 inside it is kept unchanged.
        QCOMPARE(rows[1].max, 20);
        QCOMPARE(rows[1].value, -3);
        // A single-point range, min == max == 7, is kept as it is.
        QCOMPARE(rows[2].min, 7);
        QCOMPARE(rows[2].max, 7);
    }

    void defaultsAndStepsOnlyAsReported()
    {
        // Only an integer default counts, and only a positive integer step;
        // the slider's own increment stays 1.
        const QJsonObject values = object(R"({"brightness":3,"gain":4,"hue":5,"auto_focus":1,"auto_exposure_mode":8})");
        const QJsonObject ranges = object(
            R"({"brightness":{"min":0,"max":10,"step":2,"default":-4},"gain":{"min":0,"max":9,"step":0,"default":"4"},)"
            R"("hue":{"min":0,"max":9,"default":2.5},"auto_focus":{"min":0,"max":1,"default":0}})");
        const auto sliders = sliderRows(values, ranges);
        QCOMPARE(sliders.size(), 3);
        // The default -4 lies below min 0 and is still kept as reported, not clamped.
        QCOMPARE(sliders[0].defaultValue, std::optional<qint64>(-4));
        QCOMPARE(sliders[0].reportedStep, 2);
        QCOMPARE(sliders[0].step, 1);
        // A default given as the string "4" is refused; step 0 is not positive, so reportedStep
        // falls back to 1.
        QCOMPARE(sliders[1].defaultValue, std::nullopt);
        QCOMPARE(sliders[1].reportedStep, 1);
        // A fractional default, 2.5, is dropped rather than rounded.
        QCOMPARE(sliders[2].defaultValue, std::nullopt);
        // The two-argument toggleRows also reads defaults from the ranges; auto_exposure_mode has
        // no range entry, yet it still gets a row with no default.
        const auto toggles = toggleRows(values, ranges);
        QCOMPARE(toggles.size(), 2);
        QCOMPARE(toggles[0].defaultValue, std::optional<qint64>(0));
        QCOMPARE(toggles[1].defaultValue, std::nullopt);
    }

    // addressed appends the selected device's designator to the helper arguments, except after a
    // command spelled exactly "devices"; the match is case-sensitive, so "Devices" is still
    // addressed.
    void addressing_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("controls") << QStringList{"controls"} << true << QStringList{"controls", "1a:2b"};
        QTest::newRow("devices") << QStringList{"devices"} << true << QStringList{"devices"};
        QTest::newRow("Devices") << QStringList{"Devices"} << true << QStringList{"Devices", "1a:2b"};
        // Even an empty argument list gets the designator.
        QTest::newRow("empty list") << QStringList{} << true << QStringList{"1a:2b"};
        // With no device selected the arguments pass through unchanged.
        QTest::newRow("none selected") << QStringList{"export"} << false << QStringList{"export"};
        // setArguments builds "set", the control name and the value in decimal, sign included.
        QTest::newRow("negative set") << setArguments("brightness", -5) << true
                                      << QStringList{"set", "brightness", "-5", "1a:2b"};
        // The qint64 minimum is printed in full, with no overflow in the conversion to text.
        QTest::newRow("int64 min") << setArguments("gain", std::numeric_limits<qint64>::min())
                                   << false << QStringList{"set", "gain", "-9223372036854775808"};
    }
    // The designator "1a:2b" stands for a selected device; nullopt means none is selected.
    void addressing()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, selected);
        QFETCH(QStringList, expected);
        const std::optional<QString> designator =
            selected ? std::optional<QString>("1a:2b") : std::nullopt;
        QCOMPARE(addressed(arguments, designator), expected);
    }
};

// Runs under QCoreApplication, with no display needed.
QTEST_GUILESS_MAIN(ControlModelTest)
#include "tst_controlmodel.moc"
