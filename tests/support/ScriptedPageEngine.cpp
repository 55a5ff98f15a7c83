/*
 * Replaces the page engine with one whose views report what a test tells them to. The engine
 * installs itself; createView gives each view to its caller and keeps a bare pointer in views,
 * which the view takes out again when it is destroyed, finding the engine through current.
 */
#include "ScriptedPageEngine.h"

#include "Error.h"

#include <algorithm>

ScriptedPageEngine *ScriptedPageEngine::current = nullptr;

ScriptedPageView::ScriptedPageView(QWidget *parent) : widget_(new QWidget(parent)) {}

ScriptedPageView::~ScriptedPageView()
{
    // A view may outlive the engine, and then there is no list to leave.
    if (ScriptedPageEngine::current)
        std::erase(ScriptedPageEngine::current->views, this);
    // The widget's parent may have deleted it already; the QPointer is null then.
    if (widget_)
        widget_->deleteLater();
}

void ScriptedPageView::navigate(const QString &address)
{
    // Thrown before the address is recorded, so navigations holds only the calls that went
    // through.
    if (failing)
        throw forms::Error("scripted navigation failure");
    navigations.push_back(address);
}

bool ScriptedPageView::isBusy() const
{
    if (failing)
        throw forms::Error("scripted busy failure");
    return busy;
}

QString ScriptedPageView::locationName() const
{
    if (failing)
        throw forms::Error("scripted location failure");
    return location;
}

void ScriptedPageView::sendDownloadComplete()
{
    if (downloadComplete)
        downloadComplete();
}

void ScriptedPageView::sendNavigateComplete()
{
    if (navigateComplete)
        navigateComplete();
}

ScriptedPageEngine::ScriptedPageEngine()
{
    current = this;
    forms::installPageEngine(this);
}

ScriptedPageEngine::~ScriptedPageEngine()
{
    forms::installPageEngine(nullptr);
    current = nullptr;
}

std::unique_ptr<forms::PageView> ScriptedPageEngine::createView(QWidget *parent)
{
    if (refuseViews)
        throw forms::Error("scripted engine refuses views");
    auto view = std::make_unique<ScriptedPageView>(parent);
    views.push_back(view.get());
    return view;
}

ScriptedPageView *ScriptedPageEngine::viewOf(const QWidget *control) const
{
    const auto found = std::ranges::find_if(views, [control](ScriptedPageView *view) {
        return view->widget() == control;
    });
    return found == views.end() ? nullptr : *found;
}
