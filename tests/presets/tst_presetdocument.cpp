/*
 * Pins the preset document format through three free functions: encodePresetDocument must write
 * one exact compact byte string, decodePresetDocument must read that back unchanged and also
 * accept any valid JSON spelling of the same data, and presetNamesEqual decides when two names
 * count as the same. Each check is data-driven: a _data slot adds rows and its twin fetches and
 * asserts them. Encoding is checked byte for byte. Decoding is checked through an optional that
 * must be empty on any fault, so a document is either taken whole or not at all.
 */
#include "camerapreset.h"

#include <QTest>
#include <limits>

namespace {

using Values = QMap<QString, qint64>;

// The full qint64 range. In decimal these are 9223372036854775807 and -9223372036854775808, the
// values a reader most easily gets wrong when it goes through a double.
constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

// The same visible word in two canonically equivalent spellings: é as one code point, and e
// followed by a combining acute accent. The document keeps them apart, while presetNamesEqual
// treats them as equal.
const QString kComposed = QStringLiteral("Caf\u00e9");
const QString kDecomposed = QStringLiteral("Cafe\u0301");

// Names are compared exactly here: the document must keep them as typed.
bool sameList(const QList<CameraPreset> &a, const QList<CameraPreset> &b)
{
    // Lists of different lengths differ, which also catches a decoder that drops or merges
    // presets.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        // Uses QString != rather than presetNamesEqual, so a decoder that normalised, trimmed or
        // cut a name at a NUL would fail here. Values compare as whole maps, keys and numbers
        // both.
        if (a.at(i).name != b.at(i).name || a.at(i).values != b.at(i).values)
            return false;
    }
    return true;
}

} // namespace

class PresetDocumentTest : public QObject {
    Q_OBJECT

private slots:
    void writesExactCompactBytes_data();
    void writesExactCompactBytes();
    void roundTripsEveryNameAndValue_data();
    void roundTripsEveryNameAndValue();
    void readsAnyValidShape_data();
    void readsAnyValidShape();
    void rejectsWholeDocument_data();
    void rejectsWholeDocument();
    void comparesNames_data();
    void comparesNames();
};

void PresetDocumentTest::writesExactCompactBytes_data()
{
    // Each row pairs presets with the exact bytes expected, with no whitespace anywhere.
    QTest::addColumn<QList<CameraPreset>>("presets");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("empty list") << QList<CameraPreset>{} << QByteArray("[]");
    QTest::newRow("no values") << QList<CameraPreset>{{"Desk", {}}}
                               << QByteArray(R"([{"name":"Desk","values":{}}])");
    // Presets stay in list order, Zoom before Alpha. Each values object comes out with its keys
    // sorted, brightness before zoom, as the map stores them, whatever order the initialiser gave.
    QTest::newRow("two presets in list order")
        << QList<CameraPreset>{{"Zoom", {{"zoom", 3}, {"brightness", -7}}}, {"Alpha", {{"auto_exposure_mode", 8}}}}
        << QByteArray(R"([{"name":"Zoom","values":{"brightness":-7,"zoom":3}},)"
                      R"({"name":"Alpha","values":{"auto_exposure_mode":8}}])");
    // Both extremes must be written as plain integers with every digit, not in exponent form.
    QTest::newRow("extreme values")
        << QList<CameraPreset>{{"x", {{"max", kMax}, {"min", kMin}, {"zero", 0}}}}
        << QByteArray(R"([{"name":"x","values":{"max":9223372036854775807,"min":-9223372036854775808,"zero":0}}])");
    QTest::newRow("escapes and UTF-8")
        << QList<CameraPreset>{{QStringLiteral(" \"a\\b\"\t\n\u0001/\u00e9 "), {}}}
        << QByteArray("[{\"name\":\" \\\"a\\\\b\\\"\\t\\n\\u0001/\xc3\xa9 \",\"values\":{}}]");
}

void PresetDocumentTest::writesExactCompactBytes()
{
    QFETCH(QList<CameraPreset>, presets);
    QFETCH(QByteArray, expected);

    // Compares bytes, so any change in spacing, member order or escaping fails even when the JSON
    // means the same.
    QCOMPARE(encodePresetDocument(presets), expected);
}

void PresetDocumentTest::roundTripsEveryNameAndValue_data()
{
    QTest::addColumn<QList<CameraPreset>>("presets");

    // Two names that differ only in blanks must come back as two distinct names, not trimmed into
    // one.
    QTest::newRow("blanks kept") << QList<CameraPreset>{{"  Desk ", {{"gain", 1}}}, {"Desk", {{"gain", 2}}}};
    QTest::newRow("composed and decomposed kept apart")
        << QList<CameraPreset>{{kComposed, {{"hue", 1}}}, {kDecomposed, {{"hue", 2}}}};
    QTest::newRow("extreme values") << QList<CameraPreset>{{"x", {{"a", kMax}, {"b", kMin}, {"c", -1}}}};
    QTest::newRow("empty name and key") << QList<CameraPreset>{{"", {{"", 4}}}};
    // The explicit length of 6 keeps the embedded NUL and everything after it: a, NUL, b, U+001F,
    // U+007F and U+2028.
    QTest::newRow("control characters and NUL")
        << QList<CameraPreset>{{QString::fromUtf16(u"a\0b\u001f\u007f\u2028", 6), {}}};
    // Five UTF-16 units: the emoji as a surrogate pair, then a lone high surrogate, x and a lone
    // low surrogate. The unpaired halves must survive both writing and reading.
    QTest::newRow("astral and lone surrogates")
        << QList<CameraPreset>{{QString::fromUtf16(u"\U0001F4F7\xD800x\xDC00", 5), {}}};
    // U+FEFF must be kept as text in both a name and a key, not taken for a byte order mark and
    // stripped.
    QTest::newRow("zero-width no-break spaces") << QList<CameraPreset>{{QStringLiteral("\uFEFFx"), {{QStringLiteral("\uFEFF"), 1}}}};
    // Duplicate names are not merged; both presets come back in order.
    QTest::newRow("same name twice") << QList<CameraPreset>{{"Desk", {{"zoom", 1}}}, {"Desk", {{"zoom", 2}}}};
}

void PresetDocumentTest::roundTripsEveryNameAndValue()
{
    QFETCH(QList<CameraPreset>, presets);

    const QByteArray document = encodePresetDocument(presets);
    const std::optional<QList<CameraPreset>> decoded = decodePresetDocument(document);
    // On failure the encoded document is printed, showing what the writer produced.
    QVERIFY2(decoded, document.constData());
    QVERIFY(sameList(*decoded, presets));
}

void PresetDocumentTest::readsAnyValidShape_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QList<CameraPreset>>("expected");

    // Every row here is valid JSON, so each must be accepted and decode to exactly the listed
    // presets.
    QTest::newRow("empty array") << QByteArray(" [ ] ") << QList<CameraPreset>{};
    QTest::newRow("whitespace and member order")
        << QByteArray("[\n  { \"values\" : { \"zoom\" : 2 } ,\r\n \"name\" : \"Desk\" }\t]\n")
        << QList<CameraPreset>{{"Desk", {{"zoom", 2}}}};
    // Unknown members of any type, arrays included, are skipped.
    QTest::newRow("extra members ignored")
        << QByteArray(R"([{"name":"Desk","icon":"star","values":{"zoom":2},"order":[1,2]}])")
        << QList<CameraPreset>{{"Desk", {{"zoom", 2}}}};
    // Extra members are still parsed as numbers. The largest finite double, the smallest subnormal
    // and a zero with a huge exponent are accepted, unlike the out-of-range numbers in the
    // rejection rows.
    QTest::newRow("extra members at a double's limits")
        << QByteArray(R"([{"name":"Desk","max":1.7976931348623157e308,"min":[-4.9e-324,0e99999],"values":{}}])")
        << QList<CameraPreset>{{"Desk", {}}};
    // A value is accepted when it is whole, whatever its notation: 1e3 is 1000, -0 is 0 and -2.0E1
    // is -20.
    QTest::newRow("whole numbers written as decimals")
        << QByteArray(R"([{"name":"n","values":{"a":5.0,"b":1e3,"c":-0,"d":-2.0E1}}])")
        << QList<CameraPreset>{{"n", {{"a", 5}, {"b", 1000}, {"c", 0}, {"d", -20}}}};
    QTest::newRow("64-bit extremes")
        << QByteArray(R"([{"name":"n","values":{"a":9223372036854775807,"b":-9223372036854775808}}])")
        << QList<CameraPreset>{{"n", {{"a", kMax}, {"b", kMin}}}};
    // Beyond 2^53 a double cannot hold these; they must still come out exact.
    QTest::newRow("64-bit extremes in other notations")
        << QByteArray(R"([{"name":"n","values":{"a":9223372036854775807.000,"b":-9.223372036854775808e18,)"
                      R"("c":9007199254740993.0,"d":100e-2,"e":0e999999999,"f":-0.0}}])")
        << QList<CameraPreset>{{"n", {{"a", kMax}, {"b", kMin}, {"c", 9007199254740993}, {"d", 1}, {"e", 0}, {"f", 0}}}};
    // A UTF-8 byte order mark before the array is skipped.
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF[]") << QList<CameraPreset>{};
    // Inside a string the same three bytes are U+FEFF and stay in the name, both before and after
    // the escaped é.
    QTest::newRow("zero-width no-break space opening a name")
        << QByteArray("[{\"name\":\"\xEF\xBB\xBF\\u00e9\xEF\xBB\xBF\",\"values\":{}}]")
        << QList<CameraPreset>{{QStringLiteral("\uFEFF\u00e9\uFEFF"), {}}};
    // Nesting 100 levels deep in an ignored member is still accepted; the rejection rows put the
    // limit below 100000.
    QTest::newRow("deep extra member")
        << (R"([{"name":"n","values":{},"x":)" + QByteArray(100, '[') + QByteArray(100, ']') + "}]")
        << QList<CameraPreset>{{"n", {}}};
    // When a member repeats, the last one wins, both for name (b, not a) and for a key inside
    // values (x is 2).
    QTest::newRow("repeated member counts last")
        << QByteArray(R"([{"name":"a","values":{"x":1,"x":2},"name":"b"}])")
        << QList<CameraPreset>{{"b", {{"x", 2}}}};
    QTest::newRow("escaped name") << QByteArray(R"([{"name":"Caf\u00e9","values":{}}])")
                                  << QList<CameraPreset>{{kComposed, {}}};
    // Two elements with the same name both stay, in document order.
    QTest::newRow("duplicate names kept in order")
        << QByteArray(R"([{"name":"A","values":{"x":1}},{"name":"A","values":{"x":2}}])")
        << QList<CameraPreset>{{"A", {{"x", 1}}}, {"A", {{"x", 2}}}};
}

void PresetDocumentTest::readsAnyValidShape()
{
    QFETCH(QByteArray, document);
    QFETCH(QList<CameraPreset>, expected);

    const std::optional<QList<CameraPreset>> decoded = decodePresetDocument(document);
    QVERIFY(decoded);
    QVERIFY(sameList(*decoded, expected));
}

void PresetDocumentTest::rejectsWholeDocument_data()
{
    // Each row must decode to an empty optional; no partial list is ever returned.
    QTest::addColumn<QByteArray>("document");

    QTest::newRow("empty bytes") << QByteArray();
    QTest::newRow("not JSON") << QByteArray("presets: Desk");
    QTest::newRow("cut short") << QByteArray(R"([{"name":"Desk","values":{"zoom":2}})");
    QTest::newRow("trailing garbage") << QByteArray(R"([]x)");
    // The byte 0xFF can never occur in UTF-8.
    QTest::newRow("invalid UTF-8") << QByteArray("[{\"name\":\"\xff\",\"values\":{}}]");
    // The top level must be an array; a single preset object is not taken as a list of one.
    QTest::newRow("top level object") << QByteArray(R"({"name":"Desk","values":{}})");
    QTest::newRow("top level string") << QByteArray(R"("[]")");
    QTest::newRow("element not an object") << QByteArray(R"([["Desk",{}]])");
    QTest::newRow("element null") << QByteArray(R"([null])");
    QTest::newRow("name missing") << QByteArray(R"([{"values":{}}])");
    QTest::newRow("name a number") << QByteArray(R"([{"name":7,"values":{}}])");
    QTest::newRow("name null") << QByteArray(R"([{"name":null,"values":{}}])");
    QTest::newRow("values missing") << QByteArray(R"([{"name":"Desk"}])");
    QTest::newRow("values an array") << QByteArray(R"([{"name":"Desk","values":[1]}])");
    QTest::newRow("values null") << QByteArray(R"([{"name":"Desk","values":null}])");
    // 1.5 is not whole, so it is rejected rather than truncated or rounded.
    QTest::newRow("fraction") << QByteArray(R"([{"name":"Desk","values":{"zoom":1.5}}])");
    QTest::newRow("number as text") << QByteArray(R"([{"name":"Desk","values":{"zoom":"5"}}])");
    QTest::newRow("boolean") << QByteArray(R"([{"name":"Desk","values":{"zoom":true}}])");
    QTest::newRow("null value") << QByteArray(R"([{"name":"Desk","values":{"zoom":null}}])");
    QTest::newRow("nested value") << QByteArray(R"([{"name":"Desk","values":{"zoom":{"v":1}}}])");
    // One above kMax. Together with the next row this pins both ends of the accepted range.
    QTest::newRow("one past the largest") << QByteArray(R"([{"name":"D","values":{"z":9223372036854775808}}])");
    QTest::newRow("one past the smallest") << QByteArray(R"([{"name":"D","values":{"z":-9223372036854775809}}])");
    QTest::newRow("huge exponent") << QByteArray(R"([{"name":"D","values":{"z":1e300}}])");
    // 1e19 is whole but above kMax, which is about 9.22e18.
    QTest::newRow("ten to the nineteenth") << QByteArray(R"([{"name":"D","values":{"z":1e19}}])");
    QTest::newRow("twenty digits") << QByteArray(R"([{"name":"D","values":{"z":12345678901234567890}}])");
    // A double would round these to whole numbers.
    QTest::newRow("tiny fraction") << QByteArray(R"([{"name":"D","values":{"z":1.0000000000000001}}])");
    // 15e-1 is 1.5, a fraction written with a negative exponent. Compare 100e-2, which is 1 and is
    // accepted.
    QTest::newRow("negative exponent") << QByteArray(R"([{"name":"D","values":{"z":15e-1}}])");
    // The whole part is kMin, but the .5 makes this a fraction below the range.
    QTest::newRow("past the smallest, fraction")
        << QByteArray(R"([{"name":"D","values":{"z":-9223372036854775808.5}}])");
    // The grammar errors from here on are rejected, although looser number parsers take some of
    // them.
    QTest::newRow("plus sign") << QByteArray(R"([{"name":"D","values":{"z":+1}}])");
    QTest::newRow("leading zero") << QByteArray(R"([{"name":"D","values":{"z":01}}])");
    QTest::newRow("bare fraction") << QByteArray(R"([{"name":"D","values":{"z":.5}}])");
    QTest::newRow("dangling point") << QByteArray(R"([{"name":"D","values":{"z":1.}}])");
    QTest::newRow("dangling exponent") << QByteArray(R"([{"name":"D","values":{"z":1e}}])");
    QTest::newRow("hexadecimal") << QByteArray(R"([{"name":"D","values":{"z":0x10}}])");
    QTest::newRow("not a number") << QByteArray(R"([{"name":"D","values":{"z":NaN}}])");
    QTest::newRow("trailing comma") << QByteArray(R"([{"name":"D","values":{}},])");
    // A raw tab inside a string must be escaped, unlike the \t escape the writer emits.
    QTest::newRow("raw tab in name") << QByteArray("[{\"name\":\"a\tb\",\"values\":{}}]");
    QTest::newRow("short escape") << QByteArray(R"([{"name":"\u12","values":{}}])");
    QTest::newRow("unknown escape") << QByteArray(R"([{"name":"\x41","values":{}}])");
    QTest::newRow("surrogate in UTF-8") << QByteArray("[{\"name\":\"\xED\xA0\x80\",\"values\":{}}]");
    QTest::newRow("overlong UTF-8") << QByteArray("[{\"name\":\"\xC0\xAF\",\"values\":{}}]");
    // 100000 levels of nesting in an ignored member reject the document, where 100 levels are
    // accepted.
    QTest::newRow("too deep")
        << (R"([{"name":"n","values":{},"x":)" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}]");
    // A member that values never uses still fails the document when its number overflows or
    // underflows a double; 2e-324 lies below the smallest subnormal.
    QTest::newRow("other member past a double's range")
        << QByteArray(R"([{"name":"D","values":{},"x":{"y":12.5e50015425855399678}}])");
    QTest::newRow("other member below a double's range") << QByteArray(R"([{"name":"D","values":{},"x":[2e-324]}])");
    // The explicit length of 3 keeps the NUL inside the array; without it the byte would be cut
    // off and the document would be valid.
    QTest::newRow("trailing NUL") << QByteArray("[]\0", 3);
    // The good first and third presets are not returned: one bad element rejects all.
    QTest::newRow("one bad element among good ones")
        << QByteArray(R"([{"name":"A","values":{"x":1}},{"name":"B"},{"name":"C","values":{"x":3}}])");
}

void PresetDocumentTest::rejectsWholeDocument()
{
    QFETCH(QByteArray, document);

    QVERIFY(!decodePresetDocument(document));
}

void PresetDocumentTest::comparesNames_data()
{
    // Each row gives two names and whether they count as the same preset name.
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("equal");

    QTest::newRow("same") << "Desk" << "Desk" << true;
    // Canonical equivalents match: the composed and decomposed é here, and a precomposed Hangul
    // syllable against its three conjoining jamo in the next row.
    QTest::newRow("composed and decomposed") << kComposed << kDecomposed << true;
    QTest::newRow("Hangul syllable and jamo") << QStringLiteral("\uD55C") << QStringLiteral("\u1112\u1161\u11AB") << true;
    // Case, blanks and the kind of white space all make names differ.
    QTest::newRow("case") << "Desk" << "desk" << false;
    QTest::newRow("leading blank") << " Desk" << "Desk" << false;
    QTest::newRow("trailing blank") << "Desk " << "Desk" << false;
    QTest::newRow("tab for space") << "My\tDesk" << "My Desk" << false;
    // Compatibility forms look alike but are different texts.
    QTest::newRow("ligature") << QStringLiteral("\uFB01le") << "file" << false;
    // Two empty names are equal.
    QTest::newRow("empty") << "" << "" << true;
}

void PresetDocumentTest::comparesNames()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, equal);

    // Checked in both argument orders, so the comparison must be symmetric.
    QCOMPARE(presetNamesEqual(a, b), equal);
    QCOMPARE(presetNamesEqual(b, a), equal);
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, since nothing here needs widgets.
QTEST_GUILESS_MAIN(PresetDocumentTest)
#include "tst_presetdocument.moc"
