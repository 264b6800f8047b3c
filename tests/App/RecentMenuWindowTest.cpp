// File ▸ Open Recent ▸ Clear Menu, chosen with the mouse in a shown window: the menu empties, and
// the desktop's shared list of recently used files loses this program's records only.

#include "App/DesktopRecentFiles.h"
#include "App/RecentFiles.h"
#include "ShellFixture.h"
#include "Support/TestOutput.h"
#include "Support/WindowActivation.h"

#include <QDomDocument>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

namespace wendroft::test {
namespace {

using namespace Qt::StringLiterals;

using RecentMenuWindow = ShellFixture;

// Another program's records: a photo only it opened, and a file both it and this program used.
QByteArray othersList(const QString& shared)
{
    // The program's own record must land on this same bookmark, so the href is the file's encoded
    // URL; the test later expects one shared.md entry naming both programs.
    const QByteArray href = QUrl::fromLocalFile(shared).toEncoded();
    // One record serves both bookmarks. The quotes around the command are written as entities, as
    // it sits inside an XML attribute.
    const QByteArray viewer = "<bookmark:application name=\"Viewer\" exec=\"&apos;viewer "
                              "%u&apos;\" modified=\"2026-01-01T00:00:00Z\" count=\"3\"/>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<xbel version=\"1.0\" "
           "xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\" "
           "xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
           "<bookmark href=\"file:///elsewhere/photo.png\" added=\"2026-01-01T00:00:00Z\" "
           "modified=\"2026-01-01T00:00:00Z\" visited=\"2026-01-01T00:00:00Z\"><info>"
           "<metadata owner=\"http://freedesktop.org\"><mime:mime-type type=\"image/png\"/>"
           "<bookmark:applications>"
        + viewer
        + "</bookmark:applications></metadata></info></bookmark>\n"
          "<bookmark href=\""
        + href
        + "\" added=\"2026-01-01T00:00:00Z\" modified=\"2026-01-01T00:00:00Z\" "
          "visited=\"2026-01-01T00:00:00Z\"><info><metadata owner=\"http://freedesktop.org\">"
          "<mime:mime-type type=\"text/markdown\"/><bookmark:applications>"
        + viewer + "</bookmark:applications></metadata></info></bookmark>\n</xbel>\n";
}

// Each bookmark of the desktop's list as "file: program, program".
QStringList desktopEntries()
{
    QFile file(DesktopRecentFiles::listPath());
    QDomDocument document;
    // A missing or malformed list yields a marker entry, so a comparison fails visibly and isn't
    // mistaken for an empty list.
    if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file))
        return { u"unreadable"_s };
    QStringList entries;
    const QDomNodeList bookmarks = document.elementsByTagName(u"bookmark"_s);
    for (int i = 0; i < bookmarks.size(); ++i) {
        const QDomElement bookmark = bookmarks.at(i).toElement();
        QStringList programs;
        // The document is parsed without namespace processing, so the prefix is part of the tag
        // name and has to be given here.
        const QDomNodeList applications = bookmark.elementsByTagName(u"bookmark:application"_s);
        for (int j = 0; j < applications.size(); ++j)
            programs.append(applications.at(j).toElement().attribute(u"name"_s));
        // Only the file name is kept, which leaves the test's folder out of the expected values:
        // two applications on one bookmark give "shared.md: Viewer, Wendroft".
        entries.append(
            QUrl(bookmark.attribute(u"href"_s)).fileName() + u": "_s + programs.join(u", "_s));
    }
    return entries;
}

// Points at the item, clicks it and waits until the menu it opens shows.
QMenu* openByClick(QWidget* owner, const QRect& itemRect, QMenu* menu)
{
    QTest::mouseMove(owner, itemRect.center());
    QTest::mouseClick(owner, Qt::LeftButton, {}, itemRect.center());
    // Null if the menu doesn't show before qWaitFor's default timeout, for the caller to assert
    // on.
    return QTest::qWaitFor([&] { return menu->isVisible(); }) ? menu : nullptr;
}

TEST_F(RecentMenuWindow, ClearMenuWithdrawsThisProgramsRecordsFromTheDesktopsList)
{
    const QString mine = write(u"mine.md"_s, "# Mine\n");
    const QString shared = write(u"shared.md"_s, "# Shared\n");
    // The other program's records must be on disk before launch, because opening the shared file
    // adds this program to its existing bookmark.
    write(u"data/recently-used.xbel"_s, othersList(shared));
    UserDefaults::standard().setValue(Settings::kDidShowWelcome.key, true);
    const auto used = [] { return RecentFiles::stored(UserDefaults::standard()).size(); };
    m_delegate->didFinishLaunching({ shared });
    // Waiting for each file to be recorded before the next step keeps the order fixed and ensures
    // both are listed before the menu is used.
    ASSERT_TRUE(QTest::qWaitFor([&] { return used() == 1; }));
    m_delegate->open(mine);
    ASSERT_TRUE(QTest::qWaitFor([&] { return used() == 2; }));
    QMainWindow* shown = window()->window();
    // Shows that this program's records did arrive; otherwise the final comparison could pass for
    // shared.md without anything having been withdrawn.
    ASSERT_EQ(desktopEntries(),
        (QStringList {
            u"photo.png: Viewer"_s, u"shared.md: Viewer, Wendroft"_s, u"mine.md: Wendroft"_s }));
    shown->resize(1000, 600);
    ASSERT_TRUE(takeActivation(shown));

    QMenuBar* bar = shown->menuBar();
    QMenu* recent = m_delegate->recentMenu();
    // The top-level menu is found by the submenu it contains, so the search depends on neither its
    // title nor its position.
    const auto holdsRecent = [&](const QAction* top) {
        return top->menu() && top->menu()->actions().contains(recent->menuAction());
    };
    const QList<QAction*> tops = bar->actions();
    QAction* fileItem = *std::ranges::find_if(tops, holdsRecent);
    QMenu* file = openByClick(bar, bar->actionGeometry(fileItem), fileItem->menu());
    ASSERT_NE(file, nullptr);
    // A submenu opens from its own action's rectangle within the parent menu, so the File menu has
    // to be showing first.
    ASSERT_NE(openByClick(file, file->actionGeometry(recent->menuAction()), recent), nullptr);
    QAction* clear = recent->actions().last();
    // Guards the choice of the last action: a file entry in that place would be opened by the
    // click below.
    ASSERT_EQ(clear->text(), L(u"menu.file.clearRecent"_s));
    ASSERT_TRUE(clear->isEnabled());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(recent));
    savePictureToLookAt(QGuiApplication::primaryScreen()->grabWindow(0), u"recent-menu.png"_s);
    QTest::mouseClick(recent, Qt::LeftButton, {}, recent->actionGeometry(clear).center());

    EXPECT_TRUE(QTest::qWaitFor([&] { return !recent->isVisible(); }));
    EXPECT_TRUE(RecentFiles::stored(UserDefaults::standard()).isEmpty());
    // The mine.md bookmark goes entirely, since no other program had used it, while shared.md
    // keeps Viewer's record and photo.png is untouched.
    EXPECT_EQ(desktopEntries(), (QStringList { u"photo.png: Viewer"_s, u"shared.md: Viewer"_s }));
}

} // namespace
} // namespace wendroft::test
