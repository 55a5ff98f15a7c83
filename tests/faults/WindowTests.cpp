#include "FaultsTest.h"
#include "PageRoutes.h"
#include "ProgramRun.h"

#include "Application.h"
#include "frmBrowser.h"
#include "frmBrowserMain.h"
#include "frmDocument.h"
#include "frmQorvik.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <malloc.h>

// The windows' commands at awkward moments, on the real engine: while a page
// is still loading and its timer is on, and many times over.
namespace {

const QString working = "Working...";

int documentWindowCount()
{
    return int(std::ranges::count_if(forms::app().loadedForms(),
                                     [](forms::Form *form) { return dynamic_cast<frmDocument *>(form); }));
}

// This process's memory, in kibibytes: what the system counts to it, and
// what of the heap it holds.
struct Memory {
    qint64 resident = -1;
    qint64 heapInUse = -1;
};

Memory measureMemory()
{
    Memory memory;
    QFile status("/proc/self/status");
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                memory.resident = line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    const struct mallinfo2 heap = mallinfo2();
    memory.heapInUse = qint64((heap.uordblks + heap.hblkhd) / 1024);
    return memory;
}

} // namespace

void FaultsTest::closingFrameWhilePageLoads_data()
{
    addPageRoutes(server_);
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("path");
    for (const QString command : {"Back", "close command"}) {
        QTest::addRow("%s, server never answers", qPrintable(command)) << command << "/never";
        QTest::addRow("%s, server stalls after the headers", qPrintable(command)) << command << "/stall";
        QTest::addRow("%s, answer comes after the frame has gone", qPrintable(command)) << command << "/late";
    }
}

void FaultsTest::closingFrameWhilePageLoads()
{
    QFETCH(QString, command);
    QFETCH(QString, path);
    QFile::remove(storeFile());

    frmBrowser *page = openFrameAt(server_.url(path));
    QVERIFY(page);
    QVERIFY(page->timTimer.isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(page->caption(), working, programTimeout);
    const QPointer<QWidget> frameWindow = frame().window();
    const QPointer<QWidget> pageWindow = page->window();

    StandardErrorCapture standardError;
    if (command == "Back")
        frame().mnuBack.action()->trigger();
    else
        frame().window()->close();
    QVERIFY(!frame().isLoaded());
    QVERIFY(pageWindows().empty());
    QVERIFY(forms::app().hasEnded());

    // Ticks that were due, the engine's news of the abandoned load and a
    // late answer all find the windows gone.
    letEventsSettle(200);
    QTRY_VERIFY_WITH_TIMEOUT(frameWindow.isNull() && pageWindow.isNull(), programTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(server_.stalledConnectionCount(), 0, programTimeout);
    QCOMPARE(standardError.text(), QString());
    // The frame's placement was saved all the same.
    const std::optional<Entries> stored = readStoreAfresh(storeFile());
    QVERIFY(stored);
    QCOMPARE(stored->size(), size_t(4));
}

void FaultsTest::quitOrPlayWhileFrameLoads_data()
{
    addPageRoutes(server_);
    QTest::addColumn<QString>("button");
    QTest::newRow("Quit") << "cmdQuit";
    QTest::newRow("Play, with no game") << "cmdPlay";
}

void FaultsTest::quitOrPlayWhileFrameLoads()
{
    QFETCH(QString, button);
    QVERIFY2(!QFile::exists(QDir(forms::app().path()).filePath("drelk.exe")), "no game beside the test");

    QVERIFY(showLauncher());
    frmBrowser *page = openFrameAt(server_.url("/never"));
    QVERIFY(page);
    QTRY_COMPARE_WITH_TIMEOUT(page->caption(), working, programTimeout);

    StandardErrorCapture standardError;
    QTest::mouseClick(launcher().window()->findChild<QPushButton *>(button), Qt::LeftButton);
    QVERIFY(!launcher().isLoaded());
    QVERIFY(!forms::app().hasEnded());
    letEventsSettle();
    QVERIFY(page->isLoaded());
    QVERIFY(page->timTimer.isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(page->caption(), working, programTimeout);
    QVERIFY(frame().window()->isVisible());

    frame().mnuBack.action()->trigger();
    QVERIFY(forms::app().hasEnded());
    QTRY_COMPARE_WITH_TIMEOUT(server_.stalledConnectionCount(), 0, programTimeout);
    QCOMPARE(standardError.text(), QString());
}

void FaultsTest::registerAgainAndAgainWhileFrameLoads()
{
    QVERIFY(showLauncher());
    QPushButton *registerButton = launcher().window()->findChild<QPushButton *>("cmdRegister");
    StandardErrorCapture standardError;

    // Clicks that come while the frame comes up, while its first activation
    // is on its way, and while the first page loads.
    for (int click = 0; click < 30; ++click) {
        QTest::mouseClick(registerButton, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    QVERIFY(frame().isLoaded());
    QTRY_COMPARE_WITH_TIMEOUT(pageWindows().size(), size_t(1), programTimeout);
    for (int click = 0; click < 30; ++click) {
        QTest::mouseClick(registerButton, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    letEventsSettle();

    // One frame, one document window, one page window at the address.
    QCOMPARE(documentWindowCount(), 1);
    QCOMPARE(pageWindows().size(), size_t(1));
    QCOMPARE(pageWindows().front()->StartingAddress, registrationAddress);
    QCOMPARE(frame().tag(), registrationAddress);
    QTRY_VERIFY_WITH_TIMEOUT(!pageWindows().front()->timTimer.isEnabled(), programTimeout);
    QCOMPARE(visibleWindowCount(), 2);
    QCOMPARE(standardError.text(), QString());

    frame().mnuBack.action()->trigger();
    QVERIFY(launcher().isLoaded());
    QVERIFY(!forms::app().hasEnded());
}

void FaultsTest::fiftyActivationsOpenFiftyWindowsAndReleaseThem()
{
    addPageRoutes(server_);
    constexpr int activations = 50;
    const QString address = server_.url("/alive");
    QVERIFY(showLauncher());
    // Once with a page window and closed again, so that what the engine
    // keeps for the whole run is counted before the first measure.
    QVERIFY(openFrameAt(address));
    QTRY_VERIFY_WITH_TIMEOUT(!pageWindows().front()->timTimer.isEnabled(), programTimeout);
    frame().mnuBack.action()->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    letEventsSettle();
    const qsizetype widgetsBefore = QApplication::allWidgets().size();
    const Memory before = measureMemory();

    QVERIFY(activate(launcher().window()));
    QVERIFY(openFrameAt(address));
    for (int activation = 0; activation < activations; ++activation) {
        QVERIFY(activate(launcher().window()));
        QVERIFY(activate(frame().window()));
        QTRY_COMPARE_WITH_TIMEOUT(pageWindows().size(), size_t(activation + 2), programTimeout);
    }
    const std::vector<frmBrowser *> pages = pageWindows();
    for (frmBrowser *page : pages) {
        QCOMPARE(page->StartingAddress, address);
        QTRY_COMPARE_WITH_TIMEOUT(page->caption(), aliveTitle, programTimeout);
    }
    const Memory peak = measureMemory();

    frame().mnuBack.action()->trigger();
    QVERIFY(pageWindows().empty());
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::allWidgets().size() <= widgetsBefore, programTimeout);

    letEventsSettle(100);
    const Memory after = measureMemory();
    qInfo("resident memory (heap in use) in KiB: %lld (%lld) before, %lld (%lld) with %d page windows, "
          "%lld (%lld) after the frame closed",
          before.resident, before.heapInUse, peak.resident, peak.heapInUse, activations + 1, after.resident,
          after.heapInUse);

    // The windows cost something, but not without bound, and what they took
    // goes back when the frame closes: to the heap, and from there to the
    // system.
    QVERIFY(peak.resident > before.resident);
    QVERIFY2(peak.resident - before.resident < qint64(activations + 1) * 32 * 1024,
             "more than 32 MiB for each page window");
    QVERIFY(after.heapInUse < before.heapInUse + (peak.heapInUse - before.heapInUse) / 4);
    QVERIFY(after.resident < before.resident + (peak.resident - before.resident) / 2);
}
