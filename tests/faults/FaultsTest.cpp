#include "FaultsTest.h"

#include "Application.h"
#include "ProgramRun.h"
#include "TestMain.h"
#include "frmBrowser.h"
#include "frmBrowserMain.h"
#include "frmQorvik.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <iostream>

void FaultsTest::initTestCase()
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    QVERIFY2(!config.isEmpty(), "run under tests/support/with-display");
    QVERIFY2(QDir::cleanPath(config).startsWith(QDir::tempPath() + "/"), qPrintable(config));
    // Read by the engine when it starts, at the first page window: only the
    // test's own server is reached, and every other host fails at once.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", R"(--host-resolver-rules="MAP * ~NOTFOUND, EXCLUDE 127.0.0.1")");
    QVERIFY(server_.listen());
}

void FaultsTest::cleanup()
{
    for (forms::Form *form : {static_cast<forms::Form *>(&frame()), static_cast<forms::Form *>(&launcher())}) {
        try {
            form->Unload();
        } catch (const std::exception &) {
        }
    }
    QVERIFY(forms::app().loadedForms().empty());
    // Unloaded windows go at the next turn of the event loop; none of them
    // may linger into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

frmQorvik &FaultsTest::launcher()
{
    return forms::defaultInstance<frmQorvik>();
}

frmBrowserMain &FaultsTest::frame()
{
    return forms::defaultInstance<frmBrowserMain>();
}

std::vector<frmBrowser *> FaultsTest::pageWindows()
{
    std::vector<frmBrowser *> pages;
    for (forms::Form *form : forms::app().loadedForms()) {
        if (auto *page = dynamic_cast<frmBrowser *>(form))
            pages.push_back(page);
    }
    return pages;
}

bool FaultsTest::showLauncher()
{
    launcher().Show();
    return activate(launcher().window());
}

bool FaultsTest::activate(QWidget *window)
{
    window->activateWindow();
    if (!QTest::qWaitFor([window] { return window->isActiveWindow(); }, 10000))
        return false;
    // Openbox may pass the focus on once more while it handles the request;
    // a user takes longer than that before the next move.
    letEventsSettle();
    return window->isActiveWindow();
}

frmBrowser *FaultsTest::openFrameAt(const QString &address)
{
    frame().setTag(address);
    if (!QTest::qWaitFor([] { return pageWindows().size() == 1; }, programTimeout))
        return nullptr;
    return pageWindows().front();
}

QString storeFile()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, "Plenvar", "Plenvar").fileName();
}

std::optional<Entries> readStoreAfresh(const QString &file)
{
    QTemporaryDir copyFolder;
    const QString copy = copyFolder.filePath("copy.conf");
    if (!QFile::copy(file, copy))
        return std::nullopt;
    QSettings settings(copy, QSettings::IniFormat);
    Entries entries;
    for (const QString &key : settings.allKeys())
        entries[key] = settings.value(key).toString();
    if (settings.status() != QSettings::NoError)
        return std::nullopt;
    return entries;
}

int visibleWindowCount()
{
    int count = 0;
    for (QWidget *window : QApplication::topLevelWidgets())
        count += window->isVisible() ? 1 : 0;
    return count;
}

void letEventsSettle(int turns)
{
    QTimer probe;
    probe.setInterval(20);
    QSignalSpy beats(&probe, &QTimer::timeout);
    probe.start();
    const bool settled = QTest::qWaitFor([&beats, turns] { return beats.count() >= turns; }, 60000);
    Q_UNUSED(settled);
}

StandardErrorCapture::StandardErrorCapture() : previous_(std::cerr.rdbuf(captured_.rdbuf())) {}

StandardErrorCapture::~StandardErrorCapture()
{
    std::cerr.rdbuf(previous_);
}

QString StandardErrorCapture::text() const
{
    return QString::fromStdString(captured_.str());
}

PLENVAR_TEST_MAIN(FaultsTest)
