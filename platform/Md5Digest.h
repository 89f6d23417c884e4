#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QCryptographicHash>

// MD5 of bytes fed in pieces. It runs on OpenSSL's digest when libcrypto is in the process (libcurl
// brings it), about twice as fast as Qt's own, so that hashing an installer as it arrives keeps up
// with the network; otherwise on Qt's. Any thread may use its own instance.
class Md5Digest {
public:
    Md5Digest();
    ~Md5Digest();
    Md5Digest(const Md5Digest&) = delete;
    Md5Digest& operator=(const Md5Digest&) = delete;

    void addData(QByteArrayView data);
    // The digest of everything added since the last reset, as 16 bytes.
    QByteArray result();
    void reset();

private:
    void start();
    const void* m_crypto = nullptr;
    void* m_context = nullptr;
    bool m_started = false;
    bool m_done = false;
    QByteArray m_result;
    QCryptographicHash m_fallback{QCryptographicHash::Md5};
};
