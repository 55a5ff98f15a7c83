#include "FaultsTest.h"
#include "PageRoutes.h"
#include "ProgramRun.h"

#include "Application.h"
#include "frmBrowser.h"
#include "frmBrowserMain.h"
#include "frmQorvik.h"

#include <QCoreApplication>
#include <QFile>
#include <QTcpServer>
#include <QTest>

#include <csignal>

// Page windows on the real engine, at pages that the test's own server
// makes fail: each ends with a caption and a timer in a sound state, and the
// frame closes cleanly afterwards.
namespace {

const QString working = "Working...";

// The engine's renderer processes below this one. Chromium forks them from
// its zygote, so they carry the zygote's command line unless they have
// renamed themselves.
QList<qint64> rendererProcesses()
{
    auto commandLine = [](qint64 process) {
        QFile file("/proc/" + QString::number(process) + "/cmdline");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    auto parentOf = [](qint64 process) {
        QFile file("/proc/" + QString::number(process) + "/stat");
        if (!file.open(QIODevice::ReadOnly))
            return qint64(0);
        const QByteArray line = file.readAll();
        return line.mid(line.lastIndexOf(')') + 2).split(' ').value(1).toLongLong();
    };
    QList<qint64> renderers;
    for (qint64 process : processTree(QCoreApplication::applicationPid())) {
        if (!isRunning(process))
            continue;
        const QByteArray line = commandLine(process);
        const bool forkedByZygote
            = line.contains("--type=zygote") && commandLine(parentOf(process)).contains("--type=zygote");
        if (line.contains("--type=renderer") || forkedByZygote)
            renderers << process;
    }
    return renderers;
}

} // namespace

void FaultsTest::pageThatFinishesShowsItsTitle_data()
{
    addPageRoutes(server_);
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("redirected twice") << "/redirect-1" << arrivedTitle;
    QTest::newRow("page of several megabytes") << "/big" << bigTitle;
    QTest::newRow("non-ASCII title") << "/non-ascii" << nonAsciiTitle;
    // Chromium keeps the first 4096 characters of a title, and a title loses
    // the blanks at its ends.
    QTest::newRow("title of 10,000 characters") << "/long-title" << longTitle.left(4096).trimmed();
}

void FaultsTest::pageThatFinishesShowsItsTitle()
{
    QFETCH(QString, path);
    QFETCH(QString, title);

    frmBrowser *page = openFrameAt(server_.url(path));
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT(!page->timTimer.isEnabled(), programTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(page->caption(), title, programTimeout);
    QCOMPARE(frame().caption(), QString("Plenvar"));
    QCOMPARE(visibleWindowCount(), 1);
    if (path == "/redirect-1") {
        for (const QString step : {"/redirect-1", "/redirect-2", "/arrived"})
            QCOMPARE(server_.requestCount(step), 1);
    }
}

void FaultsTest::refusedConnectionEndsWorking()
{
    // A port that was just free: nothing listens there now.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const QString address = "http://127.0.0.1:" + QString::number(closed.serverPort()) + "/refused";
    closed.close();

    frmBrowser *page = openFrameAt(address);
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT(!page->timTimer.isEnabled(), programTimeout);
    QVERIFY(page->caption() != working);
    QVERIFY(!page->caption().isEmpty());
    QVERIFY(page->window()->isVisible());
    QCOMPARE(visibleWindowCount(), 1);
}

void FaultsTest::pageThatNeverFinishesKeepsWorking_data()
{
    addPageRoutes(server_);
    QTest::addColumn<QString>("path");
    QTest::newRow("server accepts and never answers") << "/never";
    QTest::newRow("server sends the headers, then stalls") << "/stall";
}

void FaultsTest::pageThatNeverFinishesKeepsWorking()
{
    QFETCH(QString, path);

    frmBrowser *page = openFrameAt(server_.url(path));
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT(server_.stalledConnectionCount() > 0, programTimeout);
    // There is no time limit: the timer stays on, and each tick writes
    // "Working..." again, whatever a notification wrote in between.
    letEventsSettle(100);
    QVERIFY(page->timTimer.isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(page->caption(), working, programTimeout);
    QCOMPARE(visibleWindowCount(), 1);

    frame().mnuBack.action()->trigger();
    QVERIFY(!frame().isLoaded());
    // The page's load goes with it.
    QTRY_COMPARE_WITH_TIMEOUT(server_.stalledConnectionCount(), 0, programTimeout);
}

void FaultsTest::killedRendererLeavesWindowAndCaption()
{
    addPageRoutes(server_);
    QVERIFY(showLauncher());
    frmBrowser *page = openFrameAt(server_.url("/alive"));
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT(!page->timTimer.isEnabled(), programTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(page->caption(), aliveTitle, programTimeout);

    const QList<qint64> renderers = rendererProcesses();
    QVERIFY(!renderers.isEmpty());
    StandardErrorCapture standardError;
    for (qint64 renderer : renderers)
        QCOMPARE(::kill(pid_t(renderer), SIGKILL), 0);
    QTRY_VERIFY_WITH_TIMEOUT(std::ranges::none_of(renderers, isRunning), programTimeout);

    // The engine's news of the lost renderer comes through the event loop.
    letEventsSettle(100);
    QVERIFY(page->isLoaded());
    QVERIFY(page->window()->isVisible());
    QCOMPARE(page->caption(), aliveTitle);
    QVERIFY(!page->timTimer.isEnabled());
    QCOMPARE(standardError.text(), QString());
    QCOMPARE(visibleWindowCount(), 2);

    // The engine goes on: the next activation opens a page that loads.
    QVERIFY(activate(launcher().window()));
    QVERIFY(activate(frame().window()));
    QTRY_COMPARE_WITH_TIMEOUT(pageWindows().size(), size_t(2), programTimeout);
    frmBrowser *next = pageWindows().back();
    QTRY_VERIFY_WITH_TIMEOUT(!next->timTimer.isEnabled(), programTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(next->caption(), aliveTitle, programTimeout);
    QCOMPARE(page->caption(), aliveTitle);

    frame().mnuBack.action()->trigger();
    QVERIFY(!frame().isLoaded());
    QVERIFY(pageWindows().empty());
    QVERIFY(launcher().isLoaded());
}
