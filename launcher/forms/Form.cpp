/*
 * Builds a form's window from its stored description when the form is first touched and tears it
 * down at unload, so one form object can go through several loads. Load() runs build() and then
 * the Load handler; Show() applies the pending window state; Unload() runs the Unload handler and
 * then destroyWindow(), which resets the per-load fields. The window classes pass Qt's close and
 * resize events to the form through a FormLink, which destroyWindow() cuts. state_ guards this
 * cycle against re-entry. Outer placement goes through outerPlacement() and setOuterPlacement(),
 * which add and remove the window manager's frame.
 */
#include "Form.h"

#include "Application.h"
#include "Controls.h"
#include "Error.h"
#include "Twips.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace forms {

namespace {

QSize pixelSize(const TwipsRect &twips)
{
    return {toPixels(twips.width, Qt::Horizontal), toPixels(twips.height, Qt::Vertical)};
}

// X11 keeps window coordinates and sizes in 16 bits.
constexpr int largestCoordinate = 32767;

int positionPixels(float twips, Qt::Orientation orientation)
{
    // Checked before the conversion, so that no NaN or huge value reaches it; the second check
    // then holds the result to the 16-bit range.
    if (!std::isfinite(twips) || std::fabs(twips) > 1e9f)
        throw Error("position out of range");
    const int pixels = toPixels(twips, orientation);
    if (pixels < -largestCoordinate || pixels > largestCoordinate)
        throw Error("position out of range");
    return pixels;
}

int sizePixels(float twips, Qt::Orientation orientation)
{
    if (!std::isfinite(twips) || twips <= 0 || twips > 1e9f)
        throw Error("size out of range");
    const int pixels = toPixels(twips, orientation);
    // A positive size can still come to less than one pixel, and that is refused as well.
    if (pixels < 1 || pixels > largestCoordinate)
        throw Error("size out of range");
    return pixels;
}

// The window manager's frame around the window in its normal state, which is
// what the outer placement holds also while the window is maximised or
// minimised, when the frame drawn around it may differ.
QMargins normalFrameMargins(const QWidget *window)
{
    const QMargins margins = Application::marginsInNormalState(window);
    return margins.isNull() ? app().knownFrameMargins() : margins;
}

QColor systemColor(SystemColor color)
{
    switch (color) {
    case SystemColor::ApplicationWorkspace:
        return QGuiApplication::palette().color(QPalette::Dark);
    case SystemColor::WindowBackground:
        return QGuiApplication::palette().color(QPalette::Base);
    case SystemColor::Default:
        break;
    }
    // An invalid colour stands for "leave the widget's own"; build() does not ask for Default at
    // all.
    return {};
}

} // namespace

// What a window knows of its form. The window's deletion is deferred past
// the unload, and the form object may be gone by then: the link is cut when
// the form lets go of its window.
class FormLink {
public:
    explicit FormLink(Form &form) : form_(&form) {}
    virtual ~FormLink() = default;
    // From here on the event handlers find a null form_ and leave the form alone.
    void cut() { form_ = nullptr; }

protected:
    Form *form_;
};

// The client area of a standalone form or of a child window: it draws the
// form's picture and reports its size changes.
class FormWidget : public QWidget, public FormLink {
public:
    FormWidget(Form &form, const FormDescription &description)
        : FormLink(form), storedSize_(pixelSize(description.clientArea)),
          // The program's first window is centred before any window manager's
          // frame is known, so it is centred again once its own frame is there.
          centreWhenFramed_(description.kind == FormKind::Standalone
                            && (description.startUpPosition == StartUpPosition::CenterScreen
                                || description.startUpPosition == StartUpPosition::CenterOwner)
                            && app().knownFrameMargins().isNull())
    {
        if (!description.picture.isEmpty())
            picture_.load(description.picture);
    }

    // build() sizes a child window by its own size hint, which Qt derives from this one plus the
    // subwindow's frame, so the content ends up at its stored size.
    QSize sizeHint() const override { return storedSize_; }

protected:
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        // The native window exists by the time of the show event. Showing again installs the
        // filter again, which Qt treats as a move and not as a second filter.
        if (centreWhenFramed_ && windowHandle())
            windowHandle()->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (centreWhenFramed_ && watched == windowHandle() && event->type() == QEvent::Expose) {
            const QMargins margins = windowHandle()->frameMargins();
            // The window may be exposed before its frame is known. The flag then stays set and a
            // later expose event tries again.
            if (!margins.isNull()) {
                centreWhenFramed_ = false;
                windowHandle()->removeEventFilter(this);
                centreWithFrame(margins);
            }
        }
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent *) override
    {
        if (!picture_.isNull())
            QPainter(this).drawPixmap(0, 0, picture_);
    }
    void resizeEvent(QResizeEvent *) override
    {
        if (form_)
            form_->raiseResize();
    }
    void closeEvent(QCloseEvent *event) override
    {
        // Qt must not close the window by itself: the form's Unload() hides and deletes it, after
        // the Unload handler has run.
        event->ignore();
        if (form_)
            form_->closeRequested();
    }

private:
    void centreWithFrame(const QMargins &margins)
    {
        const QScreen *screen = QGuiApplication::primaryScreen();
        if (!screen)
            return;
        const QPoint centre = screen->availableGeometry().center();
        // Rebuilds the placement that build() gave the window while no frame was known, to tell
        // whether anything has moved or resized it since.
        QRect unframed(QPoint(), size());
        unframed.moveCenter(centre);
        // Placed elsewhere since, by the Load handler or the user: leave it.
        if (geometry() != unframed)
            return;
        // Centres the frame and the client area as one. With a client area 300 pixels high, a
        // title bar of 30 as the only margin and the screen's centre at y 519, the client area's
        // top goes from 370 to 385.
        QRect framed = unframed.marginsAdded(margins);
        framed.moveCenter(centre);
        setGeometry(framed.marginsRemoved(margins));
    }

    QSize storedSize_;
    QPixmap picture_;
    bool centreWhenFramed_;
};

class FrameWindow : public QMainWindow, public FormLink {
public:
    explicit FrameWindow(Form &form) : FormLink(form) {}

protected:
    bool event(QEvent *event) override
    {
        // Qt 6.4 recreates a shown top-level's native window when the first
        // web view joins it, and the new window starts without the widget's
        // state: the window manager would then un-maximise the frame and its
        // normal placement would be lost. Hand the state over before it maps.
        if (event->type() == QEvent::WinIdChange && internalWinId() && windowHandle()
            && windowHandle()->windowStates() != windowState())
            windowHandle()->setWindowStates(windowState());
        // The old window goes first, and the window manager gives the focus
        // away until the new one maps: that alone must not count as the user
        // leaving the frame and coming back, which opens a page window.
        if (form_ && event->type() == QEvent::WinIdChange && !internalWinId() && isVisible())
            app().nativeWindowRecreating(*form_);
        return QMainWindow::event(event);
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QMainWindow::resizeEvent(event);
        if (form_)
            form_->raiseResize();
    }
    void closeEvent(QCloseEvent *event) override
    {
        event->ignore();
        if (form_)
            form_->closeRequested();
    }
};

// Handles only the close. Size changes are reported by the FormWidget inside, so reporting them
// here too would raise the Resize handler twice.
class ChildWindow : public QMdiSubWindow, public FormLink {
public:
    explicit ChildWindow(Form &form) : FormLink(form) {}

protected:
    void closeEvent(QCloseEvent *event) override
    {
        event->ignore();
        if (form_)
            form_->closeRequested();
    }
};

// The description is held by reference and read again at each load, so it must outlive the form.
Form::Form(const FormDescription &description)
    : description_(description), pendingState_(description.windowState)
{
}

// The derived part of the form is already gone here, so its Unload handler can no longer be
// reached and is not called. The window is deleted at once, not deferred as in destroyWindow().
Form::~Form()
{
    if (isLoaded()) {
        for (Control *control : controls_)
            control->release();
        delete outer();
    }
}

void Form::Load()
{
    // Also returns while loading or unloading, so a handler may touch the form's properties
    // without starting a second load.
    if (state_ != State::Unloaded)
        return;
    state_ = State::Loading;
    try {
        build();
    } catch (...) {
        // The form has not been reported to the application yet, so there is no formUnloaded() to
        // match, unlike in the second handler below.
        state_ = State::Unloaded;
        throw;
    }
    app().formLoaded(*this);
    try {
        onLoad();
    } catch (...) {
        // A form whose Load handler failed is not left loaded and hidden,
        // where it would keep the program from ending.
        destroyWindow();
        state_ = State::Unloaded;
        app().formUnloaded(*this);
        throw;
    }
    // The Load handler may have unloaded the form itself. The state is then Unloaded and must stay
    // so, as there is no window any more.
    if (state_ == State::Loading)
        state_ = State::Loaded;
}

void Form::build()
{
    const QSize clientSize = pixelSize(description_.clientArea);
    QWidget *outerWindow = nullptr;
    switch (description_.kind) {
    case FormKind::Standalone: {
        auto *window = new FormWidget(*this, description_);
        window->resize(clientSize);
        topLevel_ = window;
        client_ = window;
        outerWindow = window;
        break;
    }
    case FormKind::MdiFrame: {
        auto *window = new FrameWindow(*this);
        mdiArea_ = new QMdiArea(window);
        mdiArea_->setObjectName("mdiArea");
        if (description_.backColor != SystemColor::Default)
            mdiArea_->setBackground(systemColor(description_.backColor));
        window->setCentralWidget(mdiArea_);
        window->resize(clientSize);
        topLevel_ = window;
        client_ = mdiArea_;
        outerWindow = window;
        break;
    }
    case FormKind::MdiChild: {
        Form *parent = frame();
        // The frame's MDI area has to exist before the child window can be added to it.
        parent->Load();
        auto *content = new FormWidget(*this, description_);
        content->resize(clientSize);
        auto *window = new ChildWindow(*this);
        window->setWidget(content);
        parent->mdiArea()->addSubWindow(window);
        // Stays hidden until Show(), so the Load handler can still place it unseen.
        window->hide();
        window->resize(window->sizeHint());
        // For a child window the stored left and top place the outer corner, frame included,
        // within the MDI area.
        window->move(toPixels(description_.clientArea.left, Qt::Horizontal),
                     toPixels(description_.clientArea.top, Qt::Vertical));
        subWindow_ = window;
        client_ = content;
        outerWindow = window;
        break;
    }
    }

    outerWindow->setWindowTitle(description_.caption);
    caption_ = description_.caption;
    if (!description_.icon.isEmpty())
        outerWindow->setWindowIcon(QIcon(description_.icon));
    outerWindow->setEnabled(description_.enabled);

    try {
        for (Control *control : controls_)
            control->build();
    } catch (...) {
        // This releases all the controls, also those whose build() had not run yet, so release()
        // must cope with a control that was never built.
        destroyWindow();
        throw;
    }

    // The stored client area of a frame lies below its menu bar.
    if (description_.kind == FormKind::MdiFrame) {
        // With a stored height of 600 pixels and a menu bar of 22 the window becomes 622 high.
        // Without a menu bar menuWidget() is null and the size stays.
        if (const QWidget *menu = mainWindow()->menuWidget())
            topLevel_->resize(clientSize + QSize(0, menu->sizeHint().height()));
    }

    std::vector<Control *> tabOrder;
    std::ranges::copy_if(controls_, std::back_inserter(tabOrder),
                         [](Control *control) { return control->focusWidget(); });
    // Stable, so controls with equal tab indexes keep their order in controls_. The loop below
    // then links neighbours: A, B, C gives A to B and B to C.
    std::ranges::stable_sort(tabOrder, {}, &Control::tabIndex);
    for (size_t i = 1; i < tabOrder.size(); ++i)
        QWidget::setTabOrder(tabOrder[i - 1]->focusWidget(), tabOrder[i]->focusWidget());
    if (!tabOrder.empty())
        tabOrder.front()->focusWidget()->setFocus();

    if (isTopLevel() && (description_.startUpPosition == StartUpPosition::CenterScreen
                         || description_.startUpPosition == StartUpPosition::CenterOwner)) {
        // Centring here, before the Load handler, lets a placement that the
        // handler sets take over.
        QRect placement = outerPlacement();
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            placement.moveCenter(screen->availableGeometry().center());
        setOuterPlacement(placement);
    }
}

void Form::Show()
{
    Load();
    if (description_.kind == FormKind::MdiChild) {
        Form *parent = frame();
        // The frame comes first, since a child cannot be seen in a hidden frame. A frame that is
        // already visible is left as it is, neither raised nor activated.
        parent->showWindow();
        switch (pendingState_) {
        case WindowState::Maximized:
            subWindow_->showMaximized();
            break;
        case WindowState::Minimized:
            subWindow_->showMinimized();
            break;
        case WindowState::Normal:
            subWindow_->show();
            break;
        }
        if (subWindow_->isEnabled())
            parent->mdiArea()->setActiveSubWindow(subWindow_);
        // From now on windowState() asks the window itself instead of pendingState_.
        shownOnce_ = true;
        return;
    }
    showWindow();
}

void Form::showWindow()
{
    Load();
    if (topLevel_->isVisible())
        return;
    switch (pendingState_) {
    case WindowState::Maximized:
        topLevel_->showMaximized();
        break;
    case WindowState::Minimized:
        topLevel_->showMinimized();
        break;
    case WindowState::Normal:
        topLevel_->show();
        break;
    }
    shownOnce_ = true;
    topLevel_->raise();
    topLevel_->activateWindow();
}

void Form::Unload()
{
    if (state_ == State::Unloaded || state_ == State::Unloading)
        return;
    // Set before any handler runs, so an Unload() called from within the Unload handler returns at
    // once.
    state_ = State::Unloading;
    if (description_.kind == FormKind::MdiFrame) {
        // A copy, because each child's Unload() reports to the application while the loop is
        // running.
        const std::vector<Form *> loaded = app().loadedForms();
        for (Form *form : loaded) {
            if (form->description_.kind == FormKind::MdiChild && form->frame() == this)
                form->Unload();
        }
    }
    // The window is destroyed and the form counted out even when the Unload
    // handler fails; the failure then goes on to the caller.
    std::exception_ptr failure;
    try {
        onUnload();
    } catch (...) {
        failure = std::current_exception();
    }
    destroyWindow();
    state_ = State::Unloaded;
    app().formUnloaded(*this);
    if (failure)
        std::rethrow_exception(failure);
}

void Form::destroyWindow()
{
    for (Control *control : controls_)
        control->release();
    // A child has a link in both its outer window and its content; a standalone form's single
    // widget is merely cut twice, and a frame's MDI area has none. Cutting comes before hide(), so
    // events from the dying window no longer reach the form.
    for (QWidget *widget : {outer(), client_.data()}) {
        if (auto *link = dynamic_cast<FormLink *>(widget))
            link->cut();
    }
    // Deleted later: Unload may run inside an event of this very window.
    if (QWidget *window = outer()) {
        window->hide();
        window->deleteLater();
    }
    // Deletion is deferred, so these pointers would not clear themselves yet. Clearing them here
    // lets the form load again with a new window while the old one still awaits deletion.
    topLevel_ = nullptr;
    subWindow_ = nullptr;
    client_ = nullptr;
    mdiArea_ = nullptr;
    shownOnce_ = false;
    // The form object lives on, and its next load must start from the description, not from what
    // was set during this one.
    pendingState_ = description_.windowState;
    tag_.clear();
}

QWidget *Form::outer() const
{
    // Does not load the form, unlike window(), so it can be used while the form is being torn
    // down. Null when there is no window.
    return isTopLevel() ? topLevel_.data() : static_cast<QWidget *>(subWindow_.data());
}

QWidget *Form::window()
{
    Load();
    return outer();
}

QWidget *Form::clientWidget()
{
    Load();
    return client_;
}

Form *Form::frame() const
{
    Q_ASSERT(description_.mdiFrame);
    return &description_.mdiFrame();
}

QMdiArea *Form::mdiArea() const
{
    return mdiArea_;
}

QMainWindow *Form::mainWindow() const
{
    // Null for a standalone form, whose window is no QMainWindow, and for a child, which has no
    // top-level window.
    return qobject_cast<QMainWindow *>(topLevel_.data());
}

QString Form::caption()
{
    Load();
    return caption_;
}

void Form::setCaption(const QString &caption)
{
    // window() loads the form first; otherwise build() would later overwrite the new caption with
    // the stored one.
    window()->setWindowTitle(caption);
    caption_ = caption;
}

QString Form::tag()
{
    Load();
    return tag_;
}

void Form::setTag(const QString &tag)
{
    Load();
    tag_ = tag;
}

QRect Form::outerPlacement() const
{
    if (!isTopLevel())
        return subWindow_->geometry();
    // Qt's geometry leaves out the frame of a top-level window. A client area of 400 by 300 at
    // (100, 100) with margins of 30 above and 4 on the other sides gives 408 by 334 at (96, 70). A
    // child's geometry already includes its frame.
    const QMargins margins = normalFrameMargins(topLevel_);
    QRect client = topLevel_->normalGeometry();
    if (client.isNull())
        client = topLevel_->geometry();
    return client.marginsAdded(margins);
}

void Form::setOuterPlacement(const QRect &pixels)
{
    if (!isTopLevel()) {
        subWindow_->setGeometry(pixels);
        return;
    }
    const QRect client = pixels.marginsRemoved(normalFrameMargins(topLevel_));
    // An outer size that passed sizePixels() can still be too small for the frame: 5 pixels wide
    // with side margins of 4 each would leave -3 for the client area.
    if (client.width() < 1 || client.height() < 1)
        throw Error("size out of range");
    topLevel_->setGeometry(client);
}

float Form::left()
{
    Load();
    return toTwips(outerPlacement().x(), Qt::Horizontal);
}

float Form::top()
{
    Load();
    return toTwips(outerPlacement().y(), Qt::Vertical);
}

float Form::width()
{
    Load();
    return toTwips(outerPlacement().width(), Qt::Horizontal);
}

float Form::height()
{
    Load();
    return toTwips(outerPlacement().height(), Qt::Vertical);
}

void Form::setLeft(float twips)
{
    Load();
    QRect placement = outerPlacement();
    // moveLeft() shifts the whole rectangle; QRect::setLeft() would keep the right edge and change
    // the width.
    placement.moveLeft(positionPixels(twips, Qt::Horizontal));
    setOuterPlacement(placement);
}

void Form::setTop(float twips)
{
    Load();
    QRect placement = outerPlacement();
    placement.moveTop(positionPixels(twips, Qt::Vertical));
    setOuterPlacement(placement);
}

void Form::setWidth(float twips)
{
    Load();
    QRect placement = outerPlacement();
    // Keeps the left edge and moves the right one. The width includes the frame, which
    // setOuterPlacement() takes off again.
    placement.setWidth(sizePixels(twips, Qt::Horizontal));
    setOuterPlacement(placement);
}

void Form::setHeight(float twips)
{
    Load();
    QRect placement = outerPlacement();
    placement.setHeight(sizePixels(twips, Qt::Vertical));
    setOuterPlacement(placement);
}

float Form::scaleWidth()
{
    // For a frame the client widget is the MDI area, so its menu bar does not count.
    return toTwips(clientWidget()->width(), Qt::Horizontal);
}

float Form::scaleHeight()
{
    return toTwips(clientWidget()->height(), Qt::Vertical);
}

WindowState Form::windowState()
{
    QWidget *window = this->window();
    // Before the first show the window cannot yet tell its state, so the one that Show() will
    // apply is given.
    if (!shownOnce_)
        return pendingState_;
    if (window->isMinimized())
        return WindowState::Minimized;
    if (window->isMaximized())
        return WindowState::Maximized;
    return WindowState::Normal;
}

void Form::setWindowState(WindowState state)
{
    QWidget *window = this->window();
    pendingState_ = state;
    // Showing the window here would make it visible too early; Show() applies the recorded state
    // later.
    if (!shownOnce_)
        return;
    switch (state) {
    case WindowState::Maximized:
        window->showMaximized();
        break;
    case WindowState::Minimized:
        window->showMinimized();
        break;
    case WindowState::Normal:
        window->showNormal();
        break;
    }
}

bool Form::isEnabled()
{
    return window()->isEnabled();
}

void Form::setEnabled(bool enabled)
{
    window()->setEnabled(enabled);
}

void Form::raiseResize()
{
    // Resizes during build() and the Load handler count too, but not those while the form is being
    // torn down.
    if (state_ == State::Loading || state_ == State::Loaded)
        app().dispatch([this] { onResize(); });
}

void Form::raiseActivate()
{
    app().dispatch([this] { onActivate(); });
}

void Form::closeRequested()
{
    // Closing by the user takes the same path as Unload() called from code, so a frame's child
    // windows go first here as well.
    app().dispatch([this] { Unload(); });
}

} // namespace forms
