#pragma once

#include <functional>
#include <memory>

#include <QString>

class QWidget;

namespace forms {

// One page view of the page control's engine. The control (WebBrowser) owns it
// and sets the two notifications; the engine calls them from the event loop.
class PageView {
public:
    virtual ~PageView() = default;

    virtual QWidget *widget() = 0;
    virtual void navigate(const QString &address) = 0;
    virtual bool isBusy() const = 0;
    virtual QString locationName() const = 0;

    // A load of the main frame has finished, well or not.
    std::function<void()> downloadComplete;
    // A navigation of the main frame has committed.
    std::function<void()> navigateComplete;
};

// Makes page views. The real engine lives in a module of its own that is
// loaded at the first page window; tests install a scripted one instead.
class PageEngine {
public:
    virtual ~PageEngine() = default;
    virtual std::unique_ptr<PageView> createView(QWidget *parent) = 0;
};

// The module's one entry point, looked up by this name.
using PageEngineEntry = PageEngine *(*)();
inline constexpr const char pageEngineEntryName[] = "plenvarPageEngine";
inline constexpr const char pageEngineModuleName[] = "plenvar-webengine";

// The engine that page controls use: the one installed, or else the module
// beside the program, loaded on first call. Throws forms::Error when the
// module cannot be loaded.
PageEngine &pageEngine();

// Replaces the engine for every page control created afterwards. The caller
// keeps ownership; pass nullptr to go back to the module.
void installPageEngine(PageEngine *engine);

} // namespace forms
