#pragma once
#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>

class HTTPSocket;
class InternetHeaders;

// The service form's HTTP client: posts the form URL-encoded straight to the service host (no proxy,
// no time-out) and says how it went; the service center shows that in its progress sheet.
class ZOKASenderSocket : public QObject {
    Q_OBJECT
public:
    using Form = QList<QPair<QString, QString>>;

    explicit ZOKASenderSocket(QObject* parent = nullptr);
    ~ZOKASenderSocket() override;

    // Which form the running request carries: 0 bug report, any other value feedback.
    qint32 type = 0;

    // Replaces the form data of an earlier send.
    void SetFormData(const Form& form);
    // Starts the POST and returns at once; a request still running is dropped without an outcome.
    void Post(const QUrl& url);
    // Ends the running request for good: no outcome of it arrives afterwards.
    void Disconnect();
    bool isSending() const;
    // The transfer underneath, for tests that look at its settings.
    const HTTPSocket* transfer() const { return m_socket; }

    // The service's answer is read up to this many bytes: past it the transfer stops, and the answer
    // counts by its status alone.
    static constexpr qint64 kReplyLimit = 4 * 1024 * 1024;

    // The service endpoint: RESTOLO_SERVICE_HOST or the maker's service host, path /cgi-bin/sender.cgi/sender/.
    static QUrl endpointUrl();
    // application/x-www-form-urlencoded: every name and value percent-encoded as UTF-8, a blank as "+".
    static QByteArray encodeForm(const Form& form);

    // Outcome handlers: they say whether the service took the form.
    void Event_Error(int code);
    void Event_PageReceived(const QUrl& url, int status, const InternetHeaders& headers, const QByteArray& body);

Q_SIGNALS:
    // The request of form `type` ended: delivered when the service took the form (a 2xx answer).
    void outcome(bool delivered);

private:
    HTTPSocket* m_socket = nullptr;
    QByteArray m_body;
};
