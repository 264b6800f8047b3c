#include "Workspace/TabLoader.h"

#include "Platform/Text/FontWarmUp.h"
#include "Support/Dispatch.h"
#include "Support/WorkCancellation.h"
#include "Workspace/DocumentTab.h"
#include "Workspace/EditorViewController.h"
#include "Workspace/WindowHost.h"

#include <QFontDatabase>
#include <QPointer>
#include <QUrl>

#include <expected>

namespace wendroft {
namespace {

// About the first screen of a document.
constexpr qsizetype kWarmUpLength = 4096;

} // namespace

TabLoader::TabLoader(WindowHost& host)
    : m_host(host)
{ }

SerialQueue& TabLoader::queue()
{
    static SerialQueue queue(QStringLiteral("wendroft.document-loading"));
    return queue;
}

// Every UTF-16 unit takes at least one UTF-8 byte and at most three: only a text near the limit
// is encoded to count, never a large one.
bool TabLoader::isLarge(const QString& text)
{
    if (text.size() > kLargeTextBytes)
        return true;
    return text.size() * 3 > kLargeTextBytes && text.toUtf8().size() > kLargeTextBytes;
}

bool TabLoader::load(DocumentTab& tab, Loading loading)
{
    if (!tab.deferredURL)
        return true;
    const QString path = *tab.deferredURL;
    if (loading == Loading::AtOnce)
        return loadNow(tab, path);
    if (!tab.loadRequest)
        loadInBackground(tab, path);
    return true;
}

bool TabLoader::loadNow(DocumentTab& tab, const QString& path)
{
    tab.cancelLoad();
    const auto file = MarkdownFile::read(path);
    if (!file) {
        onFailed(tab, file.error().localizedDescription());
        return false;
    }
    const std::optional<DecodedText> source = (*file)->source();
    const QString text = source ? source->text : QString();
    tab.install(*file, text, std::nullopt, isLarge(text) ? StartMode::Source : StartMode::Rich);
    onLoaded(tab);
    return true;
}

void TabLoader::loadInBackground(DocumentTab& tab, const QString& path)
{
    const auto token = std::make_shared<WorkCancellation>();
    tab.loadRequest = token;
    tab.editorVC().setOpening(true);
    const QPointer self(this);
    const std::weak_ptr<DocumentTab> weak = m_host.shared(tab);
    // The families the rich editor draws in, before any size or weight is given.
    const QList<QFont> fonts { QFontDatabase::systemFont(QFontDatabase::GeneralFont),
        QFontDatabase::systemFont(QFontDatabase::FixedFont) };
    queue().async([self, weak, token, path, fonts] {
        if (token->isCancelled())
            return;
        std::expected<Loaded, QString> result;
        if (const auto file = MarkdownFile::read(path); !file) {
            result = std::unexpected(file.error().localizedDescription());
        } else if (token->isCancelled()) {
            result = std::unexpected(QString());
        } else {
            const std::optional<DecodedText> source = (*file)->source();
            Loaded loaded { *file, source ? source->text : QString(), std::nullopt };
            loaded.start = isLarge(loaded.text) ? StartMode::Source : StartMode::Rich;
            // A large text opens as plain text in one font, where the read outweighs all else and
            // the engines this thread would keep only add to the peak.
            if (loaded.start == StartMode::Rich) {
                warmUpFonts(QStringView(loaded.text).left(kWarmUpLength), fonts);
                loaded.prepared
                    = MarkdownImporter(QUrl::fromLocalFile(path)).importDocument(loaded.text);
            }
            result = std::move(loaded);
        }
        runOnMain([self, weak, token, result = std::move(result)]() mutable {
            const std::shared_ptr<DocumentTab> tab = weak.lock();
            if (!self || !tab || tab->loadRequest != token)
                return;
            if (!result) {
                self->onFailed(*tab, result.error());
                return;
            }
            tab->editorVC().drawAfterIdle();
            tab->install(
                std::move(result->file), result->text, std::move(result->prepared), result->start);
            self->onLoaded(*tab);
        });
    });
}

} // namespace wendroft
