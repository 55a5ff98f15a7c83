/*
 * Holds the shared ground of the fault tests: the run's environment and local server, access to
 * the launcher, the frame and its page windows, and helpers that read a settings file or count
 * windows. cleanup unloads both forms after each test.
 */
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
#include <QTemporaryDir>


void FaultsTest::initTestCase()
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    QVERIFY2(!config.isEmpty(), "run under tests/support/with-display");
    // The slash keeps out a neighbour: with /tmp as the temporary folder, /tmp/x passes and /tmpx
    // does not.
    QVERIFY2(QDir::cleanPath(config).startsWith(QDir::tempPath() + "/"), qPrintable(config));
    // Read by the engine when it starts, at the first page window: only the
    // test's own server is reached, and every other host fails at once.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", R"(--host-resolver-rules="MAP * ~NOTFOUND, EXCLUDE 127.0.0.1")");
    QVERIFY(server_.listen());
}

void FaultsTest::cleanup()
{
    for (forms::Form *form : {static_cast<forms::Form *>(&frame()), static_cast<forms::Form *>(&launcher())}) {
        // A form that throws must not keep the other from being unloaded; the check below still
        // notices one left loaded.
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
    return loadedFormsOf<frmBrowser>();
}

bool FaultsTest::showLauncher()
{
    launcher().Show();
    return activate(launcher().window());
}

frmBrowser *FaultsTest::openFrameAt(const QString &address)
{
    frame().setTag(address);
    // Null if there is not exactly one page window in time.
    if (!QTest::qWaitFor([] { return pageWindows().size() == 1; }, programTimeout))
        return nullptr;
    return pageWindows().front();
}

std::optional<Entries> readStoreAfresh(const QString &file)
{
    QTemporaryDir copyFolder;
    // QSettings objects on one file share entries in memory; a copy under another name shows what
    // is on disk.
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
    // Page windows inside the frame are not top-level and do not count.
    for (QWidget *window : QApplication::topLevelWidgets())
        count += window->isVisible() ? 1 : 0;
    return count;
}

PLENVAR_TEST_MAIN(FaultsTest)
