/*
 * For the object's lifetime, stderr is redirected into a temporary file, then restored, and the
 * captured text is echoed back on the real stderr.
 */
#include "support/StderrCapture.h"

#include <cstdio>
#include <unistd.h>

StderrCapture::StderrCapture()
{
    // If the file cannot be opened, nothing is redirected and m_saved stays at -1, so the
    // destructor returns at once.
    if (!m_file.open())
        return;
    std::fflush(stderr);
    m_saved = ::dup(STDERR_FILENO);
    ::dup2(m_file.handle(), STDERR_FILENO);
}

StderrCapture::~StderrCapture()
{
    if (m_saved < 0)
        return;
    std::fflush(stderr);
    ::dup2(m_saved, STDERR_FILENO);
    ::close(m_saved);
    // Shown again, so a failing case still tells what the program said.
    const QByteArray said = text();
    std::fwrite(said.constData(), 1, size_t(said.size()), stderr);
}

QByteArray StderrCapture::text()
{
    // Flushing first makes buffered output part of the text read back.
    std::fflush(stderr);
    QFile reader(m_file.fileName());
    return reader.open(QIODevice::ReadOnly) ? reader.readAll() : QByteArray();
}
