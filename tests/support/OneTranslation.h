#pragma once
#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QTranslator>

// A translation of one text, installed for one scope: the text of that table (context) and constant
// (source) reads `text`, every other text keeps its default.
class OneTranslation : public QTranslator {
public:
    OneTranslation(const char* context, const char* source, const QString& text)
        : m_context(context)
        , m_source(source)
        , m_text(text)
    {
        QCoreApplication::installTranslator(this);
    }
    ~OneTranslation() override { QCoreApplication::removeTranslator(this); }

    QString translate(const char* context, const char* source, const char*, int) const override
    {
        return m_context == context && m_source == source ? m_text : QString();
    }
    bool isEmpty() const override { return false; }

private:
    QByteArray m_context;
    QByteArray m_source;
    QString m_text;
};
