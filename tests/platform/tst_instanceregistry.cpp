/*
 * Runs the instance probe as separate processes, each with XDG_RUNTIME_DIR pointed into a
 * temporary directory, and checks how copies of the program find each other and ask older ones to
 * quit through the registry's socket directory. start() launches a probe, collects the names it
 * printed as asked and the entry name it printed as ready, then waits until the clock has passed
 * that entry's millisecond. init() gives each test an empty temporary directory, and cleanup()
 * kills every probe handed to m_leftovers so none keeps running past its test. Other tests call
 * LocalSocketRegistry directly for the directory's mode and location, stale sockets and malformed
 * requests.
 */
#include "localsocketregistry.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Upper bound both for a probe to print its ready line and for an asked copy to exit; probes start
// as full processes, so this is generous.
constexpr int kStartTimeoutMs = 20000;

// One running probe: a stand-in copy of the application.
struct Copy {
    // Held by unique_ptr so a test can move the process into m_leftovers and let it outlive the
    // Copy.
    std::unique_ptr<QProcess> process;
    // Empty when the probe never printed its ready line; start() reads a millisecond count from
    // the part before the first dash.
    QString entryName;
    // In the order the probe printed them, which is the order it asked.
    QStringList asked;

    qint64 pid() const { return process->processId(); }
};

// lstat reports a symbolic link's own mode rather than its target's; the result keeps only the
// permission bits, or is -1 when the path does not exist.
int modeOf(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

// A socket file whose listener is gone, as a crashed copy leaves it.
bool makeStaleSocket(const QString &path)
{
    // Binding creates the socket file; closing without ever listening leaves the file behind with
    // nobody accepting on it, so connecting to it fails.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // qstrncpy stops at the size of sun_path and always terminates the string, so a longer path is
    // cut short.
    qstrncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path);
    // bind fails if something already exists at the path, so the helper never replaces an existing
    // file.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

} // namespace

class TestInstanceRegistry : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void privateDirectory();
    void defaultDirectory();
    void newerCopyAsksOlderToQuit();
    void olderCopiesAreAskedOldestFirst();
    void otherUsersCopiesAreUntouched();
    void staleEntriesAreRemoved();
    void requestsFromStrangersAreIgnored();

private:
    Copy start(const QString &runtimeDir, const QStringList &arguments = {});
    static QStringList outputLines(QProcess &process);

    // Replaced in init, which removes the previous test's directory with the old QTemporaryDir.
    std::unique_ptr<QTemporaryDir> m_temp;
    // What probes get as XDG_RUNTIME_DIR; the registry's own directory is a subdirectory of it.
    QString m_runtime;
    std::vector<std::unique_ptr<QProcess>> m_leftovers;
};

void TestInstanceRegistry::init()
{
    m_temp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_temp->isValid());
    m_runtime = m_temp->filePath(QStringLiteral("run"));
    QVERIFY(QDir().mkpath(m_runtime));
}

void TestInstanceRegistry::cleanup()
{
    // Killing and then waiting reaps each process before its QProcess is destroyed by clear().
    for (auto &process : m_leftovers) {
        if (process && process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished();
        }
    }
    m_leftovers.clear();
}

Copy TestInstanceRegistry::start(const QString &runtimeDir, const QStringList &arguments)
{
    Copy copy;
    copy.process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    copy.process->setProcessEnvironment(environment);
    copy.process->start(QStringLiteral(PROBE_PATH), arguments);
    // One deadline covers all reads, so a chatty probe cannot stretch the total wait.
    QDeadlineTimer deadline(kStartTimeoutMs);
    while (!deadline.hasExpired()) {
        // Blocks only when no whole line is buffered yet; if the probe ends or time runs out the
        // loop stops with entryName still empty, which the callers' checks catch.
        if (!copy.process->canReadLine() && !copy.process->waitForReadyRead(int(deadline.remainingTime())))
            break;
        const QString line = QString::fromUtf8(copy.process->readLine()).trimmed();
        // Both prefixes are six characters long, hence mid(6).
        if (line.startsWith(QStringLiteral("asked ")))
            copy.asked.append(line.mid(6));
        if (line.startsWith(QStringLiteral("ready "))) {
            copy.entryName = line.mid(6);
            break;
        }
    }
    // Whatever registers after this copy must be newer, as it is in life: on
    // a loaded machine both could otherwise share a millisecond, and the tie
    // then goes by process id.
    const qint64 startedMs = copy.entryName.section(u'-', 0, 0).toLongLong();
    // Example: entry "1000-42" gives startedMs 1000, so this sleeps until the clock reads 1001. An
    // empty entry name gives 0 and the loop ends at once.
    while (QDateTime::currentMSecsSinceEpoch() <= startedMs)
        QTest::qSleep(1);
    return copy;
}

QStringList TestInstanceRegistry::outputLines(QProcess &process)
{
    // Reads what is left after start() consumed lines up to ready; SkipEmptyParts drops the empty
    // piece after the final newline.
    return QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

void TestInstanceRegistry::privateDirectory()
{
    // Created private when missing.
    const QString fresh = m_temp->filePath(QStringLiteral("fresh"));
    QVERIFY(LocalSocketRegistry::preparePrivateDirectory(fresh));
    // Owner read, write and search only.
    QCOMPARE(modeOf(fresh), 0700);

    // An existing directory of ours is made private.
    const QString open = m_temp->filePath(QStringLiteral("open"));
    QVERIFY(QDir().mkpath(open));
    // Widened first, so the next check proves preparePrivateDirectory narrows an existing
    // directory.
    QVERIFY(::chmod(QFile::encodeName(open).constData(), 0755) == 0);
    QVERIFY(LocalSocketRegistry::preparePrivateDirectory(open));
    QCOMPARE(modeOf(open), 0700);

    // A link or a file in its place is refused, and the link's target untouched.
    const QString link = m_temp->filePath(QStringLiteral("link"));
    QVERIFY(QFile::link(open, link));
    QVERIFY(::chmod(QFile::encodeName(open).constData(), 0755) == 0);
    QVERIFY(!LocalSocketRegistry::preparePrivateDirectory(link));
    // modeOf uses lstat on the real directory: still 0755 shows no chmod went through the link.
    QCOMPARE(modeOf(open), 0755);
    const QString file = m_temp->filePath(QStringLiteral("file"));
    QFile(file).open(QIODevice::WriteOnly);
    QVERIFY(!LocalSocketRegistry::preparePrivateDirectory(file));

    // Then this copy stays out of the registry instead of using the place.
    LocalSocketRegistry registry(file + QStringLiteral("/lumarel"));
    // Its directory sits below a regular file and cannot be prepared, so registering fails and
    // there is nobody to ask.
    QVERIFY(!registry.registerThisCopy());
    QVERIFY(registry.askOlderCopiesToQuit().isEmpty());

    // A directory of another user is never used (only root can make one here).
    const QString foreign = m_temp->filePath(QStringLiteral("foreign"));
    QVERIFY(QDir().mkpath(foreign));
    // Giving the directory to another owner works only with privilege; without it the rest of this
    // test is skipped.
    if (::chown(QFile::encodeName(foreign).constData(), 65534, 65534) != 0)
        QSKIP("changing a directory's owner needs root");
    QVERIFY(!LocalSocketRegistry::preparePrivateDirectory(foreign));
}

void TestInstanceRegistry::defaultDirectory()
{
    // Saved here and put back at the end so later tests see the variable as it was.
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", m_runtime.toUtf8());
    QCOMPARE(LocalSocketRegistry::defaultDirectory(), m_runtime + QStringLiteral("/lumarel"));

    // Temp path plus the effective uid, so each user gets a directory of their own.
    const QString fallback = QDir::tempPath() + QStringLiteral("/lumarel-%1").arg(::geteuid());
    qunsetenv("XDG_RUNTIME_DIR");
    QCOMPARE(LocalSocketRegistry::defaultDirectory(), fallback);
    // A relative value is treated as if the variable were missing.
    qputenv("XDG_RUNTIME_DIR", "relative/dir");
    QCOMPARE(LocalSocketRegistry::defaultDirectory(), fallback);
    qputenv("XDG_RUNTIME_DIR", saved);
}

void TestInstanceRegistry::newerCopyAsksOlderToQuit()
{
    Copy older = start(m_runtime);
    QVERIFY2(!older.entryName.isEmpty(), "the older copy did not start");
    // Each live copy shows up as a socket file named after its entry inside the registry
    // directory.
    const QString olderSocket = m_runtime + QStringLiteral("/lumarel/") + older.entryName;
    QVERIFY(QFileInfo::exists(olderSocket));
    // Created owner-only by the first probe to register.
    QCOMPARE(modeOf(m_runtime + QStringLiteral("/lumarel")), 0700);

    Copy newer = start(m_runtime);
    QVERIFY2(!newer.entryName.isEmpty(), "the newer copy did not start");
    // Exactly the one older copy, and nothing else.
    QCOMPARE(newer.asked, QStringList{older.entryName});

    QVERIFY(older.process->waitForFinished(kStartTimeoutMs));
    QCOMPARE(older.process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(older.process->exitCode(), 0);
    // The only output after ready; the pid in it shows the older copy learns which process asked
    // it.
    QCOMPARE(outputLines(*older.process), QStringList{QStringLiteral("quit requested by %1").arg(newer.pid())});
    // An ordinary quit takes the entry away with it.
    QVERIFY(!QFileInfo::exists(olderSocket));

    QCOMPARE(newer.process->state(), QProcess::Running);
    // Left running; cleanup kills it.
    m_leftovers.push_back(std::move(newer.process));
}

void TestInstanceRegistry::olderCopiesAreAskedOldestFirst()
{
    // --no-ask keeps the second copy from asking the first to quit, so two older copies stay
    // registered.
    Copy first = start(m_runtime, {QStringLiteral("--no-ask")});
    Copy second = start(m_runtime, {QStringLiteral("--no-ask")});
    QVERIFY(!first.entryName.isEmpty() && !second.entryName.isEmpty());
    QCOMPARE(second.process->state(), QProcess::Running);

    Copy newest = start(m_runtime);
    // Oldest first; start() guarantees the two entries have different millisecond stamps, so their
    // order does not fall back to process ids.
    QCOMPARE(newest.asked, (QStringList{first.entryName, second.entryName}));
    QVERIFY(first.process->waitForFinished(kStartTimeoutMs));
    QVERIFY(second.process->waitForFinished(kStartTimeoutMs));
    QCOMPARE(first.process->exitCode(), 0);
    QCOMPARE(second.process->exitCode(), 0);
    QCOMPARE(newest.process->state(), QProcess::Running);
    m_leftovers.push_back(std::move(newest.process));
}

void TestInstanceRegistry::otherUsersCopiesAreUntouched()
{
    // Another user's session has a runtime directory of its own.
    const QString otherRuntime = m_temp->filePath(QStringLiteral("other-user-run"));
    QVERIFY(QDir().mkpath(otherRuntime));
    // A different runtime directory means a different registry directory, which our copy never
    // looks in.
    Copy theirs = start(otherRuntime);
    QVERIFY(!theirs.entryName.isEmpty());

    Copy ours = start(m_runtime);
    QVERIFY(!ours.entryName.isEmpty());
    QVERIFY(ours.asked.isEmpty());
    QVERIFY(QFileInfo::exists(otherRuntime + QStringLiteral("/lumarel/") + theirs.entryName));
    // False after 300 ms means their copy is still running.
    QVERIFY(!theirs.process->waitForFinished(300));
    QVERIFY(outputLines(*theirs.process).isEmpty());
    m_leftovers.push_back(std::move(theirs.process));
    m_leftovers.push_back(std::move(ours.process));
}

void TestInstanceRegistry::staleEntriesAreRemoved()
{
    const QString directory = m_runtime + QStringLiteral("/lumarel");
    // Prepared before any probe runs so the stale sockets can be placed in it.
    QVERIFY(LocalSocketRegistry::preparePrivateDirectory(directory));
    // Older and newer than the new copy: a crashed copy's socket goes either way.
    const QString olderStale = directory + QStringLiteral("/00000000000001-999999");
    const QString newerStale = directory + QStringLiteral("/99999999999999-999998");
    const QString unrelated = directory + QStringLiteral("/notes.txt");
    // Neither has a listener, so connecting to either fails.
    QVERIFY(makeStaleSocket(olderStale));
    QVERIFY(makeStaleSocket(newerStale));
    QFile(unrelated).open(QIODevice::WriteOnly);

    Copy copy = start(m_runtime);
    QVERIFY(!copy.entryName.isEmpty());
    // Stale entries are removed without being asked.
    QVERIFY(copy.asked.isEmpty());
    QVERIFY(!QFileInfo::exists(olderStale));
    QVERIFY(!QFileInfo::exists(newerStale));
    // A file whose name is not shaped like an entry is left alone.
    QVERIFY(QFileInfo::exists(unrelated));
    m_leftovers.push_back(std::move(copy.process));
}

void TestInstanceRegistry::requestsFromStrangersAreIgnored()
{
    Copy older = start(m_runtime);
    QVERIFY(!older.entryName.isEmpty());
    const QString directory = m_runtime + QStringLiteral("/lumarel");
    const QString olderSocket = directory + QStringLiteral("/") + older.entryName;

    // Each call opens a fresh connection, writes and disconnects; a QVERIFY failing inside the
    // lambda only returns from the lambda, so the failure is recorded and the test carries on.
    const auto send = [&](const QByteArray &bytes) {
        QLocalSocket socket;
        socket.connectToServer(olderSocket);
        QVERIFY(socket.waitForConnected(5000));
        socket.write(bytes);
        QVERIFY(socket.waitForBytesWritten(5000));
        socket.disconnectFromServer();
    };
    // The test process's own pid, so the sender matches the pid in these messages and only another
    // rule can reject them.
    const QByteArray ownPid = QByteArray::number(QCoreApplication::applicationPid());
    // Not the quit format at all.
    send("hello\n");
    // 4096 bytes with no line end.
    send(QByteArray(4096, 'x'));
    // Right form, newer name, sender's pid, but without a newline it is never a complete request.
    send("lumarel-quit 99999999999999-" + ownPid); // no line end
    // A newer name whose pid is not the sender's.
    send("lumarel-quit 99999999999999-" + QByteArray::number(older.pid()) + '\n');
    // An older name than the receiver's.
    send("lumarel-quit 00000000000001-" + ownPid + '\n');

    // A registered, newer entry of the same user, but not a copy of the same
    // program (this test is not the probe).
    LocalSocketRegistry stranger(directory);
    // Registers in the same directory from this test process, which is not a probe.
    QVERIFY(stranger.registerThisCopy());
    // The stranger does ask; the older copy must ignore it.
    QCOMPARE(stranger.askOlderCopiesToQuit(), QStringList{older.entryName});

    // Still running after half a second and has printed nothing.
    QVERIFY(!older.process->waitForFinished(500));
    QVERIFY(outputLines(*older.process).isEmpty());

    // It still listens: a real newer copy gets it to quit, once.
    Copy newer = start(m_runtime);
    // contains, not equality: the stranger's entry is still registered and older than this copy,
    // so it is asked as well.
    QVERIFY(newer.asked.contains(older.entryName));
    QVERIFY(older.process->waitForFinished(kStartTimeoutMs));
    // Exactly one line: none of the earlier requests left any trace.
    QCOMPARE(outputLines(*older.process), QStringList{QStringLiteral("quit requested by %1").arg(newer.pid())});
    m_leftovers.push_back(std::move(newer.process));
}

// Runs without a GUI application object.
QTEST_GUILESS_MAIN(TestInstanceRegistry)
#include "tst_instanceregistry.moc"
