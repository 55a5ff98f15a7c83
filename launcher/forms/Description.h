#pragma once

#include <QString>

#include <vector>

// The stored descriptions from which the forms layer builds each window and
// control when its form loads. Forms keep theirs as data at the top of their
// .cpp file; positions and sizes are twips.

namespace forms {

class Form;

enum class FormKind { Standalone, MdiFrame, MdiChild };
enum class WindowState { Normal = 0, Minimized = 1, Maximized = 2 };
enum class StartUpPosition { Manual, CenterOwner, CenterScreen, WindowsDefault };
enum class SystemColor { Default, ApplicationWorkspace, WindowBackground };

struct TwipsRect {
    float left = 0;
    float top = 0;
    float width = 0;
    float height = 0;
};

struct FormDescription {
    FormKind kind = FormKind::Standalone;
    QString caption;
    WindowState windowState = WindowState::Normal;
    // The client area in the normal state; where it lies is the start-up
    // position's matter for top-level windows.
    TwipsRect clientArea;
    StartUpPosition startUpPosition = StartUpPosition::WindowsDefault;
    QString picture; // a resource drawn at its own size from the top-left corner
    QString icon;
    bool enabled = true;
    bool showInTaskbar = true; // a child window never shows in the task bar anyway
    SystemColor backColor = SystemColor::Default;
    // The frame that holds a child window (FormKind::MdiChild only).
    Form &(*mdiFrame)() = nullptr;
};

struct FontDescription {
    QString family;
    float pointSize = 8;
    int weight = 400;
    int charset = 0;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
};

struct CommandButtonDescription {
    QString name;
    QString caption;
    TwipsRect place;
    int tabIndex = 0;
    FontDescription font;
};

struct TimerDescription {
    QString name;
    bool enabled = true;
    int interval = 0; // milliseconds
};

struct MenuItemDescription {
    QString name;
    QString caption;
};

enum class PanelStyle { Text = 0, Time = 5, Date = 6 };
enum class PanelAutoSize { None = 0, Spring = 1, Contents = 2 };

struct StatusPanelDescription {
    PanelStyle style = PanelStyle::Text;
    PanelAutoSize autoSize = PanelAutoSize::None;
    float width = 0;        // HIMETRIC
    float minimumWidth = 0; // HIMETRIC
    QString text;
};

struct StatusBarDescription {
    QString name;
    float height = 0; // twips; the bar lies along the bottom edge, as wide as the client area
    std::vector<StatusPanelDescription> panels;
};

struct RichTextBoxDescription {
    QString name;
    TwipsRect place;
    int tabIndex = 0;
    SystemColor backColor = SystemColor::Default;
};

struct WebBrowserDescription {
    QString name;
    TwipsRect place;
    int tabIndex = 0;
};

} // namespace forms
