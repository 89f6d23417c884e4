#pragma once
#include <QString>

// The test's own tiny dictionary (tests/spellcheck) for the spell checker, found through a private
// Enchant configuration in the given folder, so that neither the machine's dictionaries nor the
// user's word list take part. The areas' language comes from the locale: it is set to American
// English. False when a file cannot be put in place.
bool useTestDictionary(const QString& configFolder);
