#pragma once

#include <QDeadlineTimer>
#include <QMargins>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <typeindex>
#include <vector>

class QApplication;
class QWidget;
class QWindow;

namespace forms {

class Form;

enum class WindowStyle { Hidden = 0, NormalFocus = 1, MinimizedFocus = 2, MaximizedFocus = 3 };

// One per process. Shows the start-up form, runs the one event loop and ends
// when the last form has unloaded. Owns the forms' default instances and the
// instances created as new, and destroys them before Qt.
class Application {
public:
    Application(int &argc, char **argv);
    ~Application();
    Application(const Application &) = delete;
    Application &operator=(const Application &) = delete;

    static Application &instance();

    // Shows the start-up form and runs the event loop until no form is left.
    int run(Form &startupForm);

    // The folder of the program file, and the application's title.
    QString path() const;
    QString title() const;

    // Starts a program by its exact path (no shell, no argument parsing) and
    // returns without waiting. Throws forms::Error when it cannot start.
    void startProgram(const QString &command, WindowStyle style);

    // The per-user settings store: text values under application, section
    // and key. Throws forms::Error when a value cannot be stored.
    QString getSetting(const QString &application, const QString &section, const QString &key,
                       const QString &defaultValue) const;
    void saveSetting(const QString &application, const QString &section, const QString &key,
                     const QString &value);

    template <class F>
    F &defaultInstance()
    {
        auto &slot = defaultInstances_[std::type_index(typeid(F))];
        if (!slot)
            slot = std::make_unique<F>();
        return static_cast<F &>(*slot);
    }

    // A new instance, held by the application while it is loaded; one that is
    // not loaded is released when the handler that made it has returned.
    template <class F>
    F &newInstance()
    {
        newInstances_.push_back(std::make_unique<F>());
        return static_cast<F &>(*newInstances_.back());
    }

    // Runs a handler for the event loop: a failure that escapes it is written
    // as one line to standard error, and the program goes on.
    void dispatch(const std::function<void()> &handler);

    // The program's forms that are loaded, in the order they loaded.
    const std::vector<Form *> &loadedForms() const { return loadedForms_; }
    // True once the last form has unloaded.
    bool hasEnded() const { return ended_; }

    // Frame margins that a window manager puts around our top-level windows,
    // as last seen on one of them: a window that is not mapped yet has none.
    QMargins knownFrameMargins() const;
    // The frame around a visible top-level window in its normal state; none
    // for a window in another state or not mapped.
    static QMargins marginsInNormalState(const QWidget *window);

private:
    friend class Form;
    friend class FrameWindow;

    void formLoaded(Form &form);
    void formUnloaded(Form &form);
    void focusWindowChanged(QWindow *window);
    // Qt is re-creating the native window of a top-level form.
    void nativeWindowRecreating(Form &form);
    // Gives memory that the program has freed back to the system.
    void returnFreedMemoryLater();
    void releaseIdleInstances();
    Form *formOf(QWindow *window) const;

    std::unique_ptr<QApplication> ownedQt_;
    std::map<std::type_index, std::unique_ptr<Form>> defaultInstances_;
    std::vector<std::unique_ptr<Form>> newInstances_;
    std::vector<Form *> loadedForms_;
    Form *activeForm_ = nullptr;
    // The active form while Qt re-creates its native window, until the
    // window has the focus back or the grace has run out.
    Form *recreatingForm_ = nullptr;
    QDeadlineTimer recreationGrace_;
    int dispatchDepth_ = 0;
    bool running_ = false;
    bool ended_ = false;
    mutable QMargins frameMargins_;
};

inline Application &app() { return Application::instance(); }

template <class F>
F &defaultInstance()
{
    return app().defaultInstance<F>();
}

template <class F>
F &newInstance()
{
    return app().newInstance<F>();
}

} // namespace forms
