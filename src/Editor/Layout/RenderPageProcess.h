#pragma once

#include "Editor/Layout/RenderPageMessage.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <expected>

class QProcess;

namespace wendroft {

class ProcessRenderPage;

// One run of the render helper, the program's own executable that hosts its hidden web pages, so
// that the web engine starts and lives outside the program. One run serves every page of the
// program, by id. It starts without waiting for the helper; what is sent before the helper is up
// waits in the pipe. When the helper ends, or sends what is not a message, every page it served
// hears that its process ended, and the next page starts a new run. At the application's end the
// helper's input is closed and the helper ends by itself. Main thread only.
class RenderPageProcess final : public QObject
{
    Q_OBJECT

public:
    static constexpr QLatin1String kProgram { "wendroft-render" };
    static constexpr int kEndWaitMs = 5'000;

    // Where the helper may be, in order: beside the program, then in the build tree the program
    // was built in.
    static QStringList places();
    // The running helper, or a new one from the first of the places that holds it; else the
    // user's words for why none can start.
    static std::expected<RenderPageProcess*, QString> obtain(const QStringList& places);
    // The helper that runs now, if any.
    static RenderPageProcess* running();

    ~RenderPageProcess() override;

    quint32 add(ProcessRenderPage* page);
    void remove(quint32 page);
    void send(const RenderPageMessage& message);
    bool hasEnded() const { return m_ended; }
    qint64 processId() const;

private:
    explicit RenderPageProcess(const QString& program);
    void readOutput();
    void end();

    QString m_program;
    QProcess* m_process;
    RenderPageMessage::Reader m_reader;
    QHash<quint32, QPointer<ProcessRenderPage>> m_pages;
    quint32 m_lastPage = 0;
    bool m_ended = false;
};

} // namespace wendroft
