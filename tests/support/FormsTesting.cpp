#include "FormsTesting.h"

#include <QApplication>
#include <QDialog>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <iostream>

void unloadEveryLoadedForm()
{
    while (!forms::app().loadedForms().empty()) {
        try {
            forms::app().loadedForms().back()->Unload();
        } catch (const std::exception &) {
        }
    }
    // An empty handler releases the new instances that are no longer loaded.
    forms::app().dispatch([] {});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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

bool activate(QWidget *window, int timeout, int settleTurns)
{
    window->activateWindow();
    if (!QTest::qWaitFor([window] { return window->isActiveWindow(); }, timeout))
        return false;
    // Openbox may pass the focus on once more while it handles the request;
    // a user takes longer than that before the next move.
    letEventsSettle(settleTurns);
    return window->isActiveWindow();
}

bool dialogShown()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::ranges::any_of(windows, [](QWidget *window) {
        return window->isVisible() && qobject_cast<QDialog *>(window);
    });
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
    return int(std::ranges::count(captured_.str(), '\n'));
}
