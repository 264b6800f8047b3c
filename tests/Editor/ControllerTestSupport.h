#pragma once

#include "BlockModel/AttributeKeys.h"
#include "BlockModel/BlockOrigin.h"
#include "Editor/EditorController.h"
#include "Platform/Text/TextView.h"

#include <QString>

#include <set>

namespace wendroft::test {

// The origin standing at location, or null.
inline const BlockOrigin* originAt(const EditorController& controller, int location)
{
    auto& storage = const_cast<EditorController&>(controller).storage();
    const auto value = storage.text().attribute(kOriginAttribute, location);
    return value ? value->as<BlockOrigin>().get() : nullptr;
}

// The origins of the document's blocks in text order, each once.
inline std::vector<const BlockOrigin*> originsInOrder(EditorController& controller)
{
    std::vector<const BlockOrigin*> origins;
    const AttributedString& text = controller.storage().text();
    text.enumerateAttribute(kOriginAttribute, TextRange { 0, text.length() },
        [&](const std::optional<AttributeValue>& value, TextRange, bool&) {
            const auto origin = value ? value->as<BlockOrigin>() : nullptr;
            if (origin && (origins.empty() || origins.back() != origin.get()))
                origins.push_back(origin.get());
        });
    return origins;
}

inline std::set<const BlockOrigin*> changedSet(const EditorController& controller)
{
    return { controller.documentMarkdown().changedOrigins().begin(),
        controller.documentMarkdown().changedOrigins().end() };
}

// The location just inside the start of the text's first occurrence of needle.
inline int find(EditorController& controller, const QString& needle)
{
    return int(controller.storage().string().indexOf(needle));
}

// Types text at location as the user would: the caret placed, then the view's insertion.
inline void typeAt(EditorController& controller, int location, const QString& text)
{
    controller.textView()->setSelection(TextSelection::caret(location));
    controller.textView()->insertText(text);
}

} // namespace wendroft::test
