/*
 * Drives the built program from outside, as a user at an X display would. A ProgramRun copies the
 * program into a temporary folder and start launches it; from then on xdotool, run through
 * runTool, lists its windows, reads their names and sends keys. The waiting methods store the
 * title window in title, which frameWindow, openFrame and closeFrame need to tell it from the
 * frame, so one of those waits has to succeed first. The free functions write scripts and decoys
 * for a run and read processes from /proc.
 */
#include "ProgramRun.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

QString runTool(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        QProcess tool;
        tool.setProcessEnvironment(environment);
        tool.start(program, arguments);
        // Each attempt has this limit to itself. A tool that overruns it, or cannot be started,
        // ends the whole call with an empty string and is not tried again.
        if (!tool.waitForFinished(toolTimeout)) {
            tool.kill();
            tool.waitForFinished();
            return {};
        }
        if (!tool.readAllStandardError().contains("X Error"))
            return QString::fromUtf8(tool.readAllStandardOutput());
    }
    return {};
}

// QVERIFY returns from this function only: a failure is recorded in the test, but the caller
// carries on.
void writeExecutable(const QString &path, const QByteArray &text)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(text);
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
}

QByteArray shellQuoted(const QString &path)
{
    // Between single quotes the shell takes everything literally, spaces and "$" included. Only a
    // single quote would end the text early, so the path may not hold one.
    Q_ASSERT(!path.contains('\''));
    return "'" + path.toUtf8() + "'";
}

QStringList filesNamed(const QString &name, const QString &folder)
{
    QStringList found;
    QDirIterator files(folder, {name}, QDir::AllEntries | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (files.hasNext())
        found << files.next();
    return found;
}

QByteArray gameScriptRecordingItsStart(const QString &record)
{
    // A game started as /x/g with the arguments a and b records the lines /x/g, 2, a and b. The
    // rename within one folder is what makes the record appear whole.
    return "#!/bin/sh\n"
           "printf '%s\\n' \"$0\" \"$#\" \"$@\" > " + shellQuoted(record + ".part") + "\n"
           "mv " + shellQuoted(record + ".part") + " " + shellQuoted(record) + "\n";
}

QList<qint64> processTree(qint64 root)
{
    // Parents by child, from each process's stat line: "pid (name) state ppid".
    QMultiHash<qint64, qint64> children;
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isNumber = false;
        const qint64 pid = entry.toLongLong(&isNumber);
        if (!isNumber)
            continue;
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The name may itself hold spaces and brackets, so the split starts after the last ")":
        // "42 (a) b) S 7 1" becomes "S 7 1", and fields[1] is the parent, 7.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            children.insert(fields[1].toLongLong(), pid);
    }
    QList<qint64> tree{root};
    // The list grows while it is walked, which brings in grandchildren and deeper levels, so its
    // size has to be read anew at each step.
    for (qsizetype i = 0; i < tree.size(); ++i)
        tree += children.values(tree[i]);
    return tree;
}

bool isRunning(qint64 process)
{
    QFile stat("/proc/" + QString::number(process) + "/stat");
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // A zombie has ended; only its parent has not yet looked.
    return !line.mid(line.lastIndexOf(')') + 2).startsWith('Z');
}

ProgramRun::ProgramRun(const QString &folderName)
{
    folder = base.filePath(folderName);
    cwd = base.filePath("cwd");
    QDir().mkpath(folder);
    QDir().mkpath(cwd);
    for (const QString &file : {QString("plenvar"), QString("libplenvar-webengine.so")}) {
        QVERIFY2(QFile::copy(QString(PLENVAR_PROGRAM_DIR) + "/" + file, folder + "/" + file),
                 qPrintable(file));
    }
}

ProgramRun::~ProgramRun()
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(toolTimeout);
    }
}

QProcessEnvironment ProgramRun::offline()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QTWEBENGINE_CHROMIUM_FLAGS", environment.value("QTWEBENGINE_CHROMIUM_FLAGS")
                                                         + R"( --host-resolver-rules="MAP * ~NOTFOUND")");
    return environment;
}

void ProgramRun::start(const QProcessEnvironment &environment)
{
    // The tools need the display of the run but nothing else from its environment: a PATH with
    // decoys in front, for one, does not reach them.
    toolEnvironment_ = QProcessEnvironment::systemEnvironment();
    if (environment.contains("DISPLAY"))
        toolEnvironment_.insert("DISPLAY", environment.value("DISPLAY"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(cwd);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(folder + "/plenvar", {});
    QVERIFY2(process.waitForStarted(toolTimeout), qPrintable(process.errorString()));
}

QString ProgramRun::tool(const QString &program, const QStringList &arguments)
{
    return runTool(program, arguments, toolEnvironment_);
}

QStringList ProgramRun::windows()
{
    const QString pid = QString::number(process.processId());
    return tool("xdotool", {"search", "--onlyvisible", "--pid", pid}).split('\n', Qt::SkipEmptyParts);
}

QString ProgramRun::windowName(const QString &window)
{
    return tool("xdotool", {"getwindowname", window}).trimmed();
}

QString ProgramRun::waitForTitleWindow()
{
    const bool shown = QTest::qWaitFor([&] {
        const QStringList shown = windows();
        // Set anew by each poll, so after a timeout it is empty and does not name a window that
        // failed the test.
        title = shown.size() == 1 && windowName(shown.front()) == "Plenvar" ? shown.front() : QString();
        return !title.isEmpty();
    }, programTimeout);
    return shown ? title : QString();
}

QString ProgramRun::shownTitleWindow()
{
    for (const QString &window : windows()) {
        if (windowName(window) == "Plenvar")
            return window;
    }
    return {};
}

QString ProgramRun::waitForTitleWindowAmongOthers()
{
    const bool shown = QTest::qWaitFor([&] { return !(title = shownTitleWindow()).isEmpty(); }, programTimeout);
    return shown ? title : QString();
}

QString ProgramRun::frameWindow()
{
    // Looked up anew each time: the frame's X window may be replaced while
    // the frame stays the same.
    for (const QString &window : windows()) {
        if (window != title)
            return window;
    }
    return {};
}

QString ProgramRun::openFrame()
{
    typeInto(title, "alt+r");
    // "Plenvar - [Some page]" matches, while "Plenvar - [Working...]" and "Plenvar - [Document 3]"
    // do not, so the wait goes on through those two captions.
    const QRegularExpression pageCaption(R"(^Plenvar - \[(?!Working\.\.\.\]$|Document \d+\]$).+\]$)");
    QString frame;
    const bool shown = QTest::qWaitFor([&] {
        frame = frameWindow();
        return !frame.isEmpty() && pageCaption.match(windowName(frame)).hasMatch();
    }, programTimeout);
    return shown ? frame : QString();
}

bool ProgramRun::closeFrame()
{
    typeInto(frameWindow(), "alt+b");
    return QTest::qWaitFor([&] { return windows() == QStringList{title}; }, programTimeout);
}

void ProgramRun::typeInto(const QString &window, const QString &keys)
{
    if (hasWindowManager)
        tool("xdotool", {"windowactivate", "--sync", window});
    else
        tool("xdotool", {"windowfocus", "--sync", window});
    // No window is named here, so the keys go to whichever has the focus; --sync above makes the
    // tool wait until that is the wanted one.
    tool("xdotool", {"key", "--clearmodifiers", keys});
}

bool ProgramRun::hasEnded()
{
    return process.state() == QProcess::NotRunning || process.waitForFinished(0);
}

QProcessEnvironment withDecoys(ProgramRun &run, const QString &decoyMark)
{
    const QString decoys = run.base.filePath("decoys");
    if (!QDir().mkpath(decoys))
        QTest::qFail(qPrintable("cannot make " + decoys), __FILE__, __LINE__);
    const QByteArray decoy = "#!/bin/sh\ntouch " + shellQuoted(decoyMark) + "\n";
    writeExecutable(decoys + "/drelk.exe", decoy);
    writeExecutable(run.cwd + "/drelk.exe", decoy);
    QProcessEnvironment environment = ProgramRun::offline();
    // The decoys' folder goes in front, so a search of PATH meets them before any other file of
    // that name.
    environment.insert("PATH", decoys + ":" + environment.value("PATH"));
    return environment;
}

bool endsWithoutAnotherWindow(ProgramRun &run)
{
    bool otherWindowShown = false;
    const bool ended = QTest::qWaitFor([&] {
        if (run.hasEnded())
            return true;
        // Remembered from poll to poll, so a window that was seen and has closed again still
        // counts.
        otherWindowShown = otherWindowShown || run.windows().size() > 1;
        return false;
    }, programTimeout);
    return ended && !otherWindowShown;
}
