#pragma once
#include <QTcpServer>

// A server on 127.0.0.1 that takes the connection and never answers: a download that stays under way.
class SilentServer : public QTcpServer {
public:
    SilentServer();
};
