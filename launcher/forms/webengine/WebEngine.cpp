#include "PageEngine.h"

#include <QApplication>
#include <QOpenGLContext>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QtGui/private/qopenglcontext_p.h>

#include <chrono>
#include <memory>
#include <utility>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Chromium drops some addresses without a single signal (one with a scheme but
// no host, such as "http://"), while a navigation it accepts starts within
// milliseconds. A navigation that has not started after this never will.
constexpr auto startGrace = 3s;

class WebPageView final : public forms::PageView {
public:
    WebPageView(QWebEngineProfile *profile, QWidget *parent);
    ~WebPageView() override;

    QWidget *widget() override { return view_.data(); }
    void navigate(const QString &address) override;
    bool isBusy() const override { return awaitingStart_ || loading_; }
    QString locationName() const override { return view_ ? view_->title() : QString(); }

private:
    void loadingChanged(const QWebEngineLoadingInfo &info);
    void committed();
    void rendererGone();
    // Returns false when the callback has destroyed this view: a handler may
    // unload the window that owns it.
    bool notify(std::function<void()> forms::PageView::*callback);

    QPointer<QWebEngineView> view_;
    QPointer<QWebEnginePage> page_;
    // The receiver of every connection, so that they all end with this view
    // even though the page lives on until its deferred deletion.
    QObject receiver_;
    QTimer startWatch_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    QUrl requested_;
    QUrl startedUrl_;
    bool awaitingStart_ = false;
    bool loading_ = false;
    bool committedSinceStart_ = false;
};

WebPageView::WebPageView(QWebEngineProfile *profile, QWidget *parent)
    : view_(new QWebEngineView(parent))
{
    // The page belongs to the view, so it goes with it, and both go long
    // before the profile, which lives as long as the application.
    page_ = new QWebEnginePage(profile, view_);
    view_->setPage(page_);

    startWatch_.setSingleShot(true);
    startWatch_.setInterval(startGrace);
    QObject::connect(&startWatch_, &QTimer::timeout, &receiver_, [this] { awaitingStart_ = false; });

    QObject::connect(page_, &QWebEnginePage::loadingChanged, &receiver_,
                     [this](const QWebEngineLoadingInfo &info) { loadingChanged(info); });
    // Qt 6.4 has no signal for a committed navigation. The page's URL changes
    // when a main-frame navigation commits (the error page of a failed one
    // included), as long as navigate() uses load(): setUrl() would announce the
    // new URL at once, inside navigate(), before anything has loaded.
    QObject::connect(page_, &QWebEnginePage::urlChanged, &receiver_, [this] { committed(); });
    QObject::connect(page_, &QWebEnginePage::renderProcessTerminated, &receiver_, [this] { rendererGone(); });
}

WebPageView::~WebPageView()
{
    downloadComplete = nullptr;
    navigateComplete = nullptr;
    startWatch_.stop();
    if (page_)
        QObject::disconnect(page_, nullptr, &receiver_, nullptr);
    // This may run inside one of the page's own signals, through a callback
    // that unloads the window; the view and its page go once that signal has
    // returned.
    if (view_) {
        view_->hide();
        view_->deleteLater();
    }
}

void WebPageView::navigate(const QString &address)
{
    if (!view_)
        return;
    // The page's own start signal comes later from the event loop; a caller
    // that asks right away must already see the navigation under way.
    awaitingStart_ = true;
    startWatch_.start();
    requested_ = QUrl(address);
    view_->load(requested_);
}

void WebPageView::loadingChanged(const QWebEngineLoadingInfo &info)
{
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
        awaitingStart_ = false;
        startWatch_.stop();
        loading_ = true;
        startedUrl_ = info.url();
        committedSinceStart_ = false;
        return;
    }
    const bool wasLoading = std::exchange(loading_, false);
    if (wasLoading && awaitingStart_ && info.url() == startedUrl_) {
        // The page that was loading when navigate() was called has finished.
        // Qt 6.4 folds a navigation that begins after a page has committed,
        // but before it has finished, into that page's load, and then reports
        // neither its start nor its end. Asked for again, it reports both.
        startWatch_.start();
        view_->load(requested_);
    } else {
        awaitingStart_ = false;
        startWatch_.stop();
    }
    // Loading the address already shown commits without changing the URL, so
    // no urlChanged comes; a page that finished, or an error page shown in its
    // place, has committed all the same.
    const bool committedUnannounced = !committedSinceStart_
        && (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus || info.isErrorPage());
    committedSinceStart_ = false;
    if (committedUnannounced && !notify(&PageView::navigateComplete))
        return;
    notify(&PageView::downloadComplete);
}

void WebPageView::committed()
{
    committedSinceStart_ = true;
    notify(&PageView::navigateComplete);
}

void WebPageView::rendererGone()
{
    // The view shows nothing more until it navigates again, so there is
    // nothing left to wait for; a load that Chromium still finishes is
    // reported as usual.
    awaitingStart_ = false;
    startWatch_.stop();
    loading_ = false;
}

bool WebPageView::notify(std::function<void()> forms::PageView::*callback)
{
    const std::weak_ptr<bool> alive = alive_;
    // A copy, because the callback may destroy this view and the member with it.
    if (const std::function<void()> call = this->*callback)
        call();
    return !alive.expired();
}

class WebEngine final : public forms::PageEngine {
public:
    std::unique_ptr<forms::PageView> createView(QWidget *parent) override
    {
        return std::make_unique<WebPageView>(profile(), parent);
    }

private:
    QWebEngineProfile *profile()
    {
        if (!profile_) {
            prepareQt();
            // Constructed without a storage name, the profile is off the
            // record: nothing of a page reaches the disk.
            profile_ = new QWebEngineProfile(qApp);
            profile_->setSpellCheckEnabled(false);
            QWebEngineSettings *settings = profile_->settings();
            settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
            settings->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
        }
        return profile_;
    }

    // Chromium reads its environment when it starts, at the first profile, and
    // the first view needs the shared OpenGL context.
    static void prepareQt()
    {
        // Chromium refuses to start as root with its sandbox on; a normal user
        // keeps it.
        if (geteuid() == 0)
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

        // Qt WebEngine expects these to be set up before the application
        // object exists, which would make every start of the program pay for
        // OpenGL. Loaded later, Qt 6.4 crashes at the first view unless the
        // shared context exists by then. Qt warns twice about doing it late
        // ("initialized from a plugin" as the module loads, and "must be set
        // before QCoreApplication is created" here); both still take effect.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        // The view draws through Qt Quick, whose OpenGL shader binaries would
        // otherwise be cached under the user's cache folder.
        QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
        if (!qt_gl_global_share_context()) {
            auto *context = new QOpenGLContext(qApp);
            context->create();
            qt_gl_set_global_share_context(context);
        }
    }

    QPointer<QWebEngineProfile> profile_;
};

} // namespace

extern "C" Q_DECL_EXPORT forms::PageEngine *plenvarPageEngine()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr;
    // Never deleted: the module stays loaded, and the profile it made belongs
    // to the application object.
    static WebEngine *const engine = new WebEngine;
    return engine;
}
