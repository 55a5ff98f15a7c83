#include "BrowserTest.h"

#include "TestMain.h"
#include "frmBrowser.h"
#include "frmBrowserMain.h"
#include "frmDocument.h"
#include "frmQorvik.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>

#include <algorithm>
#include <iostream>

void BrowserTest::initTestCase()
{
    // The expectations in twips below count 15 twips to the pixel.
    QCOMPARE(QGuiApplication::primaryScreen()->logicalDotsPerInchX(), 96.0);
    QCOMPARE(QGuiApplication::primaryScreen()->logicalDotsPerInchY(), 96.0);
}

void BrowserTest::cleanup()
{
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

bool BrowserTest::activate(QWidget *window)
{
    window->activateWindow();
    if (!QTest::qWaitFor([window] { return window->isActiveWindow(); }, 10000))
        return false;
    // Openbox may pass the focus on once more while it handles the request;
    // a user takes longer than that before the next move.
    letEventsSettle();
    return window->isActiveWindow();
}

void BrowserTest::clickRegister()
{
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

namespace {

template <class F>
std::vector<F *> loadedFormsOf()
{
    std::vector<F *> forms;
    for (forms::Form *form : forms::app().loadedForms()) {
        if (auto *wanted = dynamic_cast<F *>(form))
            forms.push_back(wanted);
    }
    return forms;
}

} // namespace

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
    QWidget *control = page.brwWebBrowser.widget();
    const auto found = std::ranges::find_if(engine_.views, [control](ScriptedPageView *view) {
        return view->widget() == control;
    });
    return found == engine_.views.end() ? nullptr : *found;
}

QStringList BrowserTest::navigationsOf(frmBrowser &page)
{
    ScriptedPageView *view = viewOf(page);
    return view ? QStringList(view->navigations.begin(), view->navigations.end()) : QStringList{"(no view)"};
}

void letEventsSettle()
{
    QTimer probe;
    probe.setInterval(20);
    QSignalSpy beats(&probe, &QTimer::timeout);
    probe.start();
    const bool settled = QTest::qWaitFor([&beats] { return beats.count() >= 15; }, 20000);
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

int StandardErrorCapture::lineCount() const
{
    const std::string text = captured_.str();
    return int(std::ranges::count(text, '\n'));
}

PLENVAR_TEST_MAIN(BrowserTest)
