#include "Document/ImageStore.h"

#include "Document/StagedFile.h"

#include <QDateTime>

#include <cerrno>

namespace wendroft::ImageStore {

namespace {

QString assetsFolder(const QString& documentDirectory)
{
    return documentDirectory + QStringLiteral("/assets");
}

// The name's pieces between separators, joined with hyphens; white space and dots trimmed.
QString cleaned(const QString& name)
{
    QString joined = name;
    for (QChar& c : joined) {
        if (c == u'/' || c == u'\\' || c == u':' || c == u'\n' || c == u'\r' || c == u'\t'
            || c == u'\0')
            c = u'-';
    }
    const auto isTrimmed = [](QChar c) { return c == u'.' || c.isSpace(); };
    qsizetype begin = 0;
    qsizetype end = joined.size();
    while (begin < end && isTrimmed(joined[begin]))
        ++begin;
    while (end > begin && isTrimmed(joined[end - 1]))
        --end;
    return joined.sliced(begin, end - begin);
}

// The extension comes from the caller too, so it gets the same cleaning: "png/../x" must not
// lead out of the folder.
QString suffixFor(const QString& ext)
{
    const QString clean = cleaned(ext);
    return clean.isEmpty() ? QString() : u'.' + clean;
}

QString candidate(const QString& folder, const QString& base, const QString& suffix, int number)
{
    if (number < 2)
        return folder + u'/' + base + suffix;
    return folder + u'/' + base + u'-' + QString::number(number) + suffix;
}

// The first number from `from` on whose candidate nothing occupies (a folder counts).
int firstFree(const QString& folder, const QString& base, const QString& suffix, int from)
{
    while (FileSystem::itemExists(candidate(folder, base, suffix, from)))
        ++from;
    return from;
}

} // namespace

QString sanitized(const QString& name)
{
    const QString clean = cleaned(name);
    return clean.isEmpty() ? QStringLiteral("image") : clean;
}

std::expected<QString, SystemError> uniqueURL(
    const QString& name, const QString& ext, const QString& folder)
{
    const QString assets = assetsFolder(folder);
    if (auto made = FileSystem::makeFolders(assets); !made)
        return std::unexpected(made.error());
    const QString base = sanitized(name);
    const QString suffix = suffixFor(ext);
    return candidate(assets, base, suffix, firstFree(assets, base, suffix, 1));
}

std::expected<Placed, SystemError> place(
    const QByteArray& data, const QString& ext, const QString& documentDirectory)
{
    const QString assets = assetsFolder(documentDirectory);
    if (auto made = FileSystem::makeFolders(assets); !made)
        return std::unexpected(made.error());
    // Qt formats with a fixed pattern in the C locale: Western digits, Gregorian calendar.
    const QString base = sanitized(
        QStringLiteral("image-") + QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"));
    const QString suffix = suffixFor(ext);
    auto staged = StagedFile::write(assets, data, FileSystem::newFileMode());
    if (!staged)
        return std::unexpected(staged.error());
    // A name found free may be taken by another writer before ours lands; then the next is tried.
    for (int number = firstFree(assets, base, suffix, 1);;
         number = firstFree(assets, base, suffix, number + 1)) {
        const QString target = candidate(assets, base, suffix, number);
        auto created = staged->createExclusively(target);
        if (created)
            return Placed { QStringLiteral("assets/") + FileSystem::fileName(target), QString() };
        if (created.error().code != EEXIST)
            return std::unexpected(created.error());
    }
}

} // namespace wendroft::ImageStore
