#pragma once

#include "PageEngine.h"

#include <QPointer>
#include <QWidget>

#include <vector>

// A page control whose busy state and location name the test sets by hand,
// and whose notifications it sends itself.
class ScriptedPageView : public forms::PageView {
public:
    explicit ScriptedPageView(QWidget *parent);
    ~ScriptedPageView() override;

    QWidget *widget() override { return widget_; }
    void navigate(const QString &address) override;
    bool isBusy() const override;
    QString locationName() const override;

    bool busy = false;
    QString location;
    bool failing = false; // every read throws forms::Error
    std::vector<QString> navigations;

    void sendDownloadComplete();
    void sendNavigateComplete();

private:
    QPointer<QWidget> widget_;
};

class ScriptedPageEngine : public forms::PageEngine {
public:
    // Installs itself for the lifetime of the object.
    ScriptedPageEngine();
    ~ScriptedPageEngine() override;

    std::unique_ptr<forms::PageView> createView(QWidget *parent) override;

    // The views that are alive, in the order they were made.
    std::vector<ScriptedPageView *> views;
    // The live view whose widget is the control, or null.
    ScriptedPageView *viewOf(const QWidget *control) const;
    bool refuseViews = false;

private:
    friend class ScriptedPageView;
    static ScriptedPageEngine *current;
};
