#pragma once
#include <QString>

// Keeps one running copy per user: a lock file in $XDG_RUNTIME_DIR, else in a private folder of the
// user's own, held with flock(). The kernel decides between copies that start at the same moment and
// lets the lock go with the process, however it ends, so there is no stale lock to judge.
class SingleInstance {
public:
    SingleInstance();
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // False while another copy of the program holds the lock; may be asked again.
    bool acquire();
    QString lockPath() const { return m_path; }

private:
    QString m_path;
    int m_fd = -1;
};
