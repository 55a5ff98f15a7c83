#pragma once

#include "Description.h"

#include <QPointer>
#include <QString>

#include <vector>

class QMainWindow;
class QMdiArea;
class QMdiSubWindow;
class QWidget;

namespace forms {

class Control;
class FormWidget;

// The base of every form class. It holds the form's stored description and
// builds its window from it at each load. Every built-in property and every
// control loads the form first when it is touched; a member that a form
// class declares itself does not.
class Form {
public:
    explicit Form(const FormDescription &description);
    virtual ~Form();
    Form(const Form &) = delete;
    Form &operator=(const Form &) = delete;

    void Load();
    // Loads the form if needed, makes it visible and returns at once. Showing
    // a child window of a frame shows the frame.
    void Show();
    // Runs the Unload handler while the window still exists, then destroys
    // the window; a frame unloads its child windows first.
    void Unload();
    bool isLoaded() const { return state_ != State::Unloaded; }

    QString caption();
    void setCaption(const QString &caption);
    QString tag();
    void setTag(const QString &tag);

    // Outer placement, in twips. While a top-level window is maximised or
    // minimised these give its normal (restored) placement.
    float left();
    float top();
    float width();
    float height();
    void setLeft(float twips);
    void setTop(float twips);
    void setWidth(float twips);
    void setHeight(float twips);

    // The client area, in twips.
    float scaleWidth();
    float scaleHeight();

    WindowState windowState();
    void setWindowState(WindowState state);
    bool isEnabled();
    void setEnabled(bool enabled);

    // The window the form shows, for tests and the layer itself; loads.
    QWidget *window();
    // The area that holds the form's controls; loads.
    QWidget *clientWidget();

protected:
    virtual void onLoad() {}
    virtual void onActivate() {}
    virtual void onResize() {}
    virtual void onUnload() {}

private:
    friend class Application;
    friend class Control;
    friend class FormWidget;
    friend class FrameWindow;
    friend class ChildWindow;

    enum class State { Unloaded, Loading, Loaded, Unloading };

    void build();
    void destroyWindow();
    void showWindow();
    bool isTopLevel() const { return description_.kind != FormKind::MdiChild; }
    QWidget *outer() const;
    QRect outerPlacement() const;
    void setOuterPlacement(const QRect &pixels);
    QMdiArea *mdiArea() const;
    QMainWindow *mainWindow() const;
    Form *frame() const;

    void raiseResize();
    void raiseActivate();
    void closeRequested();

    const FormDescription &description_;
    std::vector<Control *> controls_;
    State state_ = State::Unloaded;
    bool shownOnce_ = false;
    WindowState pendingState_ = WindowState::Normal;
    QString tag_;
    // Kept apart from the window title: Qt adds a maximised child's caption
    // to its frame's title, as MDI does on Windows.
    QString caption_;

    QPointer<QWidget> topLevel_;        // standalone window or frame
    QPointer<QMdiSubWindow> subWindow_; // child window of a frame
    QPointer<QWidget> client_;
    QPointer<QMdiArea> mdiArea_;
};

} // namespace forms
