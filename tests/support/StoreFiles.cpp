/*
 * Finds, locks and removes the folder in which QSettings keeps the program's settings.
 */
#include "StoreFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

QString storeFile()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, "Plenvar", "Plenvar").fileName();
}

bool setImmutable(const QString &folder, bool immutable)
{
    const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (descriptor < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        // Only the one bit changes; the folder's other flags are written back as they were read.
        flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(descriptor);
    return done;
}

void removeStore()
{
    const QString storeFolder = QFileInfo(storeFile()).path();
    // An immutable folder cannot lose its entries, so this comes first. The result is ignored,
    // since the call also fails when the folder is missing or a file is in its place.
    setImmutable(storeFolder, false);
    const QFileInfo folder(storeFolder);
    if (folder.isDir())
        QDir(folder.filePath()).removeRecursively();
    else if (folder.exists())
        QFile::remove(folder.filePath());
}
