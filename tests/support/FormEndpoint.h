#pragma once
#include "support/LocalWebServer.h"

// The service's form endpoint as tst_servicelook still names it: a LocalWebServer answering every path
// with one status, or never (0). Other tests use LocalWebServer itself.
class FormEndpoint : public LocalWebServer {
public:
    int status = 200;
    QString baseAddress() const { return base(); }

protected:
    Response respond(const QString&) const override
    {
        return status == 0 ? hanging() : page("received", status, "text/plain");
    }
};
