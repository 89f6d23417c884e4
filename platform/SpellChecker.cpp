/*
 * Loads Enchant at run time and resolves its entry points once, then gives SpellChecker objects,
 * one of them shared and made on first use for the user's locale. The constructor asks the broker
 * for each language in order and keeps the first dictionary it gets. isMisspelt remembers each
 * answer in m_known, and addToDictionary drops the word from it and emits dictionaryChanged so
 * marks can be redone. Without the library, a broker or a dictionary, isMisspelt answers false,
 * suggestions is empty and addToDictionary does nothing.
 */
#include "platform/SpellChecker.h"

#include <enchant.h>

#include "platform/LibrarySymbols.h"
#include <memory>

namespace {
// Enchant's entry points, resolved once from the shared library.
struct Enchant {
    decltype(&enchant_broker_init) brokerInit = nullptr;
    decltype(&enchant_broker_free) brokerFree = nullptr;
    decltype(&enchant_broker_request_dict) requestDict = nullptr;
    decltype(&enchant_broker_free_dict) freeDict = nullptr;
    decltype(&enchant_dict_check) check = nullptr;
    decltype(&enchant_dict_suggest) suggest = nullptr;
    decltype(&enchant_dict_free_string_list) freeStringList = nullptr;
    decltype(&enchant_dict_add) add = nullptr;
    bool complete = false;
};

const Enchant& enchant()
{
    static const Enchant api = [] {
        Enchant e;
        // Kept loaded for the rest of the run; a missing library leaves spell checking off.
        void* library = ::dlopen("libenchant-2.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return e;
        const auto resolve = [library](auto& slot, const char* name) { return resolveSymbol(library, slot, name); };
        // && stops at the first name that fails to resolve, so complete is true only when all
        // eight slots are filled.
        e.complete = resolve(e.brokerInit, "enchant_broker_init") && resolve(e.brokerFree, "enchant_broker_free")
            && resolve(e.requestDict, "enchant_broker_request_dict") && resolve(e.freeDict, "enchant_broker_free_dict")
            && resolve(e.check, "enchant_dict_check") && resolve(e.suggest, "enchant_dict_suggest")
            && resolve(e.freeStringList, "enchant_dict_free_string_list") && resolve(e.add, "enchant_dict_add");
        return e;
    }();
    return api;
}

// A function-local static lets sharedExists() look at the pointer without making the checker and
// so without loading Enchant.
std::unique_ptr<SpellChecker>& sharedSlot()
{
    static std::unique_ptr<SpellChecker> checker;
    return checker;
}

// What is remembered of checked words, so that re-marking a text asks the dictionary only once a word.
constexpr int kKnownWordsLimit = 20000;
} // namespace

QStringList SpellChecker::preferredLanguages(const QLocale& locale)
{
    QStringList tags;
    // A C or unspecified locale adds no tag of its own; de_AT gives de_AT, en_US, en_GB, en, while
    // en_US gives en_US, en_GB, en with no duplicate.
    if (locale.language() != QLocale::C && locale.language() != QLocale::AnyLanguage)
        tags << locale.name(); // Enchant falls back from "de_AT" to "de" itself
    for (const QString& english : {QStringLiteral("en_US"), QStringLiteral("en_GB"), QStringLiteral("en")}) {
        if (!tags.contains(english))
            tags << english;
    }
    return tags;
}

SpellChecker& SpellChecker::shared()
{
    std::unique_ptr<SpellChecker>& checker = sharedSlot();
    if (!checker)
        checker = std::make_unique<SpellChecker>(preferredLanguages(QLocale()));
    return *checker;
}

bool SpellChecker::sharedExists()
{
    return sharedSlot() != nullptr;
}

SpellChecker::SpellChecker(const QStringList& languages)
{
    const Enchant& api = enchant();
    if (!api.complete)
        return;
    m_broker = api.brokerInit();
    if (!m_broker)
        return;
    for (const QString& tag : languages) {
        // The first tag that yields a dictionary wins; when none does, m_dict stays null and
        // m_language empty.
        m_dict = api.requestDict(m_broker, tag.toUtf8().constData());
        if (m_dict) {
            m_language = tag;
            break;
        }
    }
}

SpellChecker::~SpellChecker()
{
    // The dictionary goes back to the broker it came from before the broker is freed; after a
    // failed load both are null and nothing is called.
    const Enchant& api = enchant();
    if (m_dict)
        api.freeDict(m_broker, m_dict);
    if (m_broker)
        api.brokerFree(m_broker);
}

bool SpellChecker::isMisspelt(const QString& word)
{
    if (!m_dict || word.isEmpty())
        return false;
    const auto known = m_known.constFind(word);
    if (known != m_known.cend())
        return known.value();
    const QByteArray utf8 = word.toUtf8();
    // 0 is a known word, a positive number an unknown one, a negative one an error (not marked).
    const bool misspelt = enchant().check(m_dict, utf8.constData(), utf8.size()) > 0;
    // The cache is emptied whole rather than trimmed: the 20001st distinct word clears it and is
    // then stored alone, so later words are asked again.
    if (m_known.size() >= kKnownWordsLimit)
        m_known.clear();
    m_known.insert(word, misspelt);
    return misspelt;
}

QStringList SpellChecker::suggestions(const QString& word)
{
    QStringList list;
    if (!m_dict || word.isEmpty())
        return list;
    const QByteArray utf8 = word.toUtf8();
    size_t count = 0;
    // Enchant hands back an array and its length in count; the strings are copied into QStrings
    // before the array is returned with freeStringList.
    char** words = enchant().suggest(m_dict, utf8.constData(), utf8.size(), &count);
    if (!words)
        return list;
    for (size_t i = 0; i < count; ++i)
        list << QString::fromUtf8(words[i]);
    enchant().freeStringList(m_dict, words);
    return list;
}

void SpellChecker::addToDictionary(const QString& word)
{
    if (!m_dict || word.isEmpty())
        return;
    const QByteArray utf8 = word.toUtf8();
    enchant().add(m_dict, utf8.constData(), utf8.size());
    // The cached answer would still say misspelt, so it is dropped and the next check asks the
    // dictionary again.
    m_known.remove(word);
    Q_EMIT dictionaryChanged();
}
