/*
 * Turns heading titles into link anchors and resolves a link fragment back to a heading's index.
 * base makes the slug of one title, anchors numbers repeated slugs across the whole list, and find
 * searches that list, so the order of the titles decides which heading a suffix names.
 */
#include "Markdown/HeadingAnchor.h"

#include <QHash>
#include <QUrl>

namespace wendroft::HeadingAnchor {

namespace {

bool isKept(char32_t scalar)
{
    switch (QChar::category(scalar)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Punctuation_Connector:
        return true;
    default:
        return false;
    }
}

} // namespace

QString base(const QString& title)
{
    QString slug;
    // Working on UCS-4 keeps characters outside the Basic Multilingual Plane whole for the
    // category test; "C++ & Qt" gives "c--qt".
    for (const char32_t scalar : title.toLower().toUcs4()) {
        if (scalar == U' ' || scalar == U'-')
            slug += u'-';
        else if (isKept(scalar))
            slug += QString::fromUcs4(&scalar, 1);
    }
    return slug;
}

QStringList anchors(const QStringList& titles)
{
    QHash<QString, int> seen;
    QStringList result;
    for (const QString& title : titles) {
        const QString slug = base(title);
        // A new slug is inserted with 0, so three titles "Notes" give "notes", "notes-1" and
        // "notes-2".
        int& count = seen[slug];
        result.append(count > 0 ? slug + u'-' + QString::number(count) : slug);
        ++count;
    }
    return result;
}

std::optional<qsizetype> find(const QStringList& titles, const QString& fragment)
{
    QString target = QUrl::fromPercentEncoding(fragment.toUtf8());
    if (target.isEmpty())
        target = fragment;
    const qsizetype index = anchors(titles).indexOf(target.toLower());
    return index < 0 ? std::nullopt : std::optional(index);
}

} // namespace wendroft::HeadingAnchor
