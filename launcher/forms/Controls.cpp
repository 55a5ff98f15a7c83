/*
 * Puts a form's controls on top of Qt widgets. A control registers with its form when constructed
 * and keeps only its description; build() creates the Qt objects inside the form's window, and
 * release() cuts their signals and forgets them. Properties load the form first, then work on the
 * live widget, converting between twips and pixels. Events run the form's handlers through
 * Application::dispatch, so an exception in a handler is reported there and does not travel
 * through Qt's event delivery.
 */
#include "Controls.h"

#include "Application.h"
#include "Error.h"
#include "Form.h"
#include "PageEngine.h"
#include "Twips.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcutEvent>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace forms {

namespace {

// A control's place may lie anywhere; its size and margin may be zero but
// never below.
int placePixels(float twips, Qt::Orientation orientation)
{
    // Checked before the conversion to int: NaN and infinity have no pixel value, and 1e9 twips,
    // at 15 twips per pixel on a 96 dpi screen, are about 67 million pixels, which an int still
    // holds.
    if (!std::isfinite(twips) || std::fabs(twips) > 1e9f)
        throw Error("invalid property value");
    return toPixels(twips, orientation);
}

int extentPixels(float twips, Qt::Orientation orientation)
{
    // Even -1 twip is refused, though it is less than a pixel. NaN passes this comparison and is
    // caught by placePixels.
    if (twips < 0)
        throw Error("invalid property value");
    return placePixels(twips, orientation);
}

QFont fontOf(const FontDescription &description)
{
    // The stored fonts are those of the original platform; take the nearest
    // sans-serif face that this system has.
    static const bool substituted = [] {
        // Qt keeps font substitutions for the whole process, so the static initialiser registers
        // them once, before the first font is made.
        QFont::insertSubstitutions("MS Sans Serif",
                                   {"Microsoft Sans Serif", "Liberation Sans", "DejaVu Sans"});
        return true;
    }();
    Q_UNUSED(substituted);
    QFont font(description.family);
    font.setPointSizeF(description.pointSize);
    font.setWeight(QFont::Weight(description.weight));
    font.setItalic(description.italic);
    font.setUnderline(description.underline);
    font.setStrikeOut(description.strikeout);
    return font;
}

// A command button's access key clicks it at once, as on Windows. Qt animates
// the click instead and raises it 100 ms after the key.
class CommandButtonWidget : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    bool event(QEvent *event) override
    {
        // Two buttons with the same access key keep Qt's way: the key moves
        // the focus between them.
        if (event->type() == QEvent::Shortcut && !static_cast<QShortcutEvent *>(event)->isAmbiguous()) {
            // click() emits the signal before it returns; returning true keeps the event from
            // QPushButton, which would start its animated click as well.
            click();
            return true;
        }
        return QPushButton::event(event);
    }
};

} // namespace

// The form keeps a plain pointer to the control, so the control must stay at its address and be
// destroyed before the form's base part. Controls that are members of a form class meet both
// conditions.
Control::Control(Form &form) : form_(form)
{
    form_.controls_.push_back(this);
}

Control::~Control()
{
    std::erase(form_.controls_, this);
}

// Even reading a property can load the form: the const accessors come through here before they
// touch a Qt object.
void Control::ensureLoaded() const
{
    form_.Load();
}

QWidget *Control::clientWidget() const
{
    return form_.clientWidget();
}

QMainWindow *Control::mainWindow() const
{
    return form_.mainWindow();
}

// Loads the form first, while placedWidget() only returns what is there. build() runs as part of
// loading and therefore uses placedWidget(), through place().
QWidget *PlacedControl::widget() const
{
    ensureLoaded();
    return placedWidget();
}

// For the description's own values during build(); unlike move(), it does not check ranges.
void PlacedControl::place(const TwipsRect &twips)
{
    placedWidget()->setGeometry(toPixels(twips.left, Qt::Horizontal), toPixels(twips.top, Qt::Vertical),
                                toPixels(twips.width, Qt::Horizontal), toPixels(twips.height, Qt::Vertical));
}

void PlacedControl::move(float left, float top, float width, float height)
{
    QWidget *target = widget();
    // All four values are converted before the widget is touched, so a bad one throws and leaves
    // the old geometry whole. A document window 180 twips wide asks for 180 - 200 = -20 and its
    // box stays put.
    const QRect pixels(placePixels(left, Qt::Horizontal), placePixels(top, Qt::Vertical),
                       extentPixels(width, Qt::Horizontal), extentPixels(height, Qt::Vertical));
    target->setGeometry(pixels);
}

// Positions are held in whole pixels, so a value can read back changed: 100 twips are 6.67 pixels
// at 15 twips each, and come back as a multiple of 15.
float PlacedControl::left() const
{
    return toTwips(widget()->x(), Qt::Horizontal);
}

float PlacedControl::top() const
{
    return toTwips(widget()->y(), Qt::Vertical);
}

float PlacedControl::width() const
{
    return toTwips(widget()->width(), Qt::Horizontal);
}

float PlacedControl::height() const
{
    return toTwips(widget()->height(), Qt::Vertical);
}

void PlacedControl::setWidth(float twips)
{
    QWidget *target = widget();
    // The height is passed on in pixels, so changing the width cannot shift it by rounding through
    // twips.
    target->resize(extentPixels(twips, Qt::Horizontal), target->height());
}

void PlacedControl::setHeight(float twips)
{
    QWidget *target = widget();
    target->resize(target->width(), extentPixels(twips, Qt::Vertical));
}

CommandButton::CommandButton(Form &form, const CommandButtonDescription &description)
    : PlacedControl(form), description_(description)
{
}

void CommandButton::build()
{
    button_ = new CommandButtonWidget(description_.caption, clientWidget());
    button_->setObjectName(description_.name);
    button_->setFont(fontOf(description_.font));
    button_->setAutoDefault(false);
    button_->setDefault(false);
    place(description_.place);
    button_->show();
    // onClick is looked up at each click, so a handler may be set or replaced after build(); with
    // none set, the click does nothing.
    QObject::connect(button_, &QPushButton::clicked, button_, [this] {
        if (onClick)
            app().dispatch(onClick);
    });
}

void CommandButton::release()
{
    // The client widget owns the button and deletes it; disconnecting makes sure that a button
    // outliving this call can no longer reach the control.
    if (button_)
        button_->disconnect();
    button_ = nullptr;
}

QString CommandButton::caption() const
{
    ensureLoaded();
    return button_->text();
}

QWidget *CommandButton::focusWidget() const
{
    return button_;
}

QWidget *CommandButton::placedWidget() const
{
    return button_;
}

Timer::Timer(Form &form, const TimerDescription &description) : Control(form), description_(description)
{
}

void Timer::build()
{
    timer_ = new QTimer(clientWidget());
    timer_->setObjectName(description_.name);
    timer_->setInterval(description_.interval);
    QObject::connect(timer_, &QTimer::timeout, timer_, [this] {
        if (onTimer)
            app().dispatch(onTimer);
    });
    // An interval of 0 means a timer that does not run, whereas a QTimer started with 0 would fire
    // on every pass of the event loop.
    if (description_.enabled && description_.interval > 0)
        timer_->start();
}

void Timer::release()
{
    if (timer_) {
        timer_->stop();
        timer_->disconnect();
    }
    timer_ = nullptr;
}

bool Timer::isEnabled() const
{
    ensureLoaded();
    return timer_->isActive();
}

void Timer::setEnabled(bool enabled)
{
    ensureLoaded();
    // Enabling a running timer leaves it alone, because start() would begin the interval again:
    // 900 ms into a 1000 ms interval, the next tick still comes after 100 ms.
    if (!enabled)
        timer_->stop();
    else if (!timer_->isActive() && timer_->interval() > 0)
        timer_->start();
}

int Timer::interval() const
{
    ensureLoaded();
    return timer_->interval();
}

MenuItem::MenuItem(Form &form, const MenuItemDescription &description)
    : Control(form), description_(description)
{
}

void MenuItem::build()
{
    // The action sits directly in the menu bar, with no submenu, so choosing it triggers it at
    // once. Qt creates the bar when it is first asked for.
    action_ = mainWindow()->menuBar()->addAction(description_.caption);
    action_->setObjectName(description_.name);
    QObject::connect(action_, &QAction::triggered, action_, [this] {
        if (onClick)
            app().dispatch(onClick);
    });
}

void MenuItem::release()
{
    if (action_)
        action_->disconnect();
    action_ = nullptr;
}

QString MenuItem::caption() const
{
    ensureLoaded();
    return action_->text();
}

QAction *MenuItem::action() const
{
    ensureLoaded();
    return action_;
}

StatusBar::StatusBar(Form &form, const StatusBarDescription &description)
    : Control(form), description_(description)
{
}

void StatusBar::build()
{
    QStatusBar *bar = mainWindow()->statusBar();
    bar->setObjectName(description_.name);
    bar->setFixedHeight(toPixels(description_.height, Qt::Vertical));
    bar_ = bar;
    panels_.clear();
    for (const StatusPanelDescription &panel : description_.panels) {
        auto *label = new QLabel(panel.text);
        label->setObjectName(QString("%1.panel%2").arg(description_.name).arg(panels_.size() + 1));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // A minimum of 2540 becomes 1440 twips, one inch, or 96 pixels at 96 dpi.
        label->setMinimumWidth(toPixels(himetricToTwips(panel.minimumWidth), Qt::Horizontal));
        // A spring takes the width that the other panels leave; the others
        // are as wide as their text, and stand at the right.
        if (panel.autoSize == PanelAutoSize::Spring)
            bar->addWidget(label, 1);
        else
            bar->addPermanentWidget(label, 0);
        // Labels are added in the order of description_.panels; refreshClock relies on the same
        // index meaning the same panel in both lists.
        panels_.emplace_back(label);
    }
    clock_ = new QTimer(bar);
    clock_->setSingleShot(true);
    QObject::connect(clock_, &QTimer::timeout, clock_, [this] { refreshClock(); });
    // Fills in the date and time at once and starts the single-shot clock, which each refresh then
    // starts anew.
    refreshClock();
}

void StatusBar::refreshClock()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale = QLocale::system();
    for (size_t i = 0; i < panels_.size(); ++i) {
        if (!panels_[i])
            continue;
        switch (description_.panels[i].style) {
        case PanelStyle::Date:
            panels_[i]->setText(locale.toString(now.date(), QLocale::ShortFormat));
            break;
        case PanelStyle::Time:
            panels_[i]->setText(clockText(locale, now.time()));
            break;
        case PanelStyle::Text:
            break;
        }
    }
    // Wake up just after the minute turns, rather than polling.
    const int toNextMinute = 60'000 - now.time().msecsSinceStartOfDay() % 60'000;
    // At 45,200 ms into a minute this waits 14,800 + 50 ms. The 50 ms carry it past the turn; a
    // wake-up that still comes early shows the old minute and sets another, short wait.
    clock_->start(toNextMinute + 50);
}

QString StatusBar::clockText(const QLocale &locale, const QTime &time)
{
    // Hours and minutes, as "9:23 PM": some short formats (the C locale's)
    // carry seconds too, and a clock that changes each second costs a
    // repaint of the whole frame each second.
    static const QRegularExpression seconds(R"([.:]?\s*ss?)");
    // A format such as "h:mm:ss AP" loses ":ss" and becomes "h:mm AP", which keeps the locale's
    // order and its 12 or 24 hour style.
    QString format = locale.timeFormat(QLocale::ShortFormat);
    format.remove(seconds);
    return locale.toString(time, format);
}

void StatusBar::release()
{
    if (clock_) {
        clock_->stop();
        clock_->disconnect();
    }
    clock_ = nullptr;
    bar_ = nullptr;
    panels_.clear();
}

QWidget *StatusBar::widget() const
{
    ensureLoaded();
    return bar_;
}

RichTextBox::RichTextBox(Form &form, const RichTextBoxDescription &description)
    : PlacedControl(form), description_(description)
{
}

void RichTextBox::build()
{
    box_ = new QTextEdit(clientWidget());
    box_->setObjectName(description_.name);
    if (description_.backColor == SystemColor::WindowBackground) {
        QPalette palette = box_->palette();
        // Sets the colour for every colour group, so the box keeps the normal window background
        // even inside a disabled form, where the palette's disabled colour would otherwise show.
        palette.setColor(QPalette::Base, QGuiApplication::palette().color(QPalette::Base));
        box_->setPalette(palette);
    }
    // Matches a new QTextEdit, which wraps at its own width.
    rightMargin_ = 0;
    place(description_.place);
    box_->show();
}

void RichTextBox::release()
{
    box_ = nullptr;
}

float RichTextBox::rightMargin() const
{
    ensureLoaded();
    return rightMargin_;
}

void RichTextBox::setRightMargin(float twips)
{
    ensureLoaded();
    const int pixels = extentPixels(twips, Qt::Horizontal);
    // Stored only once the conversion has accepted it, so a refused margin changes nothing. The
    // twips are kept as given and read back without pixel rounding.
    rightMargin_ = twips;
    // The margin is where lines wrap, measured from the left edge; none
    // given wraps at the box's own width.
    if (pixels > 0) {
        box_->setLineWrapMode(QTextEdit::FixedPixelWidth);
        box_->setLineWrapColumnOrWidth(pixels);
    } else {
        box_->setLineWrapMode(QTextEdit::WidgetWidth);
    }
}

QWidget *RichTextBox::focusWidget() const
{
    return box_;
}

QWidget *RichTextBox::placedWidget() const
{
    return box_;
}

WebBrowser::WebBrowser(Form &form, const WebBrowserDescription &description)
    : PlacedControl(form), description_(description)
{
}

// The view belongs to this control, and its callbacks capture this, so they are cut before the
// members go.
WebBrowser::~WebBrowser()
{
    release();
}

void WebBrowser::build()
{
    view_ = pageEngine().createView(clientWidget());
    view_->widget()->setObjectName(description_.name);
    view_->downloadComplete = [this] {
        if (onDownloadComplete)
            app().dispatch(onDownloadComplete);
    };
    view_->navigateComplete = [this] {
        if (onNavigateComplete2)
            app().dispatch(onNavigateComplete2);
    };
    place(description_.place);
    view_->widget()->show();
}

void WebBrowser::release()
{
    if (view_) {
        // Cleared before the view is destroyed, so that nothing it reports while going down runs a
        // handler of the form.
        view_->downloadComplete = nullptr;
        view_->navigateComplete = nullptr;
    }
    view_.reset();
}

PageView &WebBrowser::view() const
{
    ensureLoaded();
    // Loading the form does not by itself prove that a view exists; a missing one becomes an error
    // that the caller can skip or report.
    if (!view_)
        throw Error("the page control is not available");
    return *view_;
}

void WebBrowser::navigate(const QString &address)
{
    view().navigate(address);
}

bool WebBrowser::isBusy() const
{
    return view().isBusy();
}

QString WebBrowser::locationName() const
{
    return view().locationName();
}

// With no view there is simply nothing to focus, so this gives null, while placedWidget() throws
// because a geometry call cannot go on without a widget.
QWidget *WebBrowser::focusWidget() const
{
    return view_ ? view_->widget() : nullptr;
}

QWidget *WebBrowser::placedWidget() const
{
    if (!view_)
        throw Error("the page control is not available");
    return view_->widget();
}

} // namespace forms
