#include "FaultsTest.h"
#include "ProgramRun.h"

#include <QDir>
#include <QFile>
#include <QTest>

// "&Play " in the built program, with game files that are not what they
// should be. tests/endtoend covers a missing game, awkward folder names and
// a game that runs on; these add what can still go wrong with the file.
void FaultsTest::playWithGameThatCannotStartEndsQuietly_data()
{
    QTest::addColumn<QString>("game");
    QTest::newRow("not executable") << "not executable";
    QTest::newRow("a folder") << "folder";
    QTest::newRow("an empty file marked executable") << "empty";
    QTest::newRow("a script whose interpreter is missing") << "no interpreter";
    QTest::newRow("a link to nothing") << "dangling link";
}

void FaultsTest::playWithGameThatCannotStartEndsQuietly()
{
    QFETCH(QString, game);
    ProgramRun run;
    const QString gameMark = run.base.filePath("game ran");
    const QString decoyMark = run.base.filePath("decoy ran");
    const QString path = run.folder + "/drelk.exe";
    const QByteArray script = "#!/bin/sh\ntouch " + shellQuoted(gameMark) + "\n";
    if (game == "not executable") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(script);
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    } else if (game == "folder") {
        QVERIFY(QDir().mkpath(path));
        writeExecutable(path + "/drelk.exe", script);
    } else if (game == "empty") {
        writeExecutable(path, {});
    } else if (game == "no interpreter") {
        writeExecutable(path, "#!" + QFile::encodeName(run.base.filePath("no such shell")) + "\ntouch "
                                  + shellQuoted(gameMark) + "\n");
    } else {
        QVERIFY(QFile::link(run.base.filePath("no such game"), path));
    }
    const QFileInfo before(path);

    run.start(withDecoys(run, decoyMark));
    QVERIFY(!run.waitForTitleWindow().isEmpty());
    run.typeInto(run.title, "alt+p");

    QVERIFY(endsWithoutAnotherWindow(run));
    QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process.exitCode(), 0);
    QVERIFY(!QFile::exists(gameMark));
    QVERIFY(!QFile::exists(decoyMark));
    // The file that could not start is left as it was.
    const QFileInfo after(path);
    QCOMPARE(after.isDir(), before.isDir());
    QCOMPARE(after.isSymLink(), before.isSymLink());
    QCOMPARE(after.permissions(), before.permissions());
}

void FaultsTest::playStartsGameThatExitsAtOnceOrLiesDeep_data()
{
    QTest::addColumn<QString>("folderName");
    QTest::newRow("game that exits at once") << "Plenvar";
    // Each name stays below the 255 bytes that a file system allows.
    const QString deep = QString("Spiele für Ärger & Co/") + QString("Ordner mit Überlänge ").repeated(8).trimmed()
                         + "/" + QString("$(touch pwned) 'a' \"b\" ; c ").repeated(4).trimmed() + "/Plenvar";
    QTest::newRow("folder path longer than 200 characters") << deep;
}

void FaultsTest::playStartsGameThatExitsAtOnceOrLiesDeep()
{
    QFETCH(QString, folderName);
    ProgramRun run(folderName);
    const QString game = run.folder + "/drelk.exe";
    QVERIFY2(game.size() > 200 || folderName == "Plenvar", qPrintable(QString::number(game.size())));
    const QString started = run.base.filePath("started");
    const QString decoyMark = run.base.filePath("decoy ran");
    // The game records how it was started and ends at once, with a failure.
    writeExecutable(game, gameScriptRecordingItsStart(started) + "exit 3\n");

    run.start(withDecoys(run, decoyMark));
    QVERIFY(!run.waitForTitleWindow().isEmpty());
    run.typeInto(run.title, "alt+p");

    QVERIFY(endsWithoutAnotherWindow(run));
    QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process.exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(started), programTimeout);
    QFile record(started);
    QVERIFY(record.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(record.readAll()).split('\n', Qt::SkipEmptyParts), QStringList({game, "0"}));
    QVERIFY(!QFile::exists(decoyMark));
    QCOMPARE(filesNamed("pwned", run.base.path()), QStringList());
    QCOMPARE(filesNamed("pwned", QDir::currentPath()), QStringList());
}

void FaultsTest::gameThatExitsAtOnceWhileFrameStaysLeavesNoZombie()
{
    ProgramRun run;
    const QString started = run.base.filePath("started");
    writeExecutable(run.folder + "/drelk.exe", "#!/bin/sh\ntouch " + shellQuoted(started) + "\nexit 0\n");
    run.start();
    QVERIFY(!run.waitForTitleWindow().isEmpty());
    QVERIFY(!run.openFrame().isEmpty());

    run.typeInto(run.title, "alt+p");
    QVERIFY(QTest::qWaitFor([&] { return !run.windows().contains(run.title); }, programTimeout));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(started), programTimeout);
    QVERIFY(!run.hasEnded());

    // The game has ended, and the launcher is not left holding it: nothing
    // below the program is a zombie once the game's shell is gone.
    const qint64 program = run.process.processId();
    auto zombies = [&] {
        QList<qint64> found;
        for (qint64 process : processTree(program)) {
            if (process != program && !isRunning(process) && QFile::exists("/proc/" + QString::number(process)))
                found << process;
        }
        return found;
    };
    QTRY_COMPARE_WITH_TIMEOUT(zombies(), QList<qint64>(), programTimeout);

    run.typeInto(run.frameWindow(), "alt+b");
    QVERIFY(run.process.waitForFinished(programTimeout));
    QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process.exitCode(), 0);
}
