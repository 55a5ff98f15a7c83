#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>
#include <iostream>
#include <unistd.h>

// Sends what the process writes to standard error into a temporary file
// while it lives, so a test can read the lines the program reported.
class CapturedStandardError {
public:
    CapturedStandardError()
    {
        flush();
        file_ = std::tmpfile();
        saved_ = dup(STDERR_FILENO);
        dup2(fileno(file_), STDERR_FILENO);
    }
    ~CapturedStandardError()
    {
        restore();
        std::fclose(file_);
    }
    CapturedStandardError(const CapturedStandardError &) = delete;
    CapturedStandardError &operator=(const CapturedStandardError &) = delete;

    // Ends the capture and gives the lines written so far.
    QStringList lines()
    {
        restore();
        QByteArray text;
        std::rewind(file_);
        char buffer[4096];
        while (const size_t count = std::fread(buffer, 1, sizeof buffer, file_))
            text.append(buffer, qsizetype(count));
        return QString::fromLocal8Bit(text).split('\n', Qt::SkipEmptyParts);
    }

private:
    static void flush()
    {
        std::cerr.flush();
        std::fflush(stderr);
    }
    void restore()
    {
        if (saved_ < 0)
            return;
        flush();
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }

    std::FILE *file_ = nullptr;
    int saved_ = -1;
};
