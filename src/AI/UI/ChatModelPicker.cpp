/*
 * Ties a combo box to the shared model list and the stored settings. fetchModels asks for a list,
 * fetchEnded hears the end of requests from every picker and calls reload to refill the box from
 * the cache, and modelChosen stores the user's choice and announces it. Settings are read anew
 * through the callback, which must not be empty, so the picker holds no copy that could grow
 * stale.
 */
#include "AI/UI/ChatModelPicker.h"

#include "AI/Core/AISettingsNotifier.h"
#include "AI/UI/ChatLooks.h"
#include "AI/UI/ChatModelList.h"
#include "Markdown/LineText.h"
#include "Support/Localization.h"
#include "Support/UserDefaults.h"

#include <algorithm>

namespace wendroft {

using namespace Qt::Literals::StringLiterals;

namespace {

// Settings are stored without spaces and tabs around them; line breaks stay.
QString trimmedBlanks(const QString& text)
{
    return trimmingLeadingSpaces(trimmingTrailingSpaces(text)).toString();
}

} // namespace

ChatModelPicker::ChatModelPicker(std::function<AISettings()> settings, QWidget* parent)
    : QComboBox(parent)
    , m_settings(std::move(settings))
{
    setFrame(false);
    setFont(chatFont(11.5));
    setMaximumWidth(210);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setMinimumContentsLength(4);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setToolTip(L(u"ai.model.tip"_s));
    connect(this, &QComboBox::activated, this, &ChatModelPicker::modelChosen);
    connect(
        &ChatModelList::shared(), &ChatModelList::fetchEnded, this, &ChatModelPicker::fetchEnded);
}

void ChatModelPicker::fetchModels()
{
    const AISettings settings = m_settings();
    ChatModelList& models = ChatModelList::shared();
    if (settings.apiKey.isEmpty())
        return;
    if (models.cached() && models.cached()->baseURL == settings.baseURL)
        return;
    // Set even if another picker's request for this URL is under way: fetch then starts none, but
    // its end reaches this picker too.
    m_fetchingFrom = settings.baseURL;
    models.fetch(settings.baseURL, settings.apiKey);
}

void ChatModelPicker::fetchEnded(const QString& baseURL, bool gotList)
{
    if (gotList) {
        reload();
        if (baseURL == m_fetchingFrom)
            m_fetchingFrom.clear();
        return;
    }
    // A failed request that this picker does not wait for changes nothing here.
    if (baseURL != m_fetchingFrom)
        return;
    m_fetchingFrom.clear();
    // The user may have changed the service while the request ran.
    if (m_settings().baseURL != baseURL)
        fetchModels();
}

void ChatModelPicker::reload()
{
    const AISettings settings = m_settings();
    QList<AIModelInfo> list = ChatModelList::shared().list(settings.baseURL);
    const bool listed = std::any_of(list.begin(), list.end(),
        [&settings](const AIModelInfo& model) { return model.id == settings.model; });
    // Makes sure findData below has a match: with a and b listed and c in the settings, the box
    // shows c, a, b and selects index 0.
    if (!listed)
        list.prepend(AIModelInfo { settings.model, settings.model, std::nullopt });
    // Clearing and refilling move the current index, which listeners should not take for a change.
    const QSignalBlocker quiet(this);
    clear();
    for (const AIModelInfo& model : list) {
        addItem(model.name, model.id);
        setItemData(count() - 1, model.id, Qt::ToolTipRole);
    }
    setCurrentIndex(findData(settings.model));
}

void ChatModelPicker::modelChosen(int index)
{
    const QVariant id = itemData(index);
    // An item without a string id, or an index out of range, leaves the settings alone.
    if (id.typeId() != QMetaType::QString)
        return;
    const AISettings settings = m_settings();
    UserDefaults& defaults = UserDefaults::standard();
    // The URL and the free-only choice are stored along with the model, so that the three belong
    // together. The notice goes out last, when all of them can be read.
    defaults.setValue(Settings::kAssistantBaseURL, trimmedBlanks(settings.baseURL));
    defaults.setValue(Settings::kAssistantModel, trimmedBlanks(id.toString()));
    defaults.setValue(Settings::kAssistantFreeOnly, settings.freeOnly);
    AISettingsNotifier::instance().post();
}

} // namespace wendroft
