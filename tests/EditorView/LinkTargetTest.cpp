/*
 * Checks where a link's target leads: out to the system, to a heading, to a Markdown document, to
 * a local file or nowhere. Files are created in a temporary folder, and a table of targets is
 * resolved against a document address in that folder. Path and fragment are compared just for the
 * kinds of target that carry them.
 */
#include "EditorView/LinkTarget.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

// Creates a file with one byte in it; empty permissions leave the ones it was created with. A
// failed open ends this helper but not the test that called it, since ASSERT returns from the
// current function alone.
void touch(const QString& path, QFileDevice::Permissions permissions = {})
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    if (permissions)
        file.setPermissions(permissions);
}

TEST(LinkTarget, OnlyWebMailAndPhoneGoToTheSystemAndLocalFilesNeverRun)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString dir = folder.path();
    QDir().mkpath(dir + QStringLiteral("/sub"));
    touch(dir + QStringLiteral("/Notes.MD"));
    touch(dir + QStringLiteral("/picture.png"));
    touch(dir + QStringLiteral("/launcher.desktop"));
    touch(dir + QStringLiteral("/tool.sh"),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // doc.md itself is not created: it serves as the base for relative targets, so sub means the
    // folder sub beside it.
    const QUrl base = QUrl::fromLocalFile(dir + QStringLiteral("/doc.md"));
    using Kind = LinkTarget::Kind;
    struct Case
    {
        const char* name;
        QString target;
        Kind kind;
        QString path = {};
        QString fragment = {};
    };
    // Notes.MD#Part%20Two shows two rules at once: the suffix counts in capitals too, and the
    // fragment comes out decoded as Part Two.
    const Case cases[] = {
        { "Https", QStringLiteral("https://example.org/a"), Kind::External },
        { "Mail", QStringLiteral("mailto:a@example.org"), Kind::External },
        { "Phone", QStringLiteral("tel:+123"), Kind::External },
        { "OtherScheme", QStringLiteral("smb://host/share"), Kind::Nothing },
        { "Anchor", QStringLiteral("#Intro"), Kind::Heading, {}, QStringLiteral("Intro") },
        { "MarkdownInCapitals", QStringLiteral("Notes.MD#Part%20Two"), Kind::Document,
            dir + QStringLiteral("/Notes.MD"), QStringLiteral("Part Two") },
        { "MissingMarkdown", QStringLiteral("missing.md"), Kind::Nothing },
        { "Picture", QStringLiteral("./picture.png"), Kind::LocalFile,
            dir + QStringLiteral("/picture.png") },
        { "DesktopFileIsOnlyShown", QStringLiteral("launcher.desktop"), Kind::LocalFile,
            dir + QStringLiteral("/launcher.desktop") },
        { "ExecutableIsOnlyShown", QUrl::fromLocalFile(dir + QStringLiteral("/tool.sh")).toString(),
            Kind::LocalFile, dir + QStringLiteral("/tool.sh") },
        { "Folder", QStringLiteral("sub"), Kind::LocalFile, dir + QStringLiteral("/sub") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LinkTarget target = LinkTarget::resolve(c.target, base);
        EXPECT_EQ(target.kind, c.kind);
        if (c.kind == Kind::Document || c.kind == Kind::LocalFile) {
            EXPECT_EQ(target.path, c.path);
        }
        if (c.kind == Kind::Document || c.kind == Kind::Heading) {
            EXPECT_EQ(target.fragment, c.fragment);
        }
    }
}

TEST(LinkTarget, RelativeLinkInAnUntitledDocumentLeadsNowhere)
{
    // With no base there is no folder to look for notes.md in.
    EXPECT_EQ(LinkTarget::resolve(QStringLiteral("notes.md"), std::nullopt).kind,
        LinkTarget::Kind::Nothing);
}

} // namespace
} // namespace wendroft
