#pragma once

#include <QObject>
#include <QPointer>

namespace wendroft {

class DrawioEditor;

// What the page reaches through the web channel under the name "drawio": each event of the
// draw.io application as JSON text. It holds its editor weakly.
class DrawioBridge : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DrawioBridge)

public:
    DrawioBridge(DrawioEditor* owner, QObject* parent);

public slots:
    void post(const QString& body);

private:
    QPointer<DrawioEditor> m_owner;
};

} // namespace wendroft
