#include "TestMain.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>

// These cases run the built program itself, from a fresh folder of its own,
// and drive it as a user would: through the window manager, with the keys.
namespace {

constexpr int toolTimeout = 20000;
constexpr int windowTimeout = 60000;

// Runs one of the display's command line tools to its end, never longer than
// the time limit, and gives its standard output. A tool that walks the
// windows dies of an X error when one of them goes away under it, as the
// program's windows do while they open and close: such a run is repeated.
QString runTool(const QString &program, const QStringList &arguments)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        QProcess tool;
        tool.start(program, arguments);
        if (!tool.waitForFinished(toolTimeout)) {
            tool.kill();
            tool.waitForFinished();
            return {};
        }
        if (!tool.readAllStandardError().contains("X Error"))
            return QString::fromUtf8(tool.readAllStandardOutput());
    }
    return {};
}

QString windowName(const QString &window)
{
    return runTool("xdotool", {"getwindowname", window}).trimmed();
}

// The client area of a window, in root coordinates.
QRect clientGeometry(const QString &window)
{
    const QString info = runTool("xwininfo", {"-id", window});
    auto number = [&](const char *label) {
        const QRegularExpression pattern(QString(label) + R"(:\s+(-?\d+))");
        return pattern.match(info).captured(1).toInt();
    };
    return {number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"),
            number("Height")};
}

// The window manager's decoration around a client: left, right, top, bottom.
QList<int> frameExtents(const QString &window)
{
    const QString text = runTool("xprop", {"-id", window, "_NET_FRAME_EXTENTS"});
    QList<int> extents;
    for (const QString &part : text.section('=', 1).split(',', Qt::SkipEmptyParts))
        extents << part.trimmed().toInt();
    return extents;
}

QRect workArea()
{
    const QString text = runTool("xprop", {"-root", "_NET_WORKAREA"});
    const QStringList parts = text.section('=', 1).split(',', Qt::SkipEmptyParts);
    if (parts.size() < 4)
        return {};
    return {parts[0].trimmed().toInt(), parts[1].trimmed().toInt(), parts[2].trimmed().toInt(),
            parts[3].trimmed().toInt()};
}

bool isMaximised(const QString &window)
{
    const QString state = runTool("xprop", {"-id", window, "_NET_WM_STATE"});
    return state.contains("_NET_WM_STATE_MAXIMIZED_VERT") && state.contains("_NET_WM_STATE_MAXIMIZED_HORZ");
}

void writeExecutable(const QString &path, const QByteArray &text)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(text);
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
}

QByteArray shellQuoted(const QString &path)
{
    Q_ASSERT(!path.contains('\''));
    return "'" + path.toUtf8() + "'";
}

QStringList filesNamed(const QString &name, const QString &folder)
{
    QStringList found;
    QDirIterator files(folder, {name}, QDir::AllEntries | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (files.hasNext())
        found << files.next();
    return found;
}

// The program as its user has it: a folder of its own holding the program
// and its engine module, and whatever else the case puts beside them.
class ProgramRun {
public:
    explicit ProgramRun(const QString &folderName = "Plenvar")
    {
        folder = base.filePath(folderName);
        cwd = base.filePath("cwd");
        QDir().mkpath(folder);
        QDir().mkpath(cwd);
        for (const QString &file : {QString("plenvar"), QString("libplenvar-webengine.so")}) {
            QVERIFY2(QFile::copy(QString(PLENVAR_PROGRAM_DIR) + "/" + file, folder + "/" + file),
                     qPrintable(file));
        }
    }

    ~ProgramRun()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(toolTimeout);
        }
    }

    // The environment of a run that reaches no network: every host name
    // fails to resolve at once, so the registration page fails the same way
    // on every machine.
    static QProcessEnvironment offline()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QTWEBENGINE_CHROMIUM_FLAGS",
                           environment.value("QTWEBENGINE_CHROMIUM_FLAGS")
                               + R"( --host-resolver-rules="MAP * ~NOTFOUND")");
        return environment;
    }

    void start(const QProcessEnvironment &environment = offline())
    {
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(cwd);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(folder + "/plenvar", {});
        QVERIFY2(process.waitForStarted(toolTimeout), qPrintable(process.errorString()));
    }

    // The process's mapped top-level windows.
    QStringList windows()
    {
        const QString pid = QString::number(process.processId());
        return runTool("xdotool", {"search", "--onlyvisible", "--pid", pid}).split('\n', Qt::SkipEmptyParts);
    }

    QString titleWindow()
    {
        for (const QString &window : windows()) {
            if (windowName(window) == "Plenvar")
                return window;
        }
        return {};
    }

    QString waitForTitleWindow()
    {
        QString window;
        if (!QTest::qWaitFor([&] { return !(window = titleWindow()).isEmpty(); }, windowTimeout))
            return {};
        return window;
    }

    // Brings the window to the front, as a click on it would, and types there.
    static void typeInto(const QString &window, const QString &keys)
    {
        runTool("xdotool", {"windowactivate", "--sync", window});
        runTool("xdotool", {"key", "--clearmodifiers", keys});
    }

    bool hasEnded() { return process.state() == QProcess::NotRunning || process.waitForFinished(0); }

    QTemporaryDir base;
    QString folder;
    QString cwd;
    QProcess process;
};

} // namespace

class EndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void startShowsTitleWindowCentredAtItsClientSize();
    void quitEndsTheProgramWithExitCodeZero();
    void playStartsExactlyTheGameAndLeavesIt_data();
    void playStartsExactlyTheGameAndLeavesIt();
    void playWithoutGameEndsQuietly();
    void registerOpensMaximisedFrameThatOutlivesTitleWindow();
};

void EndToEndTest::startShowsTitleWindowCentredAtItsClientSize()
{
    ProgramRun run;
    run.start();
    const QString title = run.waitForTitleWindow();
    QVERIFY(!title.isEmpty());
    QCOMPARE(run.windows().size(), 1);

    QCOMPARE(clientGeometry(title).size(), QSize(639, 479));

    // The window with its decoration is centred on the screen; the program
    // centres it again once the window manager has framed it.
    const QPointF screenCentre = QRectF(workArea()).center();
    QRect outer;
    auto isCentred = [&] {
        const QList<int> extents = frameExtents(title);
        if (extents.size() != 4)
            return false;
        outer = clientGeometry(title).adjusted(-extents[0], -extents[2], extents[1], extents[3]);
        const QPointF offset = QRectF(outer).center() - screenCentre;
        return qAbs(offset.x()) <= 1 && qAbs(offset.y()) <= 1;
    };
    QVERIFY2(QTest::qWaitFor(isCentred, windowTimeout),
             qPrintable(QString("window at %1,%2").arg(outer.x()).arg(outer.y())));
    QCOMPARE(clientGeometry(title).size(), QSize(639, 479));
}

void EndToEndTest::quitEndsTheProgramWithExitCodeZero()
{
    ProgramRun run;
    run.start();
    const QString title = run.waitForTitleWindow();
    QVERIFY(!title.isEmpty());

    ProgramRun::typeInto(title, "alt+q");
    QVERIFY(run.process.waitForFinished(windowTimeout));
    QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process.exitCode(), 0);
}

void EndToEndTest::playStartsExactlyTheGameAndLeavesIt_data()
{
    QTest::addColumn<QString>("folderName");
    QTest::newRow("blanks") << "My Games/Plenvar  Deluxe";
    QTest::newRow("single quote") << "Rick's Plenvar";
    QTest::newRow("double quote") << "The \"Plenvar\" Game";
    QTest::newRow("semicolon") << "Plenvar;touch pwned";
    QTest::newRow("ampersand") << "Plenvar & touch pwned &";
    QTest::newRow("command substitution") << "$(touch pwned)";
    QTest::newRow("backquotes") << "`touch pwned`";
    QTest::newRow("non-ASCII letters") << "Spiele für Ärger";
}

void EndToEndTest::playStartsExactlyTheGameAndLeavesIt()
{
    QFETCH(QString, folderName);
    ProgramRun run(folderName);
    const QString marks = run.base.filePath("marks");
    QVERIFY(QDir().mkpath(marks));
    const QString started = marks + "/started";
    const QString finished = marks + "/finished";
    const QString go = marks + "/go";
    const QString decoyRan = marks + "/decoy";

    // The game records how it was started, then waits for the test's word
    // before it finishes, which shows that it goes on running after the
    // launcher has gone. It gives up after a minute, or once the test's
    // folder is gone.
    const QString game = run.folder + "/drelk.exe";
    writeExecutable(game, "#!/bin/sh\n"
                          "printf '%s\\n' \"$0\" \"$#\" \"$@\" > " + shellQuoted(started + ".part") + "\n"
                          "mv " + shellQuoted(started + ".part") + " " + shellQuoted(started) + "\n"
                          "i=0\n"
                          "while [ ! -e " + shellQuoted(go) + " ] && [ -d " + shellQuoted(marks) + " ] && [ $i -lt 600 ]; do\n"
                          "    sleep 0.1; i=$((i+1))\n"
                          "done\n"
                          "touch " + shellQuoted(finished) + "\n");
    // Files of the same name where a search of PATH or the working folder
    // would find them.
    const QString decoys = run.base.filePath("decoys");
    QVERIFY(QDir().mkpath(decoys));
    const QByteArray decoy = "#!/bin/sh\ntouch " + shellQuoted(decoyRan) + "\n";
    writeExecutable(decoys + "/drelk.exe", decoy);
    writeExecutable(run.cwd + "/drelk.exe", decoy);
    QProcessEnvironment environment = ProgramRun::offline();
    environment.insert("PATH", decoys + ":" + environment.value("PATH"));

    run.start(environment);
    const QString title = run.waitForTitleWindow();
    QVERIFY(!title.isEmpty());
    ProgramRun::typeInto(title, "alt+p");

    QVERIFY(run.process.waitForFinished(windowTimeout));
    QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process.exitCode(), 0);

    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(started), windowTimeout);
    QFile record(started);
    QVERIFY(record.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(record.readAll()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines, QStringList({game, "0"}));

    QFile(go).open(QIODevice::WriteOnly);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(finished), windowTimeout);

    QVERIFY(!QFile::exists(decoyRan));
    QCOMPARE(filesNamed("pwned", run.base.path()), QStringList());
    QCOMPARE(filesNamed("pwned", qEnvironmentVariable("HOME")), QStringList());
    QCOMPARE(filesNamed("pwned", QDir::currentPath()), QStringList());
}

void EndToEndTest::playWithoutGameEndsQuietly()
{
    ProgramRun run;
    run.start();
    const QString title = run.waitForTitleWindow();
    QVERIFY(!title.isEmpty());

    ProgramRun::typeInto(title, "alt+p");
    // A message box would be another window, and would keep the program from
    // ending.
    bool otherWindowShown = false;
    QVERIFY(QTest::qWaitFor([&] {
        if (run.hasEnded())
            return true;
        otherWindowShown = otherWindowShown || run.windows().size() > 1;
        return false;
    }, windowTimeout));
    QVERIFY(!otherWindowShown);
    QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process.exitCode(), 0);
}

void EndToEndTest::registerOpensMaximisedFrameThatOutlivesTitleWindow()
{
    ProgramRun run;
    run.start();
    const QString title = run.waitForTitleWindow();
    QVERIFY(!title.isEmpty());

    ProgramRun::typeInto(title, "alt+r");
    // Looked up anew each time: the frame's X window may be replaced while
    // the frame stays the same.
    auto frameWindow = [&] {
        for (const QString &window : run.windows()) {
            if (window != title)
                return window;
        }
        return QString();
    };
    QVERIFY(QTest::qWaitFor([&] { return isMaximised(frameWindow()); }, windowTimeout));
    QVERIFY2(windowName(frameWindow()).startsWith("Plenvar"), qPrintable(windowName(frameWindow())));
    QCOMPARE(run.windows().size(), 2);
    QVERIFY(run.windows().contains(title));

    // Once the page window has shown its page (here an error page, as no host
    // resolves), the frame is still maximised.
    const QRegularExpression pageCaption(R"(^Plenvar - \[(?!Working\.\.\.\]$|Document \d+\]$).+\]$)");
    QVERIFY(QTest::qWaitFor([&] { return pageCaption.match(windowName(frameWindow())).hasMatch(); },
                            windowTimeout));
    QVERIFY(isMaximised(frameWindow()));

    ProgramRun::typeInto(title, "alt+q");
    QVERIFY(QTest::qWaitFor([&] { return !run.windows().contains(title); }, windowTimeout));
    QVERIFY(!run.hasEnded());
    QCOMPARE(run.windows().size(), 1);
    QVERIFY(windowName(frameWindow()).startsWith("Plenvar"));

    ProgramRun::typeInto(frameWindow(), "alt+b");
    QVERIFY(run.process.waitForFinished(windowTimeout));
    QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process.exitCode(), 0);
}

PLENVAR_TEST_MAIN(EndToEndTest)

#include "EndToEndTest.moc"
