// The model picker: the shared model list, the current model, and the user's choice.

#include "AI/Core/AISettingsNotifier.h"
#include "AI/UI/ChatModelList.h"
#include "AI/UI/ChatViewController.h"
#include "Markdown/LineText.h"
#include "Support/UserDefaults.h"

#include <QComboBox>

#include <algorithm>

namespace wendroft {

namespace {

// Settings are stored without spaces and tabs around them; line breaks stay.
QString trimmedBlanks(const QString& text)
{
    return trimmingLeadingSpaces(trimmingTrailingSpaces(text)).toString();
}

} // namespace

// Does nothing without a key, or when the cached list already belongs to the current base URL. A
// cached list of another service does not count.
void ChatViewController::fetchModels()
{
    const AISettings settings = m_settings();
    ChatModelList& models = ChatModelList::shared();
    if (settings.apiKey.isEmpty())
        return;
    if (models.cached() && models.cached()->baseURL == settings.baseURL)
        return;
    // Noted before the request starts, so that fetchEnded() can tell this request's end from that
    // of another.
    m_fetchingFrom = settings.baseURL;
    models.fetch(settings.baseURL, settings.apiKey);
}

// A list that arrived refreshes the popup whichever service it came from, since reloadModels()
// picks by the current base URL. A failure matters only for the request noted here. If the base
// URL is still the same, it is not asked again, which keeps a failing service from being queried
// in a loop; if the user went from service A to B meanwhile, B is fetched now.
void ChatViewController::fetchEnded(const QString& baseURL, bool gotList)
{
    if (gotList) {
        reloadModels();
        if (baseURL == m_fetchingFrom)
            m_fetchingFrom.clear();
        return;
    }
    if (baseURL != m_fetchingFrom)
        return;
    m_fetchingFrom.clear();
    // The user may have changed the service while the request ran.
    if (m_settings().baseURL != baseURL)
        fetchModels();
}

void ChatViewController::reloadModels()
{
    const AISettings settings = m_settings();
    QList<AIModelInfo> list = ChatModelList::shared().list(settings.baseURL);
    const bool listed = std::any_of(list.begin(), list.end(),
        [&settings](const AIModelInfo& model) { return model.id == settings.model; });
    // The current model may be missing from the list, or no list may be there yet. It is then put
    // first with its id as its name, so that findData() below finds an entry to select.
    if (!listed)
        list.prepend(AIModelInfo { settings.model, settings.model, std::nullopt });
    // Clearing and filling the popup changes its current index; blocked signals keep that from
    // passing for a choice by the user.
    const QSignalBlocker quiet(m_modelPopup);
    m_modelPopup->clear();
    for (const AIModelInfo& model : list) {
        m_modelPopup->addItem(model.name, model.id);
        m_modelPopup->setItemData(m_modelPopup->count() - 1, model.id, Qt::ToolTipRole);
    }
    m_modelPopup->setCurrentIndex(m_modelPopup->findData(settings.model));
}

void ChatViewController::modelChosen(int index)
{
    // An index without an entry yields an invalid variant, which the type check turns away.
    const QVariant id = m_modelPopup->itemData(index);
    if (id.typeId() != QMetaType::QString)
        return;
    const AISettings settings = m_settings();
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setValue(QStringLiteral("ai.baseURL"), trimmedBlanks(settings.baseURL));
    defaults.setValue(QStringLiteral("ai.model"), trimmedBlanks(id.toString()));
    defaults.setValue(QStringLiteral("ai.freeOnly"), settings.freeOnly);
    // Posted after all values are stored, so that whoever reads the settings on this notice gets
    // the new model.
    AISettingsNotifier::instance().post();
}

} // namespace wendroft
