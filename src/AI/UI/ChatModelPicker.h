#pragma once

#include "AI/Core/AISettings.h"

#include <QComboBox>

#include <functional>

namespace wendroft {

// The composer's model picker: the shared model list with the current model, and the user's
// choice stored for every panel to follow.
class ChatModelPicker : public QComboBox
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatModelPicker)

public:
    explicit ChatModelPicker(std::function<AISettings()> settings, QWidget* parent = nullptr);

    // Starts loading the model list when no list is cached for the base URL.
    void fetchModels();
    // Lists the cached models for the current service, the current model first if not among them.
    void reload();

private:
    void modelChosen(int index);
    void fetchEnded(const QString& baseURL, bool gotList);

    std::function<AISettings()> m_settings;
    QString m_fetchingFrom; // the base URL of the model-list request this picker waits for
};

} // namespace wendroft
