/*
 * Checks the XDG autostart login item against desktop entry files in a temporary configuration
 * directory: where the entry goes, what it holds, which existing entries count as switched on, how
 * failures are reported, and how the program path is escaped for Exec and TryExec. init() gives
 * each test an empty temporary directory, with m_autostart pointing at an autostart directory that
 * does not exist yet. readAll and write are small file helpers. Where desktop-file-validate is
 * installed, execValue also runs it on every entry it writes.
 */
#include "xdgautostartloginitem.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class TestLoginItem : public QObject {
    Q_OBJECT

private slots:
    void init();
    void registerAndUnregister();
    void switchedOffEntries_data();
    void switchedOffEntries();
    void failuresAreReported();
    void execValue_data();
    void execValue();
    void defaultDirectoryFollowsXdgConfigHome();

private:
    // Returns an empty array when the file cannot be opened, so checks on the contents fail
    // instead of erroring.
    static QByteArray readAll(const QString &path);
    // Creates the parent directories first; a failed open records a test failure.
    static void write(const QString &path, const QByteArray &contents);

    std::unique_ptr<QTemporaryDir> m_temp;
    QString m_autostart;
};

void TestLoginItem::init()
{
    m_temp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_temp->isValid());
    // Deliberately not created, so the first registerItem must create it.
    m_autostart = m_temp->filePath(QStringLiteral("config/autostart"));
}

QByteArray TestLoginItem::readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestLoginItem::write(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

void TestLoginItem::registerAndUnregister()
{
    XdgAutostartLoginItem item(m_autostart, QStringLiteral("/usr/bin/lumarel"));
    QCOMPARE(item.entryPath(), m_autostart + QStringLiteral("/lumarel.desktop"));
    QVERIFY(!item.isEnabled());

    // The autostart directory does not exist yet: registering creates it.
    QVERIFY(item.registerItem());
    QVERIFY(item.isEnabled());
    const QByteArray entry = readAll(item.entryPath());
    // The group header has to be the very first line.
    QVERIFY(entry.startsWith("[Desktop Entry]\n"));
    // Keys are matched between newlines so each is a whole line, not part of another.
    QVERIFY(entry.contains("\nType=Application\n"));
    QVERIFY(entry.contains("\nExec=/usr/bin/lumarel\n"));
    QVERIFY(!entry.contains("Hidden"));
    // Written through a temporary file and a rename: nothing else is left behind.
    QCOMPARE(QDir(m_autostart).entryList(QDir::Files), QStringList{QStringLiteral("lumarel.desktop")});

    // Registering while already on still succeeds.
    QVERIFY(item.registerItem());
    QVERIFY(item.isEnabled());

    QVERIFY(item.unregisterItem());
    QVERIFY(!item.isEnabled());
    QVERIFY(!QFile::exists(item.entryPath()));
    // Already off is not a failure.
    QVERIFY(item.unregisterItem());
}

void TestLoginItem::switchedOffEntries_data()
{
    // Each row is the whole entry text written before the item reads it, and whether it should
    // then count as enabled.
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<bool>("enabled");

    const QByteArray head = "[Desktop Entry]\nType=Application\nExec=lumarel\n";
    QTest::newRow("plain") << head << true;
    QTest::newRow("Hidden=true") << head + "Hidden=true\n" << false;
    // Spaces around the equals sign still count.
    QTest::newRow("Hidden = true, spaced") << head + "Hidden = true\n" << false;
    QTest::newRow("Hidden=false") << head + "Hidden=false\n" << true;
    QTest::newRow("GNOME switch off") << head + "X-GNOME-Autostart-enabled=false\n" << false;
    QTest::newRow("GNOME switch on") << head + "X-GNOME-Autostart-enabled=true\n" << true;
    // Keys count only inside the Desktop Entry group.
    QTest::newRow("Hidden in another group") << head + "[Desktop Action Quit]\nHidden=true\n" << true;
    // CRLF line ends are read like plain newlines.
    QTest::newRow("CRLF line ends") << QByteArray("[Desktop Entry]\r\nHidden=true\r\n") << false;
    // Users keep the entry an earlier version wrote, which had no TryExec.
    QTest::newRow("written before TryExec")
        << QByteArray("[Desktop Entry]\nType=Application\nName=Lumarel\n"
                      "Comment=USB webcam controls in the system tray\nExec=/usr/local/bin/lumarel\n"
                      "Icon=lumarel\nTerminal=false\nX-GNOME-Autostart-enabled=true\n")
        << true;
}

void TestLoginItem::switchedOffEntries()
{
    QFETCH(QByteArray, entry);
    QFETCH(bool, enabled);
    XdgAutostartLoginItem item(m_autostart, QStringLiteral("/usr/bin/lumarel"));
    // Overwrites the entry with the row's text before asking.
    write(item.entryPath(), entry);
    QCOMPARE(item.isEnabled(), enabled);

    // Turning it on again replaces a switched-off entry with an enabled one.
    QVERIFY(item.registerItem());
    QVERIFY(item.isEnabled());
}

void TestLoginItem::failuresAreReported()
{
    // A configuration directory below a regular file cannot be created, not
    // even by root (the tests run as root on CI).
    const QString file = m_temp->filePath(QStringLiteral("not-a-directory"));
    write(file, "x");
    XdgAutostartLoginItem blocked(file + QStringLiteral("/autostart"), QStringLiteral("/usr/bin/lumarel"));
    // Creating a directory below a regular file fails, so registering reports false and no entry
    // exists.
    QVERIFY(!blocked.registerItem());
    QVERIFY(!blocked.isEnabled());
    // Nothing is there to remove, which counts as already off.
    QVERIFY(blocked.unregisterItem());

    // Something that is not our file stands where the entry goes.
    XdgAutostartLoginItem occupied(m_autostart, QStringLiteral("/usr/bin/lumarel"));
    // A directory, with something inside, at the entry's own path: it can be neither replaced nor
    // removed.
    QVERIFY(QDir().mkpath(occupied.entryPath() + QStringLiteral("/inside")));
    QVERIFY(!occupied.registerItem());
    // Unlike a missing entry, one that cannot be removed is a failure.
    QVERIFY(!occupied.unregisterItem());
    QVERIFY(!occupied.isEnabled());

    // A line break would split the entry's Exec line.
    XdgAutostartLoginItem broken(m_autostart + QStringLiteral("2"), QStringLiteral("/opt/a\nb/lumarel"));
    // Refused instead of writing an entry whose Exec line the newline would cut.
    QVERIFY(!broken.registerItem());
    QVERIFY(!broken.isEnabled());
}

void TestLoginItem::execValue_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("exec");
    // TryExec is a plain string: no quoting, no field codes, only the
    // format's escapes.
    QTest::addColumn<QString>("tryExec");

    QTest::newRow("plain") << QStringLiteral("/usr/bin/lumarel") << QStringLiteral("/usr/bin/lumarel")
                           << QStringLiteral("/usr/bin/lumarel");
    // A space makes Exec quote the whole path; TryExec keeps it as is.
    QTest::newRow("space") << QStringLiteral("/opt/My Apps/lumarel") << QStringLiteral("\"/opt/My Apps/lumarel\"")
                           << QStringLiteral("/opt/My Apps/lumarel");
    // Inside quotes a dollar sign gets a backslash, and the format's own escaping doubles that
    // backslash: the file holds two backslashes and then the dollar sign.
    QTest::newRow("dollar") << QStringLiteral("/opt/a$b/lumarel") << QStringLiteral("\"/opt/a\\\\$b/lumarel\"")
                            << QStringLiteral("/opt/a$b/lumarel");
    // The double quote is escaped the same way as the dollar sign.
    QTest::newRow("double quote") << QStringLiteral("/opt/a\"b/lumarel") << QStringLiteral("\"/opt/a\\\\\"b/lumarel\"")
                                  << QStringLiteral("/opt/a\"b/lumarel");
    // One backslash becomes four in Exec, once for the quoting and again for the format, but two
    // in TryExec, which gets only the format's escape.
    QTest::newRow("backslash") << QStringLiteral("/opt/a\\b/lumarel") << QStringLiteral("\"/opt/a\\\\\\\\b/lumarel\"")
                               << QStringLiteral("/opt/a\\\\b/lumarel");
    // A tab forces quoting in Exec and is written as the format's backslash-t escape in both keys.
    QTest::newRow("tab") << QStringLiteral("/opt/a\tb/lumarel") << QStringLiteral("\"/opt/a\\tb/lumarel\"")
                         << QStringLiteral("/opt/a\\tb/lumarel");
    // Percent starts field codes in Exec, so it is doubled there without quoting; TryExec keeps a
    // single one.
    QTest::newRow("percent") << QStringLiteral("/opt/100%/lumarel") << QStringLiteral("/opt/100%%/lumarel")
                             << QStringLiteral("/opt/100%/lumarel");
    // Every percent sign is doubled, so neither pair can be read as a field code.
    QTest::newRow("placeholder-like") << QStringLiteral("/opt/%2%1/lumarel") << QStringLiteral("/opt/%%2%%1/lumarel")
                                      << QStringLiteral("/opt/%2%1/lumarel");
    // Non-ASCII characters are written as UTF-8 without escapes.
    QTest::newRow("non-ASCII") << QStringLiteral("/home/zoë/lumarel") << QStringLiteral("/home/zoë/lumarel")
                               << QStringLiteral("/home/zoë/lumarel");
}

void TestLoginItem::execValue()
{
    QFETCH(QString, program);
    QFETCH(QString, exec);
    QFETCH(QString, tryExec);
    // The static conversion is checked first, then that registering writes the same value.
    QCOMPARE(XdgAutostartLoginItem::execValue(program), exec);

    XdgAutostartLoginItem item(m_autostart, program);
    QVERIFY(item.registerItem());
    const QByteArray entry = readAll(item.entryPath());
    // The entry text becomes the failure message.
    QVERIFY2(entry.contains("\nExec=" + exec.toUtf8() + "\n"), entry.constData());
    QVERIFY2(entry.contains("\nTryExec=" + tryExec.toUtf8() + "\n"), entry.constData());

    // The desktops' own checker, where it is installed, agrees on the escapes.
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        return;
    QProcess check;
    // Merged so a complaint on either channel is caught.
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(validator, {item.entryPath()});
    QVERIFY(check.waitForFinished(30000));
    const QByteArray complaints = check.readAll();
    // Passes only with exit code 0 and no output at all, so a mere warning fails too.
    QVERIFY2(check.exitCode() == 0 && complaints.isEmpty(), complaints.constData());
}

void TestLoginItem::defaultDirectoryFollowsXdgConfigHome()
{
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", m_temp->path().toUtf8());
    // The autostart directory sits directly under XDG_CONFIG_HOME.
    QCOMPARE(XdgAutostartLoginItem::defaultDirectory(), m_temp->path() + QStringLiteral("/autostart"));
    // The platform's item is this one there, starting the program it is given.
    const std::unique_ptr<LoginItem> item = makeLoginItem(QStringLiteral("/opt/lumarel/bin/lumarel"));
    QVERIFY(item->registerItem());
    QVERIFY(item->isEnabled());
    QVERIFY(readAll(m_temp->filePath(QStringLiteral("autostart/lumarel.desktop")))
                .contains("\nExec=/opt/lumarel/bin/lumarel\n"));
    // Put back so later tests see the variable as before.
    qputenv("XDG_CONFIG_HOME", saved);
}

QTEST_GUILESS_MAIN(TestLoginItem)
#include "tst_loginitem.moc"
