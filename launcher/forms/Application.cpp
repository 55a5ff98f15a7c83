#include "Application.h"

#include "Error.h"
#include "Form.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <iostream>

#ifdef Q_OS_WIN
#include <windows.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace forms {

namespace {

Application *theApplication = nullptr;

const char applicationTitle[] = "Plenvar";

} // namespace

Application::Application(int &argc, char **argv)
{
    Q_ASSERT(!theApplication);
    theApplication = this;
    QCoreApplication::setApplicationName(applicationTitle);
    if (!QApplication::instance())
        ownedQt_ = std::make_unique<QApplication>(argc, argv);
    // The program ends when its last form has unloaded, not when the last
    // Qt window closes: a form may be loaded and still hidden.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp,
                     [this](QWindow *window) { focusWindowChanged(window); });
}

Application::~Application()
{
    // Forms still loaded at this point go with their windows, and the focus
    // moves while they do: nothing may look them up any more.
    QObject::disconnect(qApp, &QGuiApplication::focusWindowChanged, qApp, nullptr);
    loadedForms_.clear();
    activeForm_ = nullptr;
    newInstances_.clear();
    defaultInstances_.clear();
    // Windows of unloaded forms wait for deletion in the event queue.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ownedQt_.reset();
    theApplication = nullptr;
}

Application &Application::instance()
{
    Q_ASSERT(theApplication);
    return *theApplication;
}

int Application::run(Form &startupForm)
{
    running_ = true;
    dispatch([&] { startupForm.Show(); });
    if (!loadedForms_.empty())
        QApplication::exec();
    running_ = false;
    return 0;
}

QString Application::path() const
{
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
}

QString Application::title() const
{
    return applicationTitle;
}

void Application::startProgram(const QString &command, WindowStyle style)
{
    QProcess process;
    // An absolute path, so that a name without a separator is never looked
    // up in PATH, and no shell ever sees the text.
    process.setProgram(QFileInfo(command).absoluteFilePath());
#ifdef Q_OS_WIN
    process.setCreateProcessArgumentsModifier([style](QProcess::CreateProcessArguments *arguments) {
        arguments->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
        arguments->startupInfo->wShowWindow = style == WindowStyle::MaximizedFocus ? SW_SHOWMAXIMIZED
                                              : style == WindowStyle::MinimizedFocus ? SW_SHOWMINIMIZED
                                              : style == WindowStyle::Hidden         ? SW_HIDE
                                                                                     : SW_SHOWNORMAL;
    });
#else
    // The X window system lets no parent choose how another program's
    // window first shows: the style is the program's own matter here.
    Q_UNUSED(style);
#endif
    if (!process.startDetached())
        throw Error("cannot start " + command.toStdString() + ": " + process.errorString().toStdString());
}

QString Application::getSetting(const QString &application, const QString &section, const QString &key,
                                const QString &defaultValue) const
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, application, application);
    settings.beginGroup(section);
    const QVariant value = settings.value(key);
    return value.isValid() ? value.toString() : defaultValue;
}

void Application::saveSetting(const QString &application, const QString &section, const QString &key,
                              const QString &value)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, application, application);
    settings.beginGroup(section);
    const QVariant previous = settings.value(key);
    settings.setValue(key, value);
    settings.sync();
    QSettings::Status status = settings.status();
    if (status == QSettings::FormatError) {
        // The store held text that is not INI, such as a byte-order mark or
        // binary junk. QSettings has rewritten it from what it could read,
        // with the new value, but keeps its first status, so this one cannot
        // tell whether that write went through. A second object shares the
        // cached store and writes whatever has not reached the disk yet.
        QSettings check(QSettings::NativeFormat, QSettings::UserScope, application, application);
        check.sync();
        status = check.status();
    }
    if (status != QSettings::NoError) {
        // QSettings keeps a change that it could not write and shows it to
        // every later reader in this process, and writes it once it can: put
        // back what the store holds.
        if (previous.isValid())
            settings.setValue(key, previous);
        else
            settings.remove(key);
        throw Error("cannot store the setting " + key.toStdString() + " in " + settings.fileName().toStdString());
    }
}

void Application::dispatch(const std::function<void()> &handler)
{
    ++dispatchDepth_;
    try {
        handler();
    } catch (const std::exception &failure) {
        std::cerr << "plenvar: " << failure.what() << std::endl;
    } catch (...) {
        std::cerr << "plenvar: unknown failure" << std::endl;
    }
    if (--dispatchDepth_ == 0)
        releaseIdleInstances();
}

QMargins Application::marginsInNormalState(const QWidget *window)
{
    // Only a window in its normal state shows the frame that a normal
    // placement has: openbox, for one, draws a maximised window without its
    // borders.
    constexpr Qt::WindowStates otherStates = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;
    if (window && window->isVisible() && window->windowHandle() && !(window->windowState() & otherStates))
        return window->windowHandle()->frameMargins();
    return {};
}

QMargins Application::knownFrameMargins() const
{
    for (Form *form : loadedForms_) {
        const QMargins margins = marginsInNormalState(form->isTopLevel() ? form->topLevel_.data() : nullptr);
        if (!margins.isNull())
            frameMargins_ = margins;
    }
    return frameMargins_;
}

void Application::formLoaded(Form &form)
{
    loadedForms_.push_back(&form);
    ended_ = false;
}

void Application::formUnloaded(Form &form)
{
    std::erase(loadedForms_, &form);
    if (activeForm_ == &form)
        activeForm_ = nullptr;
    if (recreatingForm_ == &form)
        recreatingForm_ = nullptr;
    if (form.description_.kind == FormKind::MdiFrame)
        returnFreedMemoryLater();
    if (loadedForms_.empty()) {
        ended_ = true;
        if (running_)
            QCoreApplication::exit(0);
    }
}

Form *Application::formOf(QWindow *window) const
{
    if (!window)
        return nullptr;
    for (Form *form : loadedForms_) {
        if (form->isTopLevel() && form->topLevel_ && form->topLevel_->windowHandle() == window)
            return form;
    }
    return nullptr;
}

void Application::focusWindowChanged(QWindow *window)
{
    // Focus that leaves for another program, or for a popup of ours, leaves
    // the active form as it was: coming back to it raises nothing.
    Form *form = formOf(window);
    if (!form)
        return;
    if (recreatingForm_ && form != recreatingForm_ && !recreationGrace_.hasExpired())
        return;
    recreatingForm_ = nullptr;
    if (form == activeForm_)
        return;
    activeForm_ = form;
    // Delivered from the event loop, after the handler that caused it.
    QMetaObject::invokeMethod(
        qApp,
        [this, form] {
            const bool stillLoaded = std::ranges::find(loadedForms_, form) != loadedForms_.end();
            if (stillLoaded && activeForm_ == form)
                form->raiseActivate();
        },
        Qt::QueuedConnection);
}

void Application::nativeWindowRecreating(Form &form)
{
    // The old window goes before the new one maps, and meanwhile the window
    // manager hands the focus to another of our windows and then back: the
    // user has not left the form, so that round trip raises nothing.
    if (&form != activeForm_)
        return;
    recreatingForm_ = &form;
    recreationGrace_.setRemainingTime(2000);
}

void Application::returnFreedMemoryLater()
{
#ifdef __GLIBC__
    // A frame's page windows free hundreds of megabytes as they go, but glibc
    // keeps freed pages in its arenas, where the system still counts them to
    // the program. Hand them back once the windows are gone: they are deleted
    // later, and deferred deletions run in the order they were asked for.
    auto *marker = new QObject;
    QObject::connect(marker, &QObject::destroyed, [] { malloc_trim(0); });
    marker->deleteLater();
#endif
}

void Application::releaseIdleInstances()
{
    std::erase_if(newInstances_, [](const std::unique_ptr<Form> &form) { return !form->isLoaded(); });
}

} // namespace forms
