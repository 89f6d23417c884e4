/*
 * Maps a fixed list of fourteen sound names to indexes, to files in the resources folder and to
 * playback; a name plays only if it matches one of the list.
 */
#include "core/Helper.h"
#include "platform/AppFolders.h"
#include "platform/SoundPlayer.h"
#include "platform/TextEquality.h"

namespace Helper {

const QStringList& SystemSoundNames()
{
    static const QStringList names = {
        QStringLiteral("Basso"), QStringLiteral("Blow"), QStringLiteral("Bottle"), QStringLiteral("Frog"),
        QStringLiteral("Funk"), QStringLiteral("Glass"), QStringLiteral("Hero"), QStringLiteral("Morse"),
        QStringLiteral("Ping"), QStringLiteral("Pop"), QStringLiteral("Purr"), QStringLiteral("Sosumi"),
        QStringLiteral("Submarine"), QStringLiteral("Tink"),
    };
    return names;
}

QString findSound(qint32 index)
{
    const QStringList& names = SystemSoundNames();
    // An index outside 0..13, such as -1 or 14, gives the first name, Basso.
    return index >= 0 && index < names.size() ? names.at(index) : names.first();
}

QString SystemSoundPath(const QString& name)
{
    // Only a name of the list becomes a path: the settings file is not trusted with file names.
    for (const QString& known : SystemSoundNames()) {
        if (textEquals(name, known)) {
            const QString folder = AppFolders::resourcesFolder();
            // The path uses the list's spelling of the name; an unknown resources folder gives an
            // empty path.
            return folder.isEmpty() ? QString() : folder + QStringLiteral("/sounds/") + known + QStringLiteral(".wav");
        }
    }
    return QString();
}

void PlaySystemSound(const QString& name)
{
    const QString path = SystemSoundPath(name);
    // An empty path means nothing plays.
    if (!path.isEmpty())
        SoundPlayer::play(path);
}

} // namespace Helper
