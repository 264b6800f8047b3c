#pragma once

#include "AI/Core/ApiKeyStore.h"

#include <QTimer>
#include <QWidget>

#include <QCoro/QCoroTask>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace wendroft {

class Updater;

// The form of every user setting. Each control writes through when the user changes it; the form
// reads its values once, when it is made (the API key when the keychain answers). The assistant's
// text fields commit when editing finishes or after a pause in typing, so that no half-typed
// address or key is stored. Main thread only.
class PreferencesView : public QWidget
{
    Q_OBJECT

public:
    // How long typing in the model or base URL field must pause before the text is committed.
    static constexpr int kCommitPauseMs = 1000;

    PreferencesView(Updater& updater, KeychainItem keyItem, QWidget* parent = nullptr);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void addGeneralRows();
    void addAssistantRows();
    void addUpdateRows();
    // The update rows follow the updater's states, also when they change on their own.
    void showUpdaterState();

    void chooseLanguage(int index);
    void changeBodySize(int points);
    void changeWidth(bool wide);
    // The keychain answers later: the field shows the stored key once it has, unless the user
    // began typing meanwhile.
    QCoro::Task<> loadKey();
    void showKeyPlaceholder();
    void commitKey();
    QCoro::Task<> storeKey(QString key);
    // Stores model, base URL and the free-only switch; a base URL that is no valid address of a
    // model service is not stored, and the chat panels hear only of stored changes.
    void saveAISettings();
    void showFreeWarning();

    Updater& m_updater;
    ApiKeyStore m_keys;
    QString m_committedKey;
    QTimer m_commitPause;

    QComboBox* m_language = nullptr;
    QButtonGroup* m_appearance = nullptr;
    QSlider* m_bodySize = nullptr;
    QLabel* m_bodySizeValue = nullptr;
    QButtonGroup* m_width = nullptr;
    QLineEdit* m_apiKey = nullptr;
    QLabel* m_keyError = nullptr;
    QLineEdit* m_model = nullptr;
    QLineEdit* m_baseURL = nullptr;
    QLabel* m_baseURLError = nullptr;
    QCheckBox* m_freeOnly = nullptr;
    QLabel* m_notFree = nullptr;
    QCheckBox* m_automaticChecks = nullptr;
    QCheckBox* m_automaticDownloads = nullptr;
    QPushButton* m_checkNow = nullptr;
};

} // namespace wendroft
