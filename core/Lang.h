#pragma once
#include <QString>

// Looks up one interface text by table and entry name ("AppLang" + "menu_item_preferences") in the
// installed Qt translations and falls back to the English default when no translation has the key.
// String tables call this for every text, every time: nothing is cached, so the answer follows the
// translators installed at that moment.
QString langText(const char* table, const char* entry, const char* englishDefault);

// Loads resources/translations/zoka-restolo_<locale>.qm for the system locale, when there is one.
void installTranslations();
