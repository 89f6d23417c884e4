#pragma once
#include <QByteArray>
#include <QString>

// Lines to standard error, Qt's own messages included, written by a thread of their own: a reader that
// never reads (a launcher that keeps the pipe and never drains it) stalls that thread, never the one
// that said the line. What the queue cannot hold is dropped and counted, and the count is said once
// writing goes on. Without the thread (no thread can be started) a line is written only when standard
// error takes it at once, else dropped and counted the same.
class ErrorOutput {
public:
    // Starts the writer and takes Qt's messages. Early, before anything has a word to say; once only.
    static void start();
    // Writes "zoka-restolo: <text>" as one line. From any thread.
    static void say(const QString& text);
    // That line, for write(): made ahead, it needs nothing that the way out tears down.
    static QByteArray line(const QString& text);
    // One whole line, its newline included. From any thread.
    static void write(const QByteArray& line);
    // Waits at most timeoutMs until what is queued is written; true when it is. Once a wait has run
    // out on a writer that stays stuck, later ones return at once.
    static bool flush(int timeoutMs);
};
