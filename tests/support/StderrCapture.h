#pragma once
#include <QByteArray>
#include <QTemporaryFile>

// Collects what the program prints on stderr while it lives; text() gives what came so far.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    QByteArray text();

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};
