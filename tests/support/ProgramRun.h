#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

constexpr int toolTimeout = 20000;
// The built program loads the page engine, which takes longer on a busy machine.
constexpr int programTimeout = 60000;

// Runs one of the display's command line tools to its end, never longer than
// the time limit, and gives its standard output. A tool that walks the
// windows dies of an X error when one of them goes away under it, as the
// program's windows do while they open and close: such a run is repeated.
QString runTool(const QString &program, const QStringList &arguments,
                const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

void writeExecutable(const QString &path, const QByteArray &text);
QByteArray shellQuoted(const QString &path);

// Every file or folder of that name below the folder, hidden ones included.
QStringList filesNamed(const QString &name, const QString &folder);

// The start of a game script that records how it was started: its own path,
// the count of its arguments and each argument, one a line, in the record
// file, which appears whole once written. The caller adds what the game does
// next.
QByteArray gameScriptRecordingItsStart(const QString &record);

// The process and all processes below it, read from /proc.
QList<qint64> processTree(qint64 root);
bool isRunning(qint64 process);

// The built program as its user has it: a folder of its own holding the
// program and its engine module, and whatever else the case puts beside
// them, started from another working folder.
class ProgramRun {
public:
    explicit ProgramRun(const QString &folderName = "Plenvar");
    ~ProgramRun();
    ProgramRun(const ProgramRun &) = delete;
    ProgramRun &operator=(const ProgramRun &) = delete;

    // The environment of a run that reaches no network: every host name
    // fails to resolve at once, so the registration page fails the same way
    // on every machine.
    static QProcessEnvironment offline();

    void start(const QProcessEnvironment &environment = offline());

    // The process's mapped top-level windows, on the display it runs on.
    QStringList windows();
    QString windowName(const QString &window);
    // Waits until the title window is the only window shown, and gives it.
    QString waitForTitleWindow();
    // Waits until one of the shown windows is the title window, whatever
    // else is shown beside it, and gives it.
    QString waitForTitleWindowAmongOthers();
    // "&Register" in the title window; waits until the frame shows the
    // first page window's page (an error page, as no host resolves) and
    // gives the frame's window.
    QString openFrame();
    QString frameWindow();
    // "&Back" in the frame; waits until only the title window is left.
    [[nodiscard]] bool closeFrame();
    // Brings the window to the front, as a click on it would, and types there.
    void typeInto(const QString &window, const QString &keys);

    bool hasEnded();

    // Without one, a window is brought to the front by giving it the focus.
    bool hasWindowManager = true;
    QTemporaryDir base;
    QString folder;
    QString cwd;
    QString title;
    QProcess process;

private:
    QString shownTitleWindow();
    QString tool(const QString &program, const QStringList &arguments);
    QProcessEnvironment toolEnvironment_ = QProcessEnvironment::systemEnvironment();
};

// The offline environment with files named like the game where a search of
// PATH or of the working folder would find them; each leaves a mark when it
// runs.
QProcessEnvironment withDecoys(ProgramRun &run, const QString &decoyMark);

// Waits until the program has ended, and says whether it ended without ever
// showing a window besides the title window: a message box would be one.
bool endsWithoutAnotherWindow(ProgramRun &run);
