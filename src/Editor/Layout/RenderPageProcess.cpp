/*
 * Starts the helper, gives each page an id and carries messages over the helper's standard input
 * and output. Pages write through send(); readOutput() parses what comes back and hands it to the
 * page whose id it bears. While the object lives, a run finishes through end(), whether the helper
 * exited, failed to start or sent something unreadable. That sets m_ended, after which nothing
 * more is sent or read and the next obtain() creates a new run.
 */
#include "Editor/Layout/RenderPageProcess.h"

#include "Editor/Layout/ProcessRenderPage.h"
#include "Support/Localization.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>

namespace wendroft {
namespace {

// A QPointer, so that it turns null by itself when the run is deleted, by end() or with the
// application object that owns it.
QPointer<RenderPageProcess>& current()
{
    static QPointer<RenderPageProcess> run;
    return run;
}

} // namespace

QStringList RenderPageProcess::places()
{
    QStringList places { QDir(QCoreApplication::applicationDirPath()).filePath(kProgram) };
#ifdef WENDROFT_BUILD_RENDER_HOST
    // Tests and benchmarks run from their own folders of the build tree.
    places << QStringLiteral(WENDROFT_BUILD_RENDER_HOST);
#endif
    return places;
}

std::expected<RenderPageProcess*, QString> RenderPageProcess::obtain(const QStringList& places)
{
    const auto found = std::find_if(places.begin(), places.end(), [](const QString& place) {
        const QFileInfo file(place);
        return file.isFile() && file.isExecutable();
    });
    if (found == places.end() || !QCoreApplication::instance()) {
        const QString first = places.isEmpty() ? QString(kProgram) : places.first();
        return std::unexpected(
            L(QStringLiteral("diagram.error.helper")).arg(QDir::toNativeSeparators(first)));
    }
    const QString program = QFileInfo(*found).absoluteFilePath();
    if (!running() || running()->m_program != program)
        current() = new RenderPageProcess(program);
    return current().data();
}

RenderPageProcess* RenderPageProcess::running()
{
    return current() && !current()->hasEnded() ? current().data() : nullptr;
}

RenderPageProcess::RenderPageProcess(const QString& program)
    : QObject(QCoreApplication::instance())
    , m_program(program)
    , m_process(new QProcess(this))
{
    // The helper's complaints go where the program's own go; its output carries only messages.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(m_process, &QProcess::readyReadStandardOutput, this, &RenderPageProcess::readOutput);
    connect(m_process, &QProcess::finished, this, &RenderPageProcess::end);
    // QProcess does not emit finished() when the program fails to start, so that case has to reach
    // end() from here. A crash emits both signals, and end() ignores the second.
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart || error == QProcess::Crashed)
            end();
    });
    // Nothing of a document reaches the command line: the helper takes no arguments.
    m_process->start(program, {});
}

RenderPageProcess::~RenderPageProcess()
{
    // Waiting below can still emit the process's signals, which must not reach end() on an object
    // being destroyed.
    m_process->disconnect(this);
    if (m_process->state() == QProcess::NotRunning)
        return;
    // The helper ends when its input does, its pages and web engine closed in order.
    m_process->closeWriteChannel();
    if (!m_process->waitForFinished(kEndWaitMs)) {
        m_process->kill();
        m_process->waitForFinished(kEndWaitMs);
    }
}

quint32 RenderPageProcess::add(ProcessRenderPage* page)
{
    const quint32 id = ++m_lastPage;
    m_pages.insert(id, page);
    return id;
}

void RenderPageProcess::remove(quint32 page)
{
    if (m_pages.remove(page) && !m_ended)
        send({ .type = RenderPageMessage::Type::Drop, .page = page });
}

void RenderPageProcess::send(const RenderPageMessage& message)
{
    if (!m_ended)
        m_process->write(message.frame());
}

qint64 RenderPageProcess::processId() const
{
    return m_process->processId();
}

void RenderPageProcess::readOutput()
{
    m_reader.append(m_process->readAllStandardOutput());
    while (!m_ended) {
        const auto body = m_reader.next();
        if (!body) {
            qWarning("The render helper sent %s; it is ended.", qPrintable(body.error()));
            end();
            return;
        }
        if (!*body)
            return;
        const std::optional<RenderPageMessage> message = RenderPageMessage::parse(**body);
        if (!message) {
            qWarning("The render helper sent a malformed message; it is ended.");
            end();
            return;
        }
        // Messages for a page already removed may still be on their way; its id finds nothing and
        // they are dropped.
        if (const QPointer<ProcessRenderPage> page = m_pages.value(message->page))
            page->receive(*message);
    }
}

void RenderPageProcess::end()
{
    // Set first, since kill() brings further process signals that lead back here.
    if (std::exchange(m_ended, true))
        return;
    if (m_process->state() != QProcess::NotRunning)
        m_process->kill();
    // The table is emptied before the pages are told, so a page that calls remove() meanwhile does
    // not disturb the loop. One deleted meanwhile shows as null.
    const auto pages = std::exchange(m_pages, {});
    for (const QPointer<ProcessRenderPage>& page : pages) {
        if (page)
            page->helperEnded();
    }
    // Not deleted at once, because end() can run inside a signal of m_process, which this object
    // owns.
    deleteLater();
}

} // namespace wendroft
