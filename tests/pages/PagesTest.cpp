#include "Application.h"
#include "FormsTesting.h"
#include "HttpServer.h"
#include "TestMain.h"
#include "frmBrowser.h"
#include "frmBrowserMain.h"
#include "frmDocument.h"
#include "frmQorvik.h"

#include <QFile>
#include <QHash>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <vector>

// Page windows against the real page engine, which loads pages that this
// test serves itself on the loopback interface.
namespace {

using namespace std::chrono_literals;

const QString working = "Working...";

// The engine's first view takes a few seconds under Xvfb, and a page as long
// again on a busy machine.
constexpr int pageTimeout = 60000;
constexpr int windowTimeout = 20000;

// Long enough that the ticks of a page window are seen while it waits.
constexpr auto slowAnswer = 1500ms;

std::vector<frmBrowser *> pageWindows()
{
    return loadedFormsOf<frmBrowser>();
}

frmQorvik &launcher()
{
    return forms::defaultInstance<frmQorvik>();
}

frmBrowserMain &frame()
{
    return forms::defaultInstance<frmBrowserMain>();
}

QWidget *viewOf(frmBrowser &page)
{
    return page.window()->findChild<QWidget *>("brwWebBrowser");
}

// Whether a shared library whose file name contains the text is mapped into
// this process.
bool isMapped(const QByteArray &library)
{
    QFile maps("/proc/self/maps");
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains(library);
}

// Beats of letEventsSettle long enough that an event which must not come
// (an activation, a tick, a request) would have come.
constexpr int settleTurns = 25;

// Every caption that each window takes, in order, from the moment the window
// is made: the page window's first ticks come before a test could connect to
// the window itself.
class CaptionRecorder : public QObject {
public:
    CaptionRecorder() { qApp->installEventFilter(this); }
    ~CaptionRecorder() override { qApp->removeEventFilter(this); }

    void clear() { captions_.clear(); }
    // For failure messages.
    QByteArray historyOf(frmBrowser &page) const { return captionsOf(page).join(" | ").toUtf8(); }
    QStringList captionsOf(frmBrowser &page) const { return captions_.value(page.window()); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::WindowTitleChange) {
            auto *window = qobject_cast<QMdiSubWindow *>(watched);
            // A window is made with the empty caption of its stored form.
            const bool stored = window && !captions_.contains(window) && window->windowTitle().isEmpty();
            if (window && !stored)
                captions_[window] << window->windowTitle();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QHash<const QObject *, QStringList> captions_;
};

// A page whose one link covers the whole view, so that a click anywhere in it
// follows the link.
const QString linkPage = R"(<a id="next" href="/second" style="position:fixed;left:0;top:0;right:0;bottom:0;)"
                         R"(display:block">Next</a>)";

} // namespace

class PagesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Runs first: the engine must not be loaded before it.
    void registerOpensFrameWithDocumentAndPageReachingItsTitle();
    void pageWindowCaptionEndsAtLocationName_data();
    void pageWindowCaptionEndsAtLocationName();
    void eachActivationOpensOneMoreWindowAndEarlierOnesStay();
    void emptyTagOpensWindowThatNavigatesNowhere();
    void followingLinkChangesCaptionWithoutWorking();
    void controlFillsWindowAfterFrameResized_data();
    void controlFillsWindowAfterFrameResized();
    void backClosesFrameWithEveryPageWindow_data();
    void backClosesFrameWithEveryPageWindow();

private:
    // Makes a window the active one and waits until it is.
    [[nodiscard]] static bool activate(QWidget *window);
    // Writes the address into the frame's Tag, which loads and shows it, and
    // waits for the page window that the frame's first activation opens.
    [[nodiscard]] frmBrowser *openFrameAt(const QString &address);
    // Moves to the title window and back to the frame, and waits for the page
    // window that this activation opens.
    [[nodiscard]] frmBrowser *openAnotherPageWindow();
    [[nodiscard]] static bool waitForCaption(frmBrowser &page, const QString &caption);

    HttpServer server_;
    CaptionRecorder recorder_;
};

void PagesTest::initTestCase()
{
    QVERIFY(server_.listen());
    auto slow = [](HttpServer::Response response) {
        response.delay = slowAnswer;
        return response;
    };
    server_.setRoute("/RegisterTovlin.htm", slow(HttpServer::page("Register Tovlin", "<h1>Register</h1>")));
    server_.setRoute("/slow", slow(HttpServer::page("Slow Page")));
    server_.setRoute("/titled", HttpServer::page("Titled Page", "<p>A page with a title.</p>"));
    server_.setRoute("/untitled", HttpServer::page({}, "<p>A page without a title.</p>"));
    server_.setRoute("/redirect", HttpServer::redirect("/titled"));
    server_.setRoute("/links", HttpServer::page("First Page", linkPage));
    server_.setRoute("/second", HttpServer::page("Second Page", "<p>The second page.</p>"));
    server_.setRoute("/silent", HttpServer::neverAnswer());
    server_.setRoute("/stall", HttpServer::headersThenStall("<html><head><title>Stalled Page</title></head><body><p>"));

    // The registration address names the maker's host, fixed at build time:
    // the engine resolves that host to this server instead. Chromium reads
    // its flags when its first profile starts, at the first page window.
    const QUrl registration(registrationAddress);
    QVERIFY(registration.isValid());
    const QByteArray rule = "MAP " + registration.host().toUtf8() + " 127.0.0.1:"
                            + QByteArray::number(server_.port());
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " --no-proxy-server --host-resolver-rules=\"" + rule + "\"");
}

void PagesTest::init()
{
    recorder_.clear();
    server_.clearCounts();
}

void PagesTest::cleanup()
{
    frame().Unload();
    launcher().Unload();
    QVERIFY(forms::app().loadedForms().empty());
    // Unloaded windows go at the next turn of the event loop; none of them
    // may linger into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool PagesTest::activate(QWidget *window)
{
    return ::activate(window, windowTimeout, settleTurns);
}

frmBrowser *PagesTest::openFrameAt(const QString &address)
{
    frame().setTag(address);
    if (!QTest::qWaitFor([] { return pageWindows().size() == 1; }, pageTimeout))
        return nullptr;
    return pageWindows().front();
}

frmBrowser *PagesTest::openAnotherPageWindow()
{
    const size_t before = pageWindows().size();
    launcher().Show();
    if (!activate(launcher().window()) || !activate(frame().window()))
        return nullptr;
    if (!QTest::qWaitFor([before] { return pageWindows().size() == before + 1; }, pageTimeout))
        return nullptr;
    return pageWindows().back();
}

bool PagesTest::waitForCaption(frmBrowser &page, const QString &caption)
{
    return QTest::qWaitFor([&] { return page.caption() == caption; }, pageTimeout);
}

void PagesTest::registerOpensFrameWithDocumentAndPageReachingItsTitle()
{
    QVERIFY2(!isMapped("libQt6WebEngineCore"), "the engine is loaded before any page window");
    QVERIFY(!isMapped("libplenvar-webengine"));

    launcher().Show();
    QVERIFY(activate(launcher().window()));
    QTest::mouseClick(launcher().window()->findChild<QPushButton *>("cmdRegister"), Qt::LeftButton);
    QVERIFY(frame().isLoaded());
    const std::vector<frmDocument *> documents = loadedFormsOf<frmDocument>();
    QCOMPARE(documents.size(), size_t(1));
    QCOMPARE(documents.front()->caption(), "Document 1");

    QTRY_COMPARE_WITH_TIMEOUT(pageWindows().size(), size_t(1), pageTimeout);
    frmBrowser &page = *pageWindows().front();
    QVERIFY(isMapped("libQt6WebEngineCore"));
    QCOMPARE(page.StartingAddress, registrationAddress);

    QVERIFY2(waitForCaption(page, "Register Tovlin"), recorder_.historyOf(page));
    const QStringList captions = recorder_.captionsOf(page);
    QCOMPARE(captions.front(), working);
    QCOMPARE(captions.back(), "Register Tovlin");
    QVERIFY(!page.timTimer.isEnabled());
    QCOMPARE(server_.requestCount("/RegisterTovlin.htm"), 1);
    QVERIFY(server_.lastRequest("/RegisterTovlin.htm").contains("Host: " + QUrl(registrationAddress).authority().toUtf8()));
    QVERIFY(launcher().isLoaded());
    QVERIFY(launcher().window()->isVisible());
}

void PagesTest::pageWindowCaptionEndsAtLocationName_data()
{
    QTest::addColumn<QString>("path");
    // Empty: the page has no title, and the view names it by its address.
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("slow");
    QTest::newRow("slow page with a title") << "/slow" << "Slow Page" << true;
    QTest::newRow("page with a title") << "/titled" << "Titled Page" << false;
    QTest::newRow("page without a title") << "/untitled" << "" << false;
    QTest::newRow("redirect to a page with a title") << "/redirect" << "Titled Page" << false;
    QTest::newRow("missing page") << "/missing" << "Not Found" << false;
}

void PagesTest::pageWindowCaptionEndsAtLocationName()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    QFETCH(bool, slow);

    frmBrowser *page = openFrameAt(server_.url(path));
    QVERIFY(page);
    QCOMPARE(page->StartingAddress, server_.url(path));
    QTRY_VERIFY_WITH_TIMEOUT(!page->timTimer.isEnabled(), pageTimeout);
    // A notification may still be on its way after the last tick.
    letEventsSettle(settleTurns);

    const QStringList captions = recorder_.captionsOf(*page);
    QVERIFY(!captions.isEmpty());
    if (slow)
        QCOMPARE(captions.front(), working);
    if (title.isEmpty()) {
        QVERIFY2(page->caption().contains(path), qPrintable(page->caption()));
        QVERIFY(!page->caption().contains(working));
    } else {
        QCOMPARE(page->caption(), title);
    }
    QVERIFY(!page->brwWebBrowser.isBusy());
    QCOMPARE(server_.requestCount(path), 1);
}

void PagesTest::eachActivationOpensOneMoreWindowAndEarlierOnesStay()
{
    frmBrowser *first = openFrameAt(server_.url("/titled"));
    QVERIFY(first);
    QVERIFY2(waitForCaption(*first, "Titled Page"), recorder_.historyOf(*first));
    QPointer<QWidget> firstView = viewOf(*first);
    QVERIFY(firstView);

    frmBrowser *second = openAnotherPageWindow();
    QVERIFY(second);
    QVERIFY(second != first);
    QVERIFY2(waitForCaption(*second, "Titled Page"), recorder_.historyOf(*second));
    QCOMPARE(server_.requestCount("/titled"), 2);

    // A new address reaches only the windows that open after it.
    frame().setTag(server_.url("/untitled"));
    frmBrowser *third = openAnotherPageWindow();
    QVERIFY(third);
    QTRY_VERIFY_WITH_TIMEOUT(third->caption().contains("/untitled"), pageTimeout);
    letEventsSettle(settleTurns);

    QCOMPARE(pageWindows(), (std::vector<frmBrowser *>{first, second, third}));
    QCOMPARE(first->caption(), "Titled Page");
    QCOMPARE(second->caption(), "Titled Page");
    QVERIFY(firstView);
    QVERIFY(firstView->isVisibleTo(first->window()));
    QCOMPARE(server_.requestCount("/titled"), 2);
    QCOMPARE(server_.requestCount("/untitled"), 1);
    QCOMPARE(frame().window()->findChild<QMdiArea *>()->activeSubWindow(), third->window());
}

void PagesTest::emptyTagOpensWindowThatNavigatesNowhere()
{
    frmBrowser *page = openFrameAt({});
    QVERIFY(page);
    QVERIFY(viewOf(*page));
    letEventsSettle(settleTurns);

    QVERIFY(!page->timTimer.isEnabled());
    QVERIFY(!page->brwWebBrowser.isBusy());
    QCOMPARE(page->caption(), QString());
    QCOMPARE(recorder_.captionsOf(*page), QStringList());
    QCOMPARE(server_.totalRequestCount(), 0);
}

void PagesTest::followingLinkChangesCaptionWithoutWorking()
{
    frmBrowser *page = openFrameAt(server_.url("/links"));
    QVERIFY(page);
    QVERIFY2(waitForCaption(*page, "First Page"), recorder_.historyOf(*page));
    QTRY_VERIFY_WITH_TIMEOUT(!page->timTimer.isEnabled(), pageTimeout);
    const qsizetype captionsBefore = recorder_.captionsOf(*page).size();

    // The view takes input once it has drawn the page, which it does not
    // announce: click again until the link has been followed.
    QWidget *input = viewOf(*page)->focusProxy();
    QVERIFY(input);
    bool followed = false;
    for (int attempt = 0; attempt < 30 && !followed; ++attempt) {
        QTest::mouseMove(input, input->rect().center());
        QTest::mouseClick(input, Qt::LeftButton, {}, input->rect().center());
        followed = QTest::qWaitFor([&] { return server_.requestCount("/second") > 0; }, 2000);
    }
    QVERIFY(followed);

    QVERIFY2(waitForCaption(*page, "Second Page"), recorder_.historyOf(*page));
    letEventsSettle(settleTurns);
    const QStringList captions = recorder_.captionsOf(*page).mid(captionsBefore);
    QVERIFY2(!captions.contains(working), qPrintable(captions.join(" | ")));
    QCOMPARE(page->caption(), "Second Page");
    QVERIFY(!page->timTimer.isEnabled());
    QCOMPARE(pageWindows().size(), size_t(1));
}

void PagesTest::controlFillsWindowAfterFrameResized_data()
{
    QTest::addColumn<QSize>("frameSize");
    QTest::addColumn<bool>("restoreChild");
    QTest::newRow("smaller frame") << QSize(640, 480) << false;
    QTest::newRow("larger frame") << QSize(1100, 900) << false;
    QTest::newRow("tiny frame") << QSize(200, 120) << false;
    QTest::newRow("page window restored") << QSize(800, 600) << true;
}

void PagesTest::controlFillsWindowAfterFrameResized()
{
    QFETCH(QSize, frameSize);
    QFETCH(bool, restoreChild);

    frmBrowser *page = openFrameAt(server_.url("/titled"));
    QVERIFY(page);
    QVERIFY2(waitForCaption(*page, "Titled Page"), recorder_.historyOf(*page));
    QWidget *view = viewOf(*page);
    QWidget *client = page->clientWidget();
    auto fillsWindow = [&] {
        return view->geometry() == QRect(QPoint(0, 0), client->size())
               && page->brwWebBrowser.width() == page->scaleWidth()
               && page->brwWebBrowser.height() == page->scaleHeight();
    };

    QWidget *frameWindow = frame().window();
    frameWindow->showNormal();
    QTRY_VERIFY_WITH_TIMEOUT(!frameWindow->isMaximized(), windowTimeout);
    frameWindow->resize(frameSize);
    QTRY_COMPARE_WITH_TIMEOUT(frameWindow->size(), frameSize, windowTimeout);
    if (restoreChild) {
        page->window()->showNormal();
        QTRY_VERIFY_WITH_TIMEOUT(!page->window()->isMaximized(), windowTimeout);
    }
    QTRY_VERIFY2_WITH_TIMEOUT(fillsWindow(), qPrintable(QString("control %1x%2, window %3x%4")
                                                            .arg(view->width()).arg(view->height())
                                                            .arg(client->width()).arg(client->height())),
                              windowTimeout);
    QCOMPARE(view->pos(), QPoint(0, 0));

    frameWindow->showMaximized();
    page->window()->showMaximized();
    QTRY_VERIFY_WITH_TIMEOUT(frameWindow->isMaximized(), windowTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(client->width() > frameSize.width() / 2 && fillsWindow(), windowTimeout);
    // The page is shown as loaded; resizing loads nothing again.
    QCOMPARE(page->caption(), "Titled Page");
    QCOMPARE(server_.requestCount("/titled"), 1);
}

void PagesTest::backClosesFrameWithEveryPageWindow_data()
{
    QTest::addColumn<QString>("path");
    // The page window's caption when "&Back" is chosen, if the page's state
    // is sure by then.
    QTest::addColumn<QString>("captionAtBack");
    QTest::addColumn<bool>("titleWindowOpen");
    QTest::newRow("pages shown, title window open") << "/titled" << "Titled Page" << true;
    QTest::newRow("pages shown, title window closed") << "/titled" << "Titled Page" << false;
    QTest::newRow("page still loading") << "/slow" << "" << false;
    QTest::newRow("page never answers, title window open") << "/silent" << working << true;
    QTest::newRow("page never answers, title window closed") << "/silent" << working << false;
    QTest::newRow("page stalls after its headers") << "/stall" << working << false;
}

void PagesTest::backClosesFrameWithEveryPageWindow()
{
    QFETCH(QString, path);
    QFETCH(QString, captionAtBack);
    QFETCH(bool, titleWindowOpen);

    frmBrowser *first = openFrameAt(server_.url(path));
    QVERIFY(first);
    frmBrowser *second = openAnotherPageWindow();
    QVERIFY(second);
    if (!titleWindowOpen)
        launcher().Unload();

    if (!captionAtBack.isEmpty()) {
        QVERIFY2(waitForCaption(*first, captionAtBack), recorder_.historyOf(*first));
        QVERIFY2(waitForCaption(*second, captionAtBack), recorder_.historyOf(*second));
    }
    if (captionAtBack == working) {
        // The timer keeps polling a page that does not come, and every tick
        // finds it busy.
        letEventsSettle(settleTurns);
        for (frmBrowser *page : {first, second}) {
            QCOMPARE(page->caption(), working);
            QVERIFY(page->timTimer.isEnabled());
            QVERIFY(page->brwWebBrowser.isBusy());
        }
        if (path == "/silent")
            QCOMPARE(recorder_.captionsOf(*first), QStringList{working});
    }

    std::vector<QPointer<QWidget>> windows{frame().window()};
    for (frmBrowser *page : pageWindows()) {
        windows.emplace_back(page->window());
        windows.emplace_back(viewOf(*page));
    }
    QCOMPARE(windows.size(), size_t(5));

    QVERIFY(activate(frame().window()));
    // Chosen from the keyboard while the page has the focus, as a user does.
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_B, Qt::AltModifier);
    QTRY_VERIFY_WITH_TIMEOUT(!frame().isLoaded(), windowTimeout);
    QVERIFY(pageWindows().empty());
    QVERIFY(loadedFormsOf<frmDocument>().empty());
    for (const QPointer<QWidget> &window : windows)
        QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), windowTimeout);
    QCOMPARE(launcher().isLoaded(), titleWindowOpen);
    QCOMPARE(forms::app().hasEnded(), !titleWindowOpen);

    // The engine lets go of the loads that were under way.
    QTRY_COMPARE_WITH_TIMEOUT(server_.stalledConnectionCount(), 0, pageTimeout);
}

PLENVAR_TEST_MAIN(PagesTest)

#include "PagesTest.moc"
