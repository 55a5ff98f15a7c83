#pragma once

#include "Description.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLocale;
class QTime;
class QMainWindow;
class QPushButton;
class QTextEdit;
class QTimer;
class QWidget;

namespace forms {

class Form;
class PageView;

// A control is a member of its form, built from its stored description at
// each load of the form and released when the form unloads. Touching a
// control loads its form.
class Control {
public:
    explicit Control(Form &form);
    virtual ~Control();
    Control(const Control &) = delete;
    Control &operator=(const Control &) = delete;

protected:
    friend class Form;

    void ensureLoaded() const;
    QWidget *clientWidget() const;
    QMainWindow *mainWindow() const;

    virtual void build() = 0;
    virtual void release() = 0;
    // The widget that takes part in the form's tab order, if any.
    virtual QWidget *focusWidget() const { return nullptr; }
    virtual int tabIndex() const { return 0; }

private:
    Form &form_;
};

// A control that lies at a place in the form's client area, in twips.
class PlacedControl : public Control {
public:
    using Control::Control;

    // A width or height below zero is refused and changes nothing.
    void move(float left, float top, float width, float height);
    float left() const;
    float top() const;
    float width() const;
    float height() const;
    void setWidth(float twips);
    void setHeight(float twips);

    QWidget *widget() const;

protected:
    virtual QWidget *placedWidget() const = 0;
    void place(const TwipsRect &twips);
};

class CommandButton : public PlacedControl {
public:
    CommandButton(Form &form, const CommandButtonDescription &description);

    QString caption() const;
    std::function<void()> onClick;

protected:
    void build() override;
    void release() override;
    QWidget *focusWidget() const override;
    int tabIndex() const override { return description_.tabIndex; }
    QWidget *placedWidget() const override;

private:
    const CommandButtonDescription &description_;
    QPointer<QPushButton> button_;
};

class Timer : public Control {
public:
    Timer(Form &form, const TimerDescription &description);

    bool isEnabled() const;
    void setEnabled(bool enabled);
    int interval() const;
    std::function<void()> onTimer;

protected:
    void build() override;
    void release() override;

private:
    const TimerDescription &description_;
    QPointer<QTimer> timer_;
};

// An item of the frame's menu bar.
class MenuItem : public Control {
public:
    MenuItem(Form &form, const MenuItemDescription &description);

    QString caption() const;
    QAction *action() const;
    std::function<void()> onClick;

protected:
    void build() override;
    void release() override;

private:
    const MenuItemDescription &description_;
    QPointer<QAction> action_;
};

// The frame's status bar; the date and time panels keep themselves current.
class StatusBar : public Control {
public:
    StatusBar(Form &form, const StatusBarDescription &description);

    QWidget *widget() const;

    // The text of the time panel: the system's short time format, to the minute.
    static QString clockText(const QLocale &locale, const QTime &time);

protected:
    void build() override;
    void release() override;

private:
    void refreshClock();

    const StatusBarDescription &description_;
    QPointer<QWidget> bar_;
    QPointer<QTimer> clock_;
    std::vector<QPointer<QLabel>> panels_;
};

class RichTextBox : public PlacedControl {
public:
    RichTextBox(Form &form, const RichTextBoxDescription &description);

    float rightMargin() const;
    // A margin below zero is refused.
    void setRightMargin(float twips);

protected:
    void build() override;
    void release() override;
    QWidget *focusWidget() const override;
    int tabIndex() const override { return description_.tabIndex; }
    QWidget *placedWidget() const override;

private:
    const RichTextBoxDescription &description_;
    QPointer<QTextEdit> box_;
    float rightMargin_ = 0;
};

// The page control: shows one web page, through the page engine.
class WebBrowser : public PlacedControl {
public:
    WebBrowser(Form &form, const WebBrowserDescription &description);
    ~WebBrowser() override;

    void navigate(const QString &address);
    bool isBusy() const;
    QString locationName() const;

    std::function<void()> onDownloadComplete;
    // The page object and the address are passed on the original control;
    // nothing here reads them.
    std::function<void()> onNavigateComplete2;

protected:
    void build() override;
    void release() override;
    QWidget *focusWidget() const override;
    int tabIndex() const override { return description_.tabIndex; }
    QWidget *placedWidget() const override;

private:
    PageView &view() const;

    const WebBrowserDescription &description_;
    std::unique_ptr<PageView> view_;
};

} // namespace forms
