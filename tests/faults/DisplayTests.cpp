#include "FaultsTest.h"
#include "ProgramRun.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTest>

// The X server that the program shows its windows on ends under it, as when
// a remote session drops: the program has to end, and end on its own.
void FaultsTest::displayGoingAwayEndsProgram_data()
{
    QTest::addColumn<bool>("frameOpen");
    QTest::newRow("title window only") << false;
    QTest::newRow("frame open with its page window") << true;
}

void FaultsTest::displayGoingAwayEndsProgram()
{
    QFETCH(bool, frameOpen);

    // A display of this case's own, without a window manager; Xvfb writes
    // the number it took to the descriptor it is given.
    QProcess display;
    display.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-dpi", "96", "-nolisten", "tcp"});
    auto endDisplay = qScopeGuard([&] {
        if (display.state() != QProcess::NotRunning) {
            display.kill();
            display.waitForFinished(toolTimeout);
        }
    });
    QVERIFY(display.waitForStarted(toolTimeout));
    QByteArray number;
    QVERIFY(QTest::qWaitFor([&] {
        number += display.readAllStandardOutput();
        return number.endsWith('\n');
    }, toolTimeout));

    ProgramRun run;
    QProcessEnvironment environment = ProgramRun::offline();
    environment.insert("DISPLAY", ":" + QString::fromLatin1(number.trimmed()));
    run.hasWindowManager = false;
    run.start(environment);
    QVERIFY(!run.waitForTitleWindow().isEmpty());
    if (frameOpen)
        QVERIFY(!run.openFrame().isEmpty());
    const QList<qint64> processes = processTree(run.process.processId());

    display.kill();
    QVERIFY(display.waitForFinished(toolTimeout));

    // Any exit code will do, but the program ends on its own, without a
    // signal that would leave a core, and takes the engine's helpers along.
    QVERIFY(run.process.waitForFinished(programTimeout));
    QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
    qInfo("the program ended with exit code %d", run.process.exitCode());
    QTRY_VERIFY_WITH_TIMEOUT(std::ranges::none_of(processes, isRunning), programTimeout);
}
