#include "ProgramRun.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>

// These cases run the built program itself, from a fresh folder of its own,
// and drive it as a user would: through the window manager, with the keys.
namespace {

constexpr int windowTimeout = 60000;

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
    const QString title = run.waitForTitleWindowAmongOthers();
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
    const QString title = run.waitForTitleWindowAmongOthers();
    QVERIFY(!title.isEmpty());

    run.typeInto(title, "alt+q");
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
    writeExecutable(game, gameScriptRecordingItsStart(started) +
                          "i=0\n"
                          "while [ ! -e " + shellQuoted(go) + " ] && [ -d " + shellQuoted(marks) + " ] && [ $i -lt 600 ]; do\n"
                          "    sleep 0.1; i=$((i+1))\n"
                          "done\n"
                          "touch " + shellQuoted(finished) + "\n");
    // Files of the same name where a search of PATH or the working folder
    // would find them.
    run.start(withDecoys(run, decoyRan));
    const QString title = run.waitForTitleWindowAmongOthers();
    QVERIFY(!title.isEmpty());
    run.typeInto(title, "alt+p");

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
    const QString title = run.waitForTitleWindowAmongOthers();
    QVERIFY(!title.isEmpty());

    run.typeInto(title, "alt+p");
    // A message box would be another window, and would keep the program from
    // ending.
    QVERIFY(endsWithoutAnotherWindow(run));
    QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process.exitCode(), 0);
}

void EndToEndTest::registerOpensMaximisedFrameThatOutlivesTitleWindow()
{
    ProgramRun run;
    run.start();
    const QString title = run.waitForTitleWindowAmongOthers();
    QVERIFY(!title.isEmpty());

    run.typeInto(title, "alt+r");
    QVERIFY(QTest::qWaitFor([&] { return isMaximised(run.frameWindow()); }, windowTimeout));
    QVERIFY2(run.windowName(run.frameWindow()).startsWith("Plenvar"), qPrintable(run.windowName(run.frameWindow())));
    QCOMPARE(run.windows().size(), 2);
    QVERIFY(run.windows().contains(title));

    // Once the page window has shown its page (here an error page, as no host
    // resolves), the frame is still maximised.
    const QRegularExpression pageCaption(R"(^Plenvar - \[(?!Working\.\.\.\]$|Document \d+\]$).+\]$)");
    QVERIFY(QTest::qWaitFor([&] { return pageCaption.match(run.windowName(run.frameWindow())).hasMatch(); },
                            windowTimeout));
    QVERIFY(isMaximised(run.frameWindow()));

    run.typeInto(title, "alt+q");
    QVERIFY(QTest::qWaitFor([&] { return !run.windows().contains(title); }, windowTimeout));
    QVERIFY(!run.hasEnded());
    QCOMPARE(run.windows().size(), 1);
    QVERIFY(run.windowName(run.frameWindow()).startsWith("Plenvar"));

    run.typeInto(run.frameWindow(), "alt+b");
    QVERIFY(run.process.waitForFinished(windowTimeout));
    QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process.exitCode(), 0);
}

PLENVAR_TEST_MAIN(EndToEndTest)

#include "EndToEndTest.moc"
