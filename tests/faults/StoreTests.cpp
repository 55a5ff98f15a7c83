#include "FaultsTest.h"
#include "ProgramRun.h"

#include "Application.h"
#include "ScriptedPageEngine.h"
#include "frmBrowserMain.h"
#include "frmQorvik.h"

#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

// The per-user store that the frame reads when it opens and writes when it
// closes, damaged, shared with a second instance or not there yet. The
// in-process cases use the store that tests/support/with-display placed in a
// temporary folder; tests/settings covers single unusable entries and a store
// that cannot be written.
namespace {

const char *const keys[] = {"MainLeft", "MainTop", "MainWidth", "MainHeight"};

void writeStoreBytes(const QString &file, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(file).path());
    QFile store(file);
    QVERIFY(store.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(store.write(bytes), bytes.size());
}

// The four entries, as the frame writes them.
Entries placementEntries(float left, float top, float width, float height)
{
    auto text = [](float twips) { return QString::number(double(twips), 'g', 9); };
    return {{"Settings/MainLeft", text(left)}, {"Settings/MainTop", text(top)},
            {"Settings/MainWidth", text(width)}, {"Settings/MainHeight", text(height)}};
}

Entries placementEntriesOf(frmBrowserMain &frame)
{
    return placementEntries(frame.left(), frame.top(), frame.width(), frame.height());
}

// Only what the store holds under [Settings].
Entries settingsPart(const Entries &entries)
{
    Entries part;
    for (const auto &[key, value] : entries) {
        if (key.startsWith("Settings/"))
            part[key] = value;
    }
    return part;
}

QByteArray storeWithAllFour(const QByteArray &value)
{
    QByteArray text = "[Settings]\n";
    for (const char *key : keys)
        text += QByteArray(key) + "=" + value + "\n";
    return text;
}

// A value that QSettings reads as a serialised QVariant of the given type,
// whose stream then claims the given number of elements.
QByteArray serialisedVariant(QMetaType::Type type, quint32 claimedCount)
{
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_4_0);
    stream << quint32(type) << quint8(0) << claimedCount;
    QByteArray escaped;
    for (const char byte : std::as_const(payload))
        escaped += "\\x" + QByteArray::number(uchar(byte), 16).rightJustified(2, '0');
    return "\"@Variant(" + escaped + ")\"";
}

bool isSettled(QWidget *window)
{
    return window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed()
        && !window->windowHandle()->frameMargins().isNull();
}

// "&Register" in the launcher, as the user opens the frame.
void openFrameFromLauncher()
{
    frmQorvik &launcher = forms::defaultInstance<frmQorvik>();
    frmBrowserMain &frame = forms::defaultInstance<frmBrowserMain>();
    if (!launcher.isLoaded()) {
        launcher.Show();
        QTRY_VERIFY_WITH_TIMEOUT(isSettled(launcher.window()), toolTimeout);
    }
    QTest::mouseClick(launcher.window()->findChild<QPushButton *>("cmdRegister"), Qt::LeftButton);
    QVERIFY(frame.isLoaded());
    QTRY_VERIFY_WITH_TIMEOUT(isSettled(frame.window()) && frame.window()->isMaximized(), toolTimeout);
}

void closeFrameWithBack()
{
    frmBrowserMain &frame = forms::defaultInstance<frmBrowserMain>();
    frame.mnuBack.action()->trigger();
    QVERIFY(!frame.isLoaded());
}

} // namespace

void FaultsTest::hostileStoredTextsInAllFourEntries_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("serialised rectangle") << QByteArray("@Rect(1500 1200 9000 6000)");
    QTest::newRow("serialised list claiming two billion items")
        << serialisedVariant(QMetaType::QVariantList, 0x7ffffff0);
    QTest::newRow("serialised text claiming four gigabytes") << serialisedVariant(QMetaType::QString, 0xfffffff0);
    QTest::newRow("serialised nothing") << QByteArray("@Invalid()");
    QTest::newRow("list of numbers") << QByteArray("1500, 1200");
    QTest::newRow("a million digits") << QByteArray(1'000'000, '9');
    QTest::newRow("NUL inside the number") << QByteArray("15\0" "00", 5);
    QTest::newRow("terminal escapes and bell") << QByteArray("\x1b[31m1500\x07");
    QTest::newRow("Arabic-Indic digits") << QString("١٥٠٠").toUtf8();
    QTest::newRow("full-width digits") << QString("１５００").toUtf8();
    QTest::newRow("right-to-left override") << QString("\u202e0051").toUtf8();
    QTest::newRow("not UTF-8") << QByteArray("\xff\xfe\x80\xc0");
    QTest::newRow("hexadecimal") << QByteArray("0x5DC");
    QTest::newRow("two signs") << QByteArray("--1500");
    QTest::newRow("exponent beyond any range") << QByteArray("1e99999999999999999999");
    QTest::newRow("escaped lines of another section") << QByteArray(R"("1500\n[Settings]\nMainLeft=15")");
    QTest::newRow("empty quotes") << QByteArray("\"\"");
}

void FaultsTest::hostileStoredTextsInAllFourEntries()
{
    QFETCH(QByteArray, text);
    ScriptedPageEngine engine;
    removeStore();
    openFrameFromLauncher();
    const Entries unstored = placementEntriesOf(frame());
    closeFrameWithBack();
    removeStore();

    writeStoreBytes(storeFile(), storeWithAllFour(text));
    StandardErrorCapture standardError;
    openFrameFromLauncher();
    QCOMPARE(visibleWindowCount(), 2);
    // None of the four can be used, so each keeps the frame's own value.
    QCOMPARE(placementEntriesOf(frame()), unstored);
    closeFrameWithBack();

    QCOMPARE(standardError.text(), QString());
    QCOMPARE(readStoreAfresh(storeFile()), std::optional<Entries>(unstored));
    removeStore();
}

void FaultsTest::damagedStoreFileIsReplacedBySoundOne_data()
{
    QTest::addColumn<QByteArray>("content");
    QByteArray garbage;
    for (int i = 0; i < 4096; ++i)
        garbage += char((i * 7919 + 13) % 256);
    QTest::newRow("binary garbage") << garbage;
    QTest::newRow("section without its bracket") << QByteArray("[Settings\nMainLeft=1500\nMainTop=1200\n");
    QTest::newRow("byte-order mark first")
        << QByteArray("\xef\xbb\xbf[Settings]\nMainLeft=1500\nMainTop=1200\nMainWidth=9000\nMainHeight=6000\n");
    QTest::newRow("cut off inside a quoted text") << QByteArray("[Settings]\nMainLeft=1500\nMainTop=\"12");
    QTest::newRow("entries without a section") << QByteArray("MainLeft=1500\nMainTop=1200\n");
    QTest::newRow("empty file") << QByteArray();
    QByteArray junk;
    while (junk.size() < 4 * 1024 * 1024)
        junk += "[[=]\n=\\\n\"\"\"=[\n\\x\\u12=\n";
    QTest::newRow("megabytes of brackets and escapes") << junk;
}

void FaultsTest::damagedStoreFileIsReplacedBySoundOne()
{
    QFETCH(QByteArray, content);
    ScriptedPageEngine engine;
    removeStore();
    writeStoreBytes(storeFile(), content);

    StandardErrorCapture standardError;
    openFrameFromLauncher();
    QCOMPARE(visibleWindowCount(), 2);
    const Entries closing = placementEntriesOf(frame());
    closeFrameWithBack();

    // The save went through: nothing was reported, and the store now reads
    // as a sound one holding what the frame had when it closed.
    QCOMPARE(standardError.text(), QString());
    const std::optional<Entries> stored = readStoreAfresh(storeFile());
    QVERIFY(stored);
    QCOMPARE(settingsPart(*stored), closing);

    // The next opening restores it.
    openFrameFromLauncher();
    QCOMPARE(placementEntriesOf(frame()), closing);
    closeFrameWithBack();
    QCOMPARE(standardError.text(), QString());
    removeStore();
}

void FaultsTest::damagedStoreThatCannotBeWrittenIsReportedAndKept()
{
    ScriptedPageEngine engine;
    removeStore();
    const QByteArray content = "\xef\xbb\xbf[Settings]\nMainLeft=1500\n";
    writeStoreBytes(storeFile(), content);
    const QString folder = QFileInfo(storeFile()).path();
    if (!setImmutable(folder, true))
        QSKIP("this file system cannot make the store's folder unwritable");
    auto unfreeze = qScopeGuard([&] { setImmutable(folder, false); });

    StandardErrorCapture standardError;
    openFrameFromLauncher();
    closeFrameWithBack();
    QTRY_COMPARE_WITH_TIMEOUT(visibleWindowCount(), 1, toolTimeout);
    // A save that did not reach the disk is no success, also in a store that
    // was damaged before: one line says so, and the file is as it was.
    QCOMPARE(standardError.text().count('\n'), 1);
    QFile store(storeFile());
    QVERIFY(store.open(QIODevice::ReadOnly));
    QCOMPARE(store.readAll(), content);
    unfreeze.dismiss();
    QVERIFY(setImmutable(folder, false));
    removeStore();
}

void FaultsTest::storeFileThatIsAFolderStillClosesFrame()
{
    ScriptedPageEngine engine;
    removeStore();
    openFrameFromLauncher();
    const Entries unstored = placementEntriesOf(frame());
    closeFrameWithBack();
    removeStore();

    // A folder where the store's file should be, with something of the
    // user's in it.
    QVERIFY(QDir().mkpath(storeFile()));
    writeStoreBytes(storeFile() + "/keep.txt", "the user's\n");

    StandardErrorCapture standardError;
    openFrameFromLauncher();
    QCOMPARE(placementEntriesOf(frame()), unstored);
    closeFrameWithBack();
    QTRY_COMPARE_WITH_TIMEOUT(visibleWindowCount(), 1, toolTimeout);
    QVERIFY(QFileInfo(storeFile()).isDir());
    QFile kept(storeFile() + "/keep.txt");
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("the user's\n"));
    // The save that could not be made is one line on standard error, and the
    // program goes on: the frame opens again.
    QCOMPARE(standardError.text().count('\n'), 1);
    openFrameFromLauncher();
    QCOMPARE(visibleWindowCount(), 2);
    closeFrameWithBack();
    removeStore();
}

void FaultsTest::storeInFolderThatDoesNotExistYet_data()
{
    QTest::addColumn<bool>("configurationFolderSet");
    QTest::newRow("configuration folder several levels deep, none made") << true;
    QTest::newRow("no configuration folder set, a home without one") << false;
}

void FaultsTest::storeInFolderThatDoesNotExistYet()
{
    QFETCH(bool, configurationFolderSet);
    ProgramRun run;
    QProcessEnvironment environment = ProgramRun::offline();
    QString expectedFile;
    if (configurationFolderSet) {
        const QString configuration = run.base.filePath("not/made/yet");
        environment.insert("XDG_CONFIG_HOME", configuration);
        expectedFile = configuration + "/Plenvar/Plenvar.conf";
    } else {
        const QString home = run.base.filePath("home");
        QVERIFY(QDir().mkpath(home));
        environment.remove("XDG_CONFIG_HOME");
        environment.insert("HOME", home);
        expectedFile = home + "/.config/Plenvar/Plenvar.conf";
    }

    run.start(environment);
    QVERIFY(!run.waitForTitleWindow().isEmpty());
    QVERIFY(!run.openFrame().isEmpty());
    QVERIFY(!QFile::exists(expectedFile));
    QVERIFY(run.closeFrame());

    const std::optional<Entries> stored = readStoreAfresh(expectedFile);
    QVERIFY2(stored, qPrintable(expectedFile));
    QCOMPARE(stored->size(), size_t(4));
    for (const char *key : keys) {
        bool isNumber = false;
        stored->at(QString("Settings/") + key).toFloat(&isNumber);
        QVERIFY2(isNumber, key);
    }

    run.typeInto(run.title, "alt+q");
    QVERIFY(run.process.waitForFinished(programTimeout));
    QCOMPARE(run.process.exitCode(), 0);
}

void FaultsTest::twoInstancesClosingInTurnLaterSaveWins_data()
{
    QTest::addColumn<bool>("olderClosesFirst");
    QTest::newRow("older instance closes first") << true;
    QTest::newRow("newer instance closes first") << false;
}

void FaultsTest::twoInstancesClosingInTurnLaterSaveWins()
{
    QFETCH(bool, olderClosesFirst);
    QTemporaryDir configuration;
    const QString file = configuration.filePath("Plenvar/Plenvar.conf");
    QProcessEnvironment environment = ProgramRun::offline();
    environment.insert("XDG_CONFIG_HOME", configuration.path());

    // Each instance opens its frame on a placement of its own, and a frame
    // that closes maximised writes the placement it opened on.
    const Entries olderPlacement = placementEntries(1500, 1200, 9000, 6000);
    const Entries newerPlacement = placementEntries(3000, 2250, 7500, 5250);
    auto storeText = [](const Entries &entries) {
        QByteArray text = "[Settings]\n";
        for (const char *key : keys)
            text += QByteArray(key) + "=" + entries.at(QString("Settings/") + key).toUtf8() + "\n";
        return text;
    };

    ProgramRun older;
    writeStoreBytes(file, storeText(olderPlacement));
    older.start(environment);
    QVERIFY(!older.waitForTitleWindow().isEmpty());
    QVERIFY(!older.openFrame().isEmpty());

    ProgramRun newer;
    writeStoreBytes(file, storeText(newerPlacement));
    newer.start(environment);
    QVERIFY(!newer.waitForTitleWindow().isEmpty());
    QVERIFY(!newer.openFrame().isEmpty());

    ProgramRun &first = olderClosesFirst ? older : newer;
    ProgramRun &second = olderClosesFirst ? newer : older;
    QVERIFY(first.closeFrame());
    QCOMPARE(readStoreAfresh(file), std::optional<Entries>(olderClosesFirst ? olderPlacement : newerPlacement));
    QVERIFY(second.closeFrame());
    QCOMPARE(readStoreAfresh(file), std::optional<Entries>(olderClosesFirst ? newerPlacement : olderPlacement));

    for (ProgramRun *run : {&older, &newer}) {
        run->typeInto(run->title, "alt+q");
        QVERIFY(run->process.waitForFinished(programTimeout));
        QCOMPARE(run->process.exitCode(), 0);
    }
    // Nothing but the store is left in its folder: no lock or temporary file.
    QCOMPARE(QDir(configuration.filePath("Plenvar")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"Plenvar.conf"});
}
