#include "PageEngine.h"

#include "Error.h"

#include <QCoreApplication>
#include <QLibrary>

namespace forms {

namespace {

PageEngine *installedEngine = nullptr;
PageEngine *moduleEngine = nullptr;

PageEngine &loadModuleEngine()
{
    QLibrary module(QCoreApplication::applicationDirPath() + '/' + pageEngineModuleName);
    // The engine tears itself down when the application object is destroyed,
    // so its code must stay mapped until then.
    module.setLoadHints(QLibrary::PreventUnloadHint);
    const auto entry = reinterpret_cast<PageEngineEntry>(module.resolve(pageEngineEntryName));
    if (!entry)
        throw Error("the page engine cannot be loaded: " + module.errorString().toStdString());
    PageEngine *engine = entry();
    if (!engine)
        throw Error("the page engine cannot start");
    return *engine;
}

} // namespace

PageEngine &pageEngine()
{
    if (installedEngine)
        return *installedEngine;
    if (!moduleEngine)
        moduleEngine = &loadModuleEngine();
    return *moduleEngine;
}

void installPageEngine(PageEngine *engine)
{
    installedEngine = engine;
}

} // namespace forms
