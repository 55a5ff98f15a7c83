#pragma once

#include <QString>

// The per-user store of this process: tests/support/with-display puts it in
// a temporary folder.
QString storeFile();

// Sets or clears the immutable flag of a folder: the one thing that keeps
// root from creating files in it; the files already in it stay readable.
bool setImmutable(const QString &folder, bool immutable);

// Removes the store's folder and all it holds, or a file in its place,
// after clearing the immutable flag that a test may have left on it.
void removeStore();
