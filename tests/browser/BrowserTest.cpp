/*
 * Holds what the browser tests share: setup, cleanup, the steps that open windows, and lookups of
 * the forms that are loaded. Both main windows are default instances reached anew through
 * launcher() and frame(), and cleanup() unloads them after each test. documentsOpened_ runs on
 * through all tests, so each step here that makes the frame open a document window has to raise
 * it, or later caption checks go wrong.
 */
#include "BrowserTest.h"

#include "TestMain.h"
#include "frmBrowser.h"
#include "frmBrowserMain.h"
#include "frmDocument.h"
#include "frmQorvik.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

void BrowserTest::initTestCase()
{
    // The expectations in twips below count 15 twips to the pixel.
    QCOMPARE(QGuiApplication::primaryScreen()->logicalDotsPerInchX(), 96.0);
    QCOMPARE(QGuiApplication::primaryScreen()->logicalDotsPerInchY(), 96.0);
}

void BrowserTest::cleanup()
{
    // Reset here as well, because a failed check leaves a test before its own reset.
    engine_.refuseViews = false;
    frame().Unload();
    launcher().Unload();
    QVERIFY(forms::app().loadedForms().empty());
    // Unloaded windows go at the next turn of the event loop; none of them
    // may linger into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

frmQorvik &BrowserTest::launcher()
{
    return forms::defaultInstance<frmQorvik>();
}

frmBrowserMain &BrowserTest::frame()
{
    return forms::defaultInstance<frmBrowserMain>();
}

QPushButton *BrowserTest::launcherButton(const char *name)
{
    return launcher().window()->findChild<QPushButton *>(name);
}

bool BrowserTest::showLauncher()
{
    launcher().Show();
    return activate(launcher().window());
}

void BrowserTest::clickRegister()
{
    // Read before the click: only a click that loads the frame opens a document window, so a click
    // on a loaded frame leaves the count alone.
    const bool frameWasLoaded = frame().isLoaded();
    QTest::mouseClick(launcherButton("cmdRegister"), Qt::LeftButton);
    if (!frameWasLoaded && frame().isLoaded())
        ++documentsOpened_;
}

bool BrowserTest::registerAndWaitForFirstPage()
{
    if (!showLauncher())
        return false;
    clickRegister();
    return frame().isLoaded()
           && QTest::qWaitFor([this] { return frame().window()->isActiveWindow() && pageWindows().size() == 1; },
                              10000);
}

void BrowserTest::openDocumentWindow()
{
    frame().OpenDocumentWindow();
    ++documentsOpened_;
}

QString BrowserTest::expectedDocumentCaption() const
{
    return "Document " + QString::number(documentsOpened_);
}

std::vector<frmBrowser *> BrowserTest::pageWindows() const
{
    return loadedFormsOf<frmBrowser>();
}

std::vector<frmDocument *> BrowserTest::documentWindows() const
{
    return loadedFormsOf<frmDocument>();
}

ScriptedPageView *BrowserTest::viewOf(frmBrowser &page)
{
    return engine_.viewOf(page.brwWebBrowser.widget());
}

QStringList BrowserTest::navigationsOf(frmBrowser &page)
{
    // A missing view yields a list that no expected address matches, so the comparison fails
    // readably.
    ScriptedPageView *view = viewOf(page);
    return view ? QStringList(view->navigations.begin(), view->navigations.end()) : QStringList{"(no view)"};
}

PLENVAR_TEST_MAIN(BrowserTest)
