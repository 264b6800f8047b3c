#pragma once

#include "Platform/FileEvents/WatcherReports.h"
#include "Platform/Text/TextView.h"
#include "Support/Dispatch.h"
#include "Support/Drain.h"
#include "Support/Localization.h"
#include "Support/UserDefaults.h"
#include "Workspace/DocumentTab.h"
#include "Workspace/EditorViewController.h"
#include "Workspace/OutsideChangeMonitor.h"
#include "Workspace/TabSaver.h"
#include "Workspace/WorkspaceWindowController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <future>

#include <gtest/gtest.h>

namespace wendroft {

// A window with real files in a folder of its own; settings and drafts in folders of their own.
// Every delay of the window is a tenth of the real one.
class WindowFixture : public ::testing::Test
{
protected:
    static constexpr double kTimeScale = 0.1;

    void SetUp() override
    {
        qputenv("XDG_CONFIG_HOME", m_folder.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", m_folder.filePath(QStringLiteral("data")).toUtf8());
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        // The settings object outlives the test; what a test changed goes.
        UserDefaults::standard().remove(Settings::kAutosave.key);
        m_window = makeWindow();
    }

    void TearDown() override
    {
        for (auto* dialog : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QDialog*>(dialog); box && box->isVisible())
                box->done(QDialog::Rejected);
        }
        if (m_window) {
            for (QDialog* dialog : m_window->window()->findChildren<QDialog*>())
                dialog->done(QDialog::Rejected);
        }
        TabSaver::fileQueue().drain();
    }

    std::unique_ptr<WorkspaceWindowController> makeWindow() const
    {
        auto window = std::make_unique<WorkspaceWindowController>(
            nullptr, WorkspaceWindowController::Timing { kTimeScale });
        window->window()->show();
        return window;
    }

    QString write(const QString& name, const QByteArray& bytes) const
    {
        const QString path = m_folder.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Opens as the application's open command does, and waits for the file to be in its tab and
    // its text to take keys.
    DocumentTab& open(const QString& path) { return open(*m_window, path); }
    static DocumentTab& open(WorkspaceWindowController& window, const QString& path)
    {
        window.openFile(path);
        DocumentTab& tab = window.current();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return tab.file != nullptr && tab.editorVC().activeTextView()->isEditable(); }));
        return tab;
    }

    // Typed at the end of the document, as one keystroke's worth of input.
    static void type(DocumentTab& tab, const QString& text)
    {
        TextView* view = tab.editorVC().activeTextView();
        const int end = view->textStorage().length();
        view->setSelectedRange(TextRange { std::max(0, end - 1), 0 });
        view->insertText(text);
    }

    QStringList titles() const { return m_window->tabTitles(); }

    static QString text(DocumentTab& tab) { return tab.editorVC().markdownSnapshot()(); }

    static void setAutosave(bool on)
    {
        UserDefaults::standard().setValue(Settings::kAutosave.key, on);
    }

    // Waits until the tab's text is on disk and no write runs.
    static bool waitUntilSaved(DocumentTab& tab)
    {
        return QTest::qWaitFor([&] { return !tab.isDirty() && !tab.pendingSave; });
    }

    // Waits until the watchers have reported every change made so far and the outside-change
    // checks their reports bring, repeats included, have run and been handled.
    bool settleOutsideChecks() const
    {
        return test::waitUntilWatchersReported()
            && QTest::qWaitFor(
                [this] { return !m_window->outsideChanges().isChecking(); }, test::kDrainWaitMs);
    }

    // A save's answer, once it has come.
    struct Answer
    {
        std::optional<bool> onDisk;
        DocumentWindow::Completion completion()
        {
            return [this](bool value) { onDisk = value; };
        }
        bool wait() const
        {
            return QTest::qWaitFor([this] { return onDisk.has_value(); });
        }
    };

    // The sheet in front of the window, once it is up.
    template <typename Dialog> Dialog* sheet() const
    {
        Dialog* found = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            found = qobject_cast<Dialog*>(m_window->sheet());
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

    static QStringList buttonTitles(const QMessageBox* box)
    {
        QStringList titles;
        for (QAbstractButton* button : box->buttons())
            titles.append(button->text());
        return titles;
    }

    // Picks a place in a save panel that nothing exists at yet.
    static void choose(QFileDialog* panel, const QString& path)
    {
        ASSERT_NE(panel, nullptr);
        // selectFile() drops the proposed file's selection but leaves a focused name field alone.
        panel->selectFile(path);
        auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(path);
        static_cast<QDialog*>(panel)->accept(); // QFileDialog's own accept reads the name
    }

    // Holds the documents queue: writes and checks wait behind it until the returned call.
    static std::function<void()> holdDocumentsQueue()
    {
        auto gate = std::make_shared<std::promise<void>>();
        TabSaver::fileQueue().async([opened = gate->get_future().share()] { opened.wait(); });
        return [gate] { gate->set_value(); };
    }

    QTemporaryDir m_folder;
    std::unique_ptr<WorkspaceWindowController> m_window;
};

} // namespace wendroft
