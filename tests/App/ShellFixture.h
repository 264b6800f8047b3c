#pragma once

#include "App/AppDelegate.h"
#include "Document/DraftStore.h"
#include "Platform/Text/TextAttributes.h"
#include "Platform/Text/TextView.h"
#include "Support/Drain.h"
#include "Support/Localization.h"
#include "Support/QtPrinters.h"
#include "Support/UserDefaults.h"
#include "Support/WindowActivation.h"
#include "Workspace/DocumentTab.h"
#include "Workspace/EditorViewController.h"
#include "Workspace/WorkspaceWindowController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <optional>

#include <gtest/gtest.h>

namespace wendroft::test {

// The settings of this test process live in a folder of its own, never in the user's.
class TemporaryHome : public ::testing::Environment
{
public:
    void SetUp() override
    {
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toUtf8());
    }

private:
    QTemporaryDir m_home;
};

inline ::testing::Environment* const kTemporaryHome
    = ::testing::AddGlobalTestEnvironment(new TemporaryHome);

// A real application delegate with workspace windows, in a home folder of its own: the
// settings file is shared by the tests of one process and emptied before each, the data folder
// (drafts) is new for each.
class ShellFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toUtf8());
        UserDefaults& defaults = UserDefaults::standard();
        for (const QString& key : { Settings::kDidShowWelcome.key, Settings::kRestoreSession.key,
                 Settings::kLastSession.key, Settings::kRecentFiles.key, Settings::kAppearance.key,
                 Settings::kBodySize.key, Settings::kContentWidth.key, Settings::kAutosave.key,
                 Settings::kSpellCheck.key, Settings::kSidebarVisible.key,
                 Settings::kOutlineVisible.key, Settings::kAssistantVisible.key })
            defaults.remove(key);
        // The interface language was chosen at an earlier start: no picker.
        defaults.setValue(Settings::kLanguage.key, QStringLiteral("en"));
        m_delegate = makeDelegate();
    }

    void TearDown() override
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget))
                box->done(QMessageBox::Cancel);
        }
        m_delegate.reset();
        drainDrafts();
    }

    // The window the application makes; fixtures may give it more parts.
    virtual WorkspaceWindowController* makeWindow() { return new WorkspaceWindowController; }

    std::unique_ptr<AppDelegate> makeDelegate()
    {
        auto delegate = std::make_unique<AppDelegate>([this] { return makeWindow(); });
        delegate->willFinishLaunching();
        return delegate;
    }

    // A second run: the previous delegate is gone, as its process would be.
    void restart()
    {
        m_delegate.reset();
        drainDrafts();
        m_delegate = makeDelegate();
    }

    static void drainDrafts()
    {
        bool done = false;
        DraftStore::flush([&] { done = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }));
    }

    QString path(const QString& name) const { return m_home.filePath(name); }

    QString write(const QString& name, const QByteArray& bytes) const
    {
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path(name);
    }

    static QByteArray read(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Opens a file as the Open command does, in a window of that size (or the window's own), and
    // waits until its text takes the keys.
    WorkspaceWindowController* openToType(
        const QString& file, std::optional<QSize> size = QSize(1000, 700))
    {
        auto* window = static_cast<WorkspaceWindowController*>(m_delegate->open(file));
        EXPECT_NE(window, nullptr);
        if (!window)
            return nullptr;
        if (size)
            window->window()->resize(*size);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window->window()));
        EXPECT_TRUE(QTest::qWaitFor([&] {
            TextView* text = window->current().editorVC().activeTextView();
            return window->current().file && window->window()->focusWidget() == text
                && text->isEditable();
        }));
        EXPECT_TRUE(takeActivation(window->window()));
        return window;
    }

    WorkspaceWindowController* window(int index = 0) const
    {
        return static_cast<WorkspaceWindowController*>(m_delegate->windows().value(index));
    }

    static int tabCount(const WorkspaceWindowController* window)
    {
        return int(window->tabs().size());
    }

    // The tab, once a load it started has finished.
    static DocumentTab& loadedTab(const WorkspaceWindowController* window, int index)
    {
        DocumentTab& tab = *window->tabs().at(size_t(index));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !tab.loadRequest; }));
        return tab;
    }

    // The tab's document as Markdown.
    static QString text(const WorkspaceWindowController* window, int index)
    {
        return loadedTab(window, index).editorVC().markdownSnapshot()();
    }

    static QString currentText(const WorkspaceWindowController* window)
    {
        return text(window, window->currentIndex());
    }

    static bool isDirty(const WorkspaceWindowController* window, int index)
    {
        return window->tabs().at(size_t(index))->isDirty();
    }

    static TextView* editor(WorkspaceWindowController* window, int index)
    {
        return loadedTab(window, index).editorVC().activeTextView();
    }

    // Types as a user does, at the end of the tab's text.
    static void type(WorkspaceWindowController* window, int tab, const QString& text)
    {
        window->selectTab(tab);
        TextView* view = editor(window, tab);
        // A document just opened takes keys once it has been drawn.
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->isEditable(); }));
        // The rich text ends in a paragraph break the caret stays before.
        view->setSelectedRange(TextRange { std::max(0, view->textStorage().length() - 1), 0 });
        QTest::keyClicks(view, text);
    }

    // The pixel size of the tab's first character, as the editor styled it.
    static int fontSize(WorkspaceWindowController* window, int index)
    {
        const Attributes attributes = editor(window, index)->textStorage().text().attributes(0);
        return attributes.value(kFontAttribute).toFont().pixelSize();
    }

    // The save sheet the window shows, once it is up.
    static QMessageBox* sheet(const WorkspaceWindowController* window)
    {
        QMessageBox* found = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            found = window->window()->findChild<QMessageBox*>();
            return found && found->isVisible();
        });
        return shown ? found : nullptr;
    }

    static void answer(QMessageBox* box, const QString& key)
    {
        ASSERT_NE(box, nullptr);
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == L(key)) {
                button->click();
                return;
            }
        }
        FAIL() << "no button " << key.toStdString();
    }

    QTemporaryDir m_home;
    std::unique_ptr<AppDelegate> m_delegate;
};

} // namespace wendroft::test
