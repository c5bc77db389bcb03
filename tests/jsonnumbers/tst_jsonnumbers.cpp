// Exact JSON numbers: which tokens are whole signed 64-bit values, and the
// rewrite that keeps Qt's reader from rounding one into range.
#include "jsonnumbers.h"

#include <QTest>

#include <limits>

using namespace JsonNumbers;

class TestJsonNumbers : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the input bytes, how many of them readNumberToken should consume (or -1 when
    // it returns no token at all), and what exactInteger should make of that token: a qint64 when
    // the number is whole and in range, empty otherwise.
    void tokens_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("consumed"); // -1: no token there
        QTest::addColumn<std::optional<qint64>>("value");
        const std::optional<qint64> none;
        constexpr qint64 kMax = std::numeric_limits<qint64>::max();
        constexpr qint64 kMin = std::numeric_limits<qint64>::min();
        QTest::newRow("zero") << QByteArray("0") << 1 << std::optional<qint64>(0);
        QTest::newRow("negative zero") << QByteArray("-0") << 2 << std::optional<qint64>(0);
        // Trailing zeros after the dot do not make a fraction: 5.000 counts as the whole number 5,
        // and all five characters belong to the token.
        QTest::newRow("whole fraction") << QByteArray("5.000") << 5 << std::optional<qint64>(5);
        // The exponent moves the decimal point: 1.5 shifted one place gives 15, so a token with a
        // dot can still be whole.
        QTest::newRow("exponent") << QByteArray("1.5E+1") << 6 << std::optional<qint64>(15);
        // A negative exponent can also give a whole number: -100 shifted two places down is -1.
        QTest::newRow("negative exponent") << QByteArray("-100e-2") << 7 << std::optional<qint64>(-1);
        QTest::newRow("largest") << QByteArray("9223372036854775807") << 19 << std::optional<qint64>(kMax);
        QTest::newRow("smallest") << QByteArray("-9223372036854775808") << 20 << std::optional<qint64>(kMin);
        // Range and token length are separate: one past the largest value is still read as a
        // 19-character token, but exactInteger gives nothing for it.
        QTest::newRow("one past largest") << QByteArray("9223372036854775808") << 19 << none;
        QTest::newRow("one past smallest") << QByteArray("-9223372036854775809") << 20 << none;
        // Traced: the digits 92233720368547758 with the point after the first one and exponent 18
        // give 9223372036854775800 exactly. The row checks that the value comes from the digits
        // and not from a rounded double.
        QTest::newRow("exact where a double rounds")
            << QByteArray("9.2233720368547758e18") << 21 << std::optional<qint64>(9223372036854775800);
        QTest::newRow("fraction") << QByteArray("1.5") << 3 << none;
        QTest::newRow("tiny") << QByteArray("1e-1") << 4 << none;
        // An exponent too large for any integer type still ends in a full 22-character token and
        // an empty value, not an overflow.
        QTest::newRow("huge exponent") << QByteArray("1e99999999999999999999") << 22 << none;
        // A zero mantissa stays zero whatever the exponent, so the huge exponent here still yields
        // 0.
        QTest::newRow("zero, huge exponent") << QByteArray("0e99999999999") << 13 << std::optional<qint64>(0);
        // The token ends at the first character that cannot continue a number, and pos is left on
        // the comma.
        QTest::newRow("stops at the next character") << QByteArray("12,3") << 2 << std::optional<qint64>(12);
        // JSON allows no leading zeros, so the token is only "0" and the following "1" is left
        // unread.
        QTest::newRow("leading zero ends the token") << QByteArray("01") << 1 << std::optional<qint64>(0);
        // From here on, malformed numbers give no token at all rather than a shorter valid prefix:
        // "1." is not read as 1.
        QTest::newRow("sign alone") << QByteArray("-") << -1 << none;
        QTest::newRow("plus sign") << QByteArray("+1") << -1 << none;
        QTest::newRow("dot without digits") << QByteArray("1.") << -1 << none;
        QTest::newRow("leading dot") << QByteArray(".5") << -1 << none;
        QTest::newRow("exponent without digits") << QByteArray("1e+") << -1 << none;
    }
    // readNumberToken advances pos past what it read, so the consumed count is the distance pos
    // moved from the start of the text.
    void tokens()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, consumed);
        QFETCH(std::optional<qint64>, value);
        const char *pos = text.constData();
        const std::optional<NumberToken> token = readNumberToken(pos, text.constEnd());
        QCOMPARE(token.has_value(), consumed >= 0);
        // With no token there is no position or value to check.
        if (!token)
            return;
        QCOMPARE(pos - text.constData(), consumed);
        QCOMPARE(exactInteger(*token), value);
    }

    // exactIntegersOnly rewrites number tokens outside strings: a whole in-range value becomes its
    // plain decimal form and any other number becomes null, leaving all other bytes as they were.
    void rewrite_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("rewritten");
        QTest::newRow("plain decimal") << QByteArray(R"({"a":1.0,"b":-2E1,"c":-0})")
                                       << QByteArray(R"({"a":1,"b":-20,"c":0})");
        // 1e400 gives null like the other two: too large for qint64 is enough, whatever a double
        // could hold.
        QTest::newRow("not whole or too large")
            << QByteArray("[1.5, 9223372036854775808, 1e400]") << QByteArray("[null, null, null]");
        // The escaped quote keeps the reader inside the second string, so "2.5" there is not
        // touched while 3.0 after it is.
        QTest::newRow("strings untouched") << QByteArray("[\"1.5\", \"a\\\"2.5\", 3.0]")
                                           << QByteArray("[\"1.5\", \"a\\\"2.5\", 3]");
        // Each of these stays as written, including 01 and 1-2, where a valid token is followed
        // straight away by more number characters, so the Qt reader still meets the original text.
        QTest::newRow("malformed left for Qt") << QByteArray("[1., .5, 01, 1-2, -]")
                                               << QByteArray("[1., .5, 01, 1-2, -]");
        // A letter cannot start a number, so e5 is not read as an exponent.
        QTest::newRow("words untouched") << QByteArray("[true, null, e5]") << QByteArray("[true, null, e5]");
        // Once a string is opened and never closed, everything after the quote counts as string
        // content.
        QTest::newRow("unclosed string") << QByteArray("[\"abc 1.5") << QByteArray("[\"abc 1.5");
    }
    void rewrite()
    {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, rewritten);
        QCOMPARE(exactIntegersOnly(json), rewritten);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication; these tests use no widgets.
QTEST_GUILESS_MAIN(TestJsonNumbers)
#include "tst_jsonnumbers.moc"
