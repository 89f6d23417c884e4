#pragma once
#include <QLockFile>
#include <QString>
#include <memory>

// Keeps one running copy per user: a lock file in $XDG_RUNTIME_DIR, else in a private folder of the
// user's own.
class SingleInstance {
public:
    SingleInstance();
    // False when another copy of the program holds the lock.
    bool acquire();
    QString lockPath() const { return m_path; }

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};
