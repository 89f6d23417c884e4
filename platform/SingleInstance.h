#pragma once
#include <QString>
#include <QStringList>

// Keeps one running copy per user: a lock file in $XDG_RUNTIME_DIR, else in a private folder of the
// user's own, held with flock(). The kernel decides between copies that start at the same moment and
// lets the lock go with the process, however it ends, so there is no stale lock to judge. A lock file
// that cannot be used (a folder or a link in its place, no permission, a read-only folder, a file
// system without locks) is never taken for a running copy: the next place that works is used, and
// when none does, usable() is false and the session bus's name has to decide.
class SingleInstance {
public:
    SingleInstance();
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // False while another copy of the program holds the lock, or no lock can be used; may be asked again.
    bool acquire();
    // Whether a lock could be used at all (false once every place has failed).
    bool usable() const { return m_current < m_paths.size(); }
    // The lock in use, or the last one tried.
    QString lockPath() const { return m_paths.value(qMin(m_current, m_paths.size() - 1)); }
    // Whether this copy holds the lock.
    bool held() const { return m_fd >= 0; }
    // One line per lock that could not be used: its path and why; emptied as it is read.
    QStringList takeProblems();
    // Removes the lock files this process holds, for a thread that ends the process while the one that
    // took them cannot get to it; a file this process already let go (and a later copy may hold) stays.
    static void removeHeld();

private:
    enum class Outcome { Taken, Held, Unusable };
    Outcome tryPath(const QString& path);
    bool addFallback();

    QStringList m_paths;
    qsizetype m_current = 0;
    int m_fallbacks = 0;
    QStringList m_problems;
    int m_fd = -1;
};
