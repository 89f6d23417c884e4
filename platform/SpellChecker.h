#pragma once
#include <QHash>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>

struct str_enchant_broker;
struct str_enchant_dict;

// Spell checking with Enchant 2, the dictionary layer GNOME and Xfce programs share (hunspell and the
// other providers, the user's own word list). Enchant is loaded on first use, not at start-up, and
// not at all when no text area asks for it; without Enchant or without a dictionary for any of the
// languages, every word counts as spelt right and nothing is reported.
class SpellChecker : public QObject {
    Q_OBJECT
public:
    // The dictionaries to try, best first: the locale's own, then English.
    static QStringList preferredLanguages(const QLocale& locale);

    // The checker the text areas share, for the user's locale; made on first use.
    static SpellChecker& shared();
    // Whether shared() has been made (and so Enchant loaded).
    static bool sharedExists();

    // Takes the first of the languages that has a dictionary.
    explicit SpellChecker(const QStringList& languages);
    ~SpellChecker() override;

    bool isAvailable() const { return m_dict != nullptr; }
    // The language tag of the dictionary in use; empty without one.
    QString language() const { return m_language; }

    bool isMisspelt(const QString& word);
    QStringList suggestions(const QString& word);
    // Adds the word to the user's own word list (Enchant's configuration folder).
    void addToDictionary(const QString& word);

Q_SIGNALS:
    // A word was added: what was marked may be right now.
    void dictionaryChanged();

private:
    str_enchant_broker* m_broker = nullptr;
    str_enchant_dict* m_dict = nullptr;
    QString m_language;
    QHash<QString, bool> m_known;
};
